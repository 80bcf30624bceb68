#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
// The thread "Prepare TEQO clip" that renders a worker's clip for upload: it calls its one
// function once. The function does not look at the exit signal, so destroying the thread
// waits, without a time-out, until the function has returned; only then is it destroyed.
class CloudPreparationThread final : public juce::Thread
{
public:
    // Made on the message thread; `work` runs on the new thread.
    explicit CloudPreparationThread (std::function<void()> work);

    // Signals the thread to exit and waits until it has ended. Message thread.
    ~CloudPreparationThread() override;

private:
    void run() override;

    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE (CloudPreparationThread)
};
} // namespace teqo
