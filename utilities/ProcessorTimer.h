#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace teqo
{
// Deletes an object on the message thread: at once when called there (or when there is no
// message thread), otherwise by a posted call, never by waiting for the message thread.
// Any thread.
template <typename T>
void deleteOnMessageThread (std::unique_ptr<T> object)
{
    if (object == nullptr)
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        object.reset();
        return;
    }

    // The framework's queue needs a copyable function; the posted call owns the object.
    juce::MessageManager::callAsync ([owned = std::shared_ptr<T> (std::move (object))] {});
}

// A message-thread timer that its owner may destroy on any thread: once the destructor has
// returned the callback never runs again, and the destructor waits only for a callback that
// is running at that moment, never for the message thread to become free.
class ProcessorTimer
{
public:
    // The callback runs on the message thread.
    explicit ProcessorTimer (std::function<void()> callback);

    // Stops the timer; any thread.
    ~ProcessorTimer();

    ProcessorTimer (const ProcessorTimer&) = delete;
    ProcessorTimer& operator= (const ProcessorTimer&) = delete;

    // Starts the timer with this period, or restarts its count; message thread.
    void start (int periodMilliseconds);

    // Stops the timer, also from inside its callback; message thread.
    void stop();

    // True while the timer runs; message thread.
    bool isRunning() const;

    // The period in milliseconds, 0 when stopped; message thread.
    int getPeriod() const;

private:
    struct Guard
    {
        std::recursive_mutex lock;
        bool alive = true;
        bool running = false;
        std::function<void()> callback;
    };

    std::shared_ptr<Guard> guard;
    std::unique_ptr<juce::TimedCallback> timer;
};
} // namespace teqo
