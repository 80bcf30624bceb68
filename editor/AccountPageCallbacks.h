#pragma once

#include "account/AccountWebPages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace teqo
{
// The processor's values of the process-ready test.
struct ProcessReadiness
{
    bool standalone = false;
    bool araBound = false;
    bool hostPosition = false;      // a host transport position held from the saved state
    std::int64_t sourceEnd = 0;     // the end position of the current source
    bool armed = false;
    juce::String selectedVoice;
};

// True when the processor has source audio with an end, is not armed and has a voice. Pure.
bool processReady (const ProcessReadiness&);

// What the older account pages' callbacks use of the editor. Message thread.
class AccountPagesEditor
{
public:
    virtual ~AccountPagesEditor() = default;

    virtual juce::Component& editorComponent() = 0;
    // The editor's alive flag, cleared first thing in its destructor. Any thread.
    virtual std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const = 0;

    // The older panels' voice label, set without a change notification.
    virtual void setVoiceLabelText (const juce::String&) = 0;
    // The processor's selected voice and its credits per second.
    virtual void setSelectedVoice (const juce::String&) = 0;
    virtual void setCreditsPerSecond (int) = 0;
    // Clears the workspace state's model reference under the state's lock.
    virtual void clearModelReference() = 0;
    virtual ProcessReadiness processReadiness() = 0;
    // The processor's processing flag (a cloud job is being started or runs).
    virtual bool isProcessing() = 0;

    // The middle group's Process button: enabling repaints it; disabling also clears its hover
    // and press values.
    virtual bool processButtonEnabled() = 0;
    virtual void setProcessButtonEnabled (bool) = 0;

    // True when the processor runs as an Audio Unit version 3 (never on this platform).
    virtual bool runsAsAuv3() = 0;
    virtual bool openInBrowser (const juce::URL&) = 0;
    virtual void closeWebVoiceBrowser() = 0;

    // The pay-link page loading into the library view: the pending flag, showing the view and
    // enabling the pay-link button.
    virtual bool& payLinkPending() = 0;
    virtual void showLibraryView() = 0;
    virtual void enablePayLinkButton() = 0;

    // Hides the sign-up and password-reset pages; shows the sign-in page when there is one.
    virtual void hideAccountWebPages() = 0;
    virtual void showSignInPageIfAny() = 0;
};

// Sets the library view's command callbacks (voice selection, payment links, closing). Message thread.
void wireAccountPageCommands (AccountPagesEditor& editor, AccountPageCommands& commands);

// The library view's `onPageFinished`: shows a pay-link page once it has loaded.
std::function<void (const juce::String&)> accountPageFinishedCallback (AccountPagesEditor& editor);

// The close callback of the sign-up and password-reset pages.
std::function<void()> accountWebPageCloseCallback (AccountPagesEditor& editor);

// The defaults of the editor's `workspaceIsForeground` (the framework's foreground test; there
// are no app extensions here) and `workspaceOpenUrl` (the desktop browser, without a shell).
std::function<bool()> defaultWorkspaceIsForeground();
std::function<bool (const juce::URL&)> defaultWorkspaceOpenUrl();
} // namespace teqo
