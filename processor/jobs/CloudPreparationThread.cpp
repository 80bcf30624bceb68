#include "processor/jobs/CloudPreparationThread.h"

namespace teqo
{
CloudPreparationThread::CloudPreparationThread (std::function<void()> workToRun)
    : juce::Thread ("Prepare TEQO clip"), work (std::move (workToRun))
{
}

CloudPreparationThread::~CloudPreparationThread()
{
    signalThreadShouldExit();
    stopThread (-1);
    work = nullptr;
}

void CloudPreparationThread::run()
{
    if (work != nullptr)
        work();
}
} // namespace teqo
