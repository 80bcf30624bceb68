#include "standalone/StandaloneLifecycle.h"

namespace teqo
{
namespace
{
void run (const std::function<void()>& action)
{
    if (action != nullptr)
        action();
}
} // namespace

StandaloneLifecycle::StandaloneLifecycle (Actions actionsToUse)
    : actions (std::move (actionsToUse)),
      alive (std::make_shared<StandaloneLifecycle*> (this))
{
}

StandaloneLifecycle::~StandaloneLifecycle()
{
    *alive = nullptr;
}

void StandaloneLifecycle::finishStartUp (std::unique_ptr<StandaloneSessions> controller, const juce::String& commandLine)
{
    JUCE_ASSERT_MESSAGE_THREAD

    sessions = std::move (controller);
    run (actions.showWindow);

    const auto path = handedOverFile.isNotEmpty() ? handedOverFile : StandaloneSessions::fileFromCommandLine (commandLine);
    handedOverFile.clear();

    if (sessions != nullptr && path.isNotEmpty())
        sessions->open (juce::File (path), {});
}

void StandaloneLifecycle::anotherInstanceStarted (const juce::String& commandLine)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto path = StandaloneSessions::fileFromCommandLine (commandLine);

    if (path.isEmpty())
        return;

    if (sessions == nullptr)
    {
        // Start-up has not made the controller yet: the latest hand-over opens at its end.
        handedOverFile = path;
        return;
    }

    sessions->open (juce::File (path), {});
    run (actions.bringWindowToFront);
}

void StandaloneLifecycle::systemRequestedQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sessions == nullptr)
    {
        quitWithoutController();
        return;
    }

    if (quitPending)
        return;

    quitPending = true;

    sessions->quit ([weak = std::weak_ptr<StandaloneLifecycle*> (alive)] (bool mayQuit)
    {
        const auto owner = weak.lock();

        if (owner == nullptr || *owner == nullptr)
            return;

        auto& lifecycle = **owner;
        lifecycle.quitPending = false;

        if (mayQuit)
            run (lifecycle.actions.stopEventLoop);
    });
}

void StandaloneLifecycle::quitWithoutController()
{
    run (actions.storeProcessorState);

    auto* modals = juce::ModalComponentManager::getInstance();

    if (modals->getNumModalComponents() == 0)
    {
        run (actions.stopEventLoop);
        return;
    }

    // Close every open prompt (result 0), then ask again once they have gone.
    modals->cancelAllModalComponents();

    juce::Timer::callAfterDelay (requitDelayMilliseconds, [weak = std::weak_ptr<StandaloneLifecycle*> (alive)]
    {
        if (const auto owner = weak.lock(); owner != nullptr && *owner != nullptr)
            (*owner)->systemRequestedQuit();
    });
}
} // namespace teqo
