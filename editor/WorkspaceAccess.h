#pragma once

#include "editor/WorkspaceConnectionOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace teqo
{
// The five reveal flags of the editor (all false at construction; a warm resume sets the first,
// second and fourth).
struct WorkspaceRevealFlags
{
    bool workspaceSignedIn = false;      // the signed-in value the previous update saw
    bool workspaceRevealed = false;      // the page's saved presentation was restored after its current presentation
    bool workspaceRevealPosted = false;  // a reveal is posted and has not run yet
    bool workspaceRevealedOnce = false;  // the page was revealed at least once in this editor
    bool freshSignIn = false;            // a sign-in was accepted and the page not revealed since
};

// What the access state reads of the processor. Message thread.
struct AccessProcessorState
{
    bool recording = false;
    bool armed = false;
    bool microphonePending = false;
    bool clipPlaying = false;          // standalone clip playback
    bool jobRunning = false;           // a cloud job is being started or runs
    bool cancelRequested = false;
    int jobPhase = 0;                  // CloudJobPhase
    bool sourceAudio = false;
    bool processedResult = false;
    std::int64_t processedLength = 0;  // samples
    bool standalone = false;           // wrapper type standalone
    bool araBound = false;
    std::int64_t standaloneClipLength = 0;
    bool signInBusy = false;           // the sign-in state
    juce::String signInAction;
    juce::String accountName;          // the signed-in account's name, empty when signed out
};

// The workspace page host as the access state uses it (PluginWorkspaceComponent in the editor).
class WorkspacePageAccess
{
public:
    virtual ~WorkspacePageAccess() = default;

    virtual bool isPageReady() const = 0;
    virtual bool isPagePresented() const = 0;
    virtual bool isPageLoading() const = 0;
    virtual bool isPageUnsupported() const = 0;    // the page refused this client version
    virtual bool hasModelDisplay() const = 0;
    virtual void markLoading() = 0;                // the page is loading again
    virtual void resetPresentation() = 0;
    virtual void publish (bool force) = 0;
    virtual juce::Rectangle<int> pageBounds() const = 0;  // in the editor
    virtual void setPageVisible (bool visible) = 0;
    virtual void retryLoading() = 0;               // reloads the page unless it is unsupported
};

// The drawer as the access state uses it (Part of the overlays).
class DrawerAccess
{
public:
    virtual ~DrawerAccess() = default;

    virtual bool isOpen() const = 0;
    virtual juce::var presentation() const = 0;
    virtual void restorePresentation (const juce::var&) = 0;
    virtual void setOpen (bool open, bool immediate) = 0;
};

// What updateWorkspaceAccess uses of the editor. Message thread.
class WorkspaceAccessEditor
{
public:
    virtual ~WorkspaceAccessEditor() = default;

    virtual juce::Component& editorComponent() = 0;
    // The editor's alive flag, cleared first thing in its destructor. Any thread.
    virtual std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const = 0;

    // True when the editor is signed in with the processor's session.
    virtual bool signedInWithProcessorSession() = 0;
    virtual WorkspaceRevealFlags& revealFlags() = 0;
    virtual AccessProcessorState accessProcessorState() = 0;
    // The editor's reduce-motion preference, else the system's setting.
    virtual bool reduceMotion() = 0;
    virtual juce::String statusMessage() = 0;

    virtual WorkspacePageAccess* workspacePage() = 0;
    virtual WorkspaceConnectionOverlay& connectionCard() = 0;
    virtual DrawerAccess* drawer() = 0;

    // The sign-in page: whether one exists and was presented; showing it in front with focus.
    virtual bool hasSignInPage() = 0;
    virtual bool signInPagePresented() = 0;
    virtual void showSignInPageInFront() = 0;

    // The payment page (billing): shown, its plan, closing and reopening with a checkout key.
    virtual bool paymentPageVisible() = 0;
    virtual juce::String paymentPagePlan() = 0;
    virtual void closeWorkspacePaylink() = 0;
    virtual void openWorkspacePaylink (const juce::String& key, bool, bool) = 0;

    // The processor's saved workspace presentation ({"drawer", "checkout", "account"}: the
    // account it was saved for).
    virtual juce::var savedWorkspacePresentation() = 0;
    virtual void setSavedWorkspacePresentation (const juce::var&) = 0;

    // The public voice catalogue's load (not forced, its own request, now in ms since 1970).
    virtual void loadPublicCatalog() = 0;
    virtual void updateWorkspaceTimelineLayout() = 0;
    virtual void hideStatusLabel() = 0;
};

// What updateWorkspaceAccess derives from the session, the pages and the processor.
struct WorkspaceAccessInputs
{
    bool signedIn = false;
    bool pageExists = false, pagePresented = false, pageLoading = false, pageUnsupported = false;
    bool signInPageExists = false, signInPagePresented = false;
    bool paymentVisible = false;
    WorkspaceRevealFlags flags;
    AccessProcessorState processor;
};

struct WorkspaceAccessDecision
{
    bool presented = false, checking = false, awaitingSignIn = false, coverPageOnly = false, showCard = false;

    // The card's state; none leaves it as it is.
    struct CardState
    {
        bool opening = false, updateRequired = false, jobRunning = false, canCancel = false, cancelPending = false,
             awaitingSignIn = false;
    };
    std::optional<CardState> card;

    struct Recovery
    {
        bool canExportOriginal = false, canExportClip = false, canPlay = false, playing = false;
    } recovery;
};

// The derivations of steps 3 to 5 of updateWorkspaceAccess. Pure.
WorkspaceAccessDecision decideWorkspaceAccess (const WorkspaceAccessInputs&);

// Whether the workspace page shows (when it exists), once the card is placed. Pure.
bool workspacePageVisible (const WorkspaceAccessInputs&, const WorkspaceAccessDecision&, const juce::String& paymentPlan,
                           bool cardAttached, bool editorVisible);

// Sets the card's retry (reload the page), cancel (the page command {"version": 1, "action":
// "cancel"}, then the access update) and access-refresh hooks; each does nothing once the
// editor has gone. The export and play hooks are the editor's own. Message thread.
void wireConnectionCardHooks (WorkspaceAccessEditor& editor, std::function<void (const juce::var&)> workspaceCommand);

// The one place that turns the session and the page's progress into what the user sees: the
// connection card and its recovery actions, the workspace page, the drawer, the sign-in page,
// the reveal of the page's saved presentation and the first catalogue load. Message thread.
void updateWorkspaceAccess (WorkspaceAccessEditor& editor);
} // namespace teqo

class PluginWorkspaceComponent;

namespace teqo
{
// The workspace page host as the access state sees it. Message thread.
class PluginWorkspacePageAccess final : public WorkspacePageAccess
{
public:
    explicit PluginWorkspacePageAccess (PluginWorkspaceComponent& host) : page (host) {}

    bool isPageReady() const override;
    bool isPagePresented() const override;
    bool isPageLoading() const override;
    bool isPageUnsupported() const override;
    bool hasModelDisplay() const override;
    void markLoading() override;
    void resetPresentation() override;
    void publish (bool force) override;
    juce::Rectangle<int> pageBounds() const override;
    void setPageVisible (bool visible) override;
    void retryLoading() override;

private:
    PluginWorkspaceComponent& page;
};
} // namespace teqo
