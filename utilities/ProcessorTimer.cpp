#include "utilities/ProcessorTimer.h"

namespace teqo
{
ProcessorTimer::ProcessorTimer (std::function<void()> callback)
    : guard (std::make_shared<Guard>())
{
    guard->callback = std::move (callback);
    timer = std::make_unique<juce::TimedCallback> ([shared = guard]
    {
        const std::scoped_lock hold (shared->lock);

        if (! shared->alive)
            return;

        shared->running = true;
        shared->callback();
        shared->running = false;
    });
}

ProcessorTimer::~ProcessorTimer()
{
    bool insideCallback = false;

    {
        // Waits for a callback that runs right now on the message thread, so that nothing
        // the callback uses goes away under it.
        const std::scoped_lock hold (guard->lock);
        guard->alive = false;
        insideCallback = guard->running;
    }

    timer->stopTimer();

    // The framework may be about to call the timer object from the message thread, and a
    // callback that destroys its own timer is still running inside it: the message thread
    // deletes it once it is free.
    if (insideCallback)
        juce::MessageManager::callAsync ([owned = std::shared_ptr<juce::TimedCallback> (std::move (timer))] {});
    else
        deleteOnMessageThread (std::move (timer));
}

void ProcessorTimer::start (int periodMilliseconds)
{
    timer->startTimer (periodMilliseconds);
}

void ProcessorTimer::stop()
{
    timer->stopTimer();
}

bool ProcessorTimer::isRunning() const
{
    return timer->isTimerRunning();
}

int ProcessorTimer::getPeriod() const
{
    return timer->getTimerInterval();
}
} // namespace teqo
