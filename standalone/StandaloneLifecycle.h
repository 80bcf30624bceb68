#pragma once

#include "standalone/StandaloneSessions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace teqo
{
// The standalone application's quit protocol and the session files the system hands to
// it: kept apart from the application object, which the framework owns, so that both can
// run with any session controller. Message thread.
class StandaloneLifecycle final
{
public:
    // What the application does for the protocol.
    struct Actions
    {
        std::function<void()> stopEventLoop;        // ends the program (then shutdown runs)
        std::function<void()> storeProcessorState;  // the holder writes "filterState"
        std::function<void()> showWindow;           // shows the main window
        std::function<void()> bringWindowToFront;   // un-minimises it and gives it focus
    };

    explicit StandaloneLifecycle (Actions actionsToUse);
    ~StandaloneLifecycle();

    // The end of start-up: takes the session controller (may be null when start-up made
    // none), shows the window, then opens the session file handed over earlier, else the
    // one on the command line.
    void finishStartUp (std::unique_ptr<StandaloneSessions> controller, const juce::String& commandLine);

    // The system asks the running program to open files.
    void anotherInstanceStarted (const juce::String& commandLine);

    // A quit asked for by the system, a signal or the window's close button.
    void systemRequestedQuit();

    // Destroys the session controller (shutdown).
    void destroySessions() { sessions.reset(); }

    bool isQuitPending() const noexcept { return quitPending; }
    StandaloneSessions* getSessions() const noexcept { return sessions.get(); }
    const juce::String& getHandedOverFile() const noexcept { return handedOverFile; }

    // The delay before a quit is asked for again after closing open prompts.
    static constexpr int requitDelayMilliseconds = 100;

private:
    void quitWithoutController();

    Actions actions;
    std::unique_ptr<StandaloneSessions> sessions;
    bool quitPending = false;
    juce::String handedOverFile;
    std::shared_ptr<StandaloneLifecycle*> alive;

    JUCE_DECLARE_NON_COPYABLE (StandaloneLifecycle)
};
} // namespace teqo
