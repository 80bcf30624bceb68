#include "editor/WorkspaceAccess.h"

#include "editor/EditorGuard.h"
#include "platform/WorkspaceAppearance.h"
#include "web/PluginWorkspaceComponent.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
using Guard = EditorGuard<WorkspaceAccessEditor>;

// A saved drawer or checkout is reopened for the account that left it, and only once: a later
// reveal (another sign-in, a retry, a page reload) must not open it again.
bool savedForAccount (const juce::var& savedPresentation, const juce::String& accountName)
{
    return accountName.isNotEmpty() && savedPresentation.getProperty ("account", {}).toString() == accountName;
}

void forgetSavedOpenings (WorkspaceAccessEditor& editor)
{
    auto saved = workspaceJson::copy (editor.savedWorkspacePresentation());
    auto* fields = workspaceJson::isObject (saved) ? saved.getDynamicObject() : nullptr;

    if (fields == nullptr || ! (fields->hasProperty ("drawer") || fields->hasProperty ("checkout")))
        return;

    fields->removeProperty ("drawer");
    fields->removeProperty ("checkout");
    editor.setSavedWorkspacePresentation (saved);
}

void reveal (WorkspaceAccessEditor& editor, const juce::var& savedPresentation)
{
    auto& flags = editor.revealFlags();
    auto* page = editor.workspacePage();

    if (page == nullptr || ! page->isPagePresented())
    {
        flags.workspaceRevealPosted = false;
        return;
    }

    [[maybe_unused]] const WorkspaceResizeScope noAnimation;

    const auto ours = savedForAccount (savedPresentation, editor.accessProcessorState().accountName);
    forgetSavedOpenings (editor);

    if (auto* drawer = editor.drawer())
        drawer->restorePresentation (ours ? savedPresentation.getProperty ("drawer", {}) : juce::var());

    if (const auto checkout = savedPresentation.getProperty ("checkout", {}).toString(); ours && checkout.isNotEmpty())
        editor.openWorkspacePaylink (checkout, false, false);

    flags.workspaceRevealedOnce = true;
    flags.workspaceRevealed = true;
    flags.freshSignIn = false;
    flags.workspaceRevealPosted = false;
    updateWorkspaceAccess (editor);
}
} // namespace

WorkspaceAccessDecision decideWorkspaceAccess (const WorkspaceAccessInputs& in)
{
    const auto& p = in.processor;
    const auto& flags = in.flags;
    WorkspaceAccessDecision out;

    out.presented = in.pageExists && in.pagePresented;
    out.checking = p.signInBusy && p.signInAction == "checking";
    out.awaitingSignIn = ! in.signedIn && (out.checking || ! (in.signInPageExists && in.signInPagePresented));

    if (in.signedIn && in.pageExists && ! in.pageLoading)
        out.coverPageOnly = out.presented ? flags.workspaceRevealed
                                          : (p.recording || p.armed || p.microphonePending || p.clipPlaying
                                             || (! flags.freshSignIn && (flags.workspaceRevealedOnce || p.sourceAudio)));

    out.showCard = in.signedIn ? ! (out.presented && flags.workspaceRevealed) : out.awaitingSignIn;

    if (out.awaitingSignIn)
    {
        out.card = WorkspaceAccessDecision::CardState { true, false, false, false, false, true };
    }
    else if (in.pageExists)
    {
        const auto phase = p.jobPhase;
        WorkspaceAccessDecision::CardState card;
        card.opening = (! out.presented || in.pageLoading) ? in.pageLoading : ! flags.workspaceRevealed;
        card.updateRequired = in.pageUnsupported;
        card.jobRunning = p.jobRunning;
        card.canCancel = p.jobRunning && ! p.cancelRequested && phase >= 1 && phase <= 8 && phase != 3 && phase != 7;
        card.cancelPending = p.cancelRequested || phase == 7;
        out.card = card;
    }

    out.recovery.playing = p.clipPlaying;

    if (in.signedIn && in.pageExists && ! in.pagePresented && ! in.pageLoading)
    {
        out.recovery.canExportOriginal = ! p.recording && p.sourceAudio;
        out.recovery.canExportClip = ! p.recording && ! p.jobRunning && p.processedResult && p.processedLength > 0;
        out.recovery.canPlay = ! p.recording && p.standalone && ! p.araBound && p.standaloneClipLength > 0;
    }

    return out;
}

bool workspacePageVisible (const WorkspaceAccessInputs& in, const WorkspaceAccessDecision& decision, const juce::String& paymentPlan,
                           bool cardAttached, bool editorVisible)
{
    if (! in.signedIn)
        return false;

    const auto whileLoading = in.pageLoading && cardAttached && editorVisible;

    if (in.paymentVisible && paymentPlan != "subscription")
        return false;

    return decision.presented || whileLoading;
}

void wireConnectionCardHooks (WorkspaceAccessEditor& editor, std::function<void (const juce::var&)> workspaceCommand)
{
    const Guard guard (editor);
    auto& card = editor.connectionCard();

    card.onRetry = [guard]
    {
        if (auto* target = guard.get())
            if (auto* page = target->workspacePage())
                page->retryLoading();
    };
    card.onCancel = [guard, command = std::move (workspaceCommand)]
    {
        if (guard.get() != nullptr && command != nullptr)
            command (workspaceJson::object ({ { "version", 1 }, { "action", "cancel" } }));
        if (auto* target = guard.get())
            updateWorkspaceAccess (*target);
    };
    card.onAccessRefresh = [guard]
    {
        if (auto* target = guard.get())
            updateWorkspaceAccess (*target);
    };
}

void updateWorkspaceAccess (WorkspaceAccessEditor& editor)
{
    auto& editorComponent = editor.editorComponent();
    auto& flags = editor.revealFlags();
    auto& card = editor.connectionCard();
    auto* page = editor.workspacePage();
    const auto signedInNow = editor.signedInWithProcessorSession();

    // 1. A change of session.
    if (! signedInNow && flags.workspaceSignedIn && page != nullptr)
    {
        page->resetPresentation();
        if (page->isPageReady())
            page->markLoading();
    }
    if (signedInNow && ! flags.workspaceSignedIn && page != nullptr && ! page->hasModelDisplay())
        editor.loadPublicCatalog();
    flags.workspaceSignedIn = signedInNow;

    // 2.
    editor.updateWorkspaceTimelineLayout();

    // 3. to 5.
    WorkspaceAccessInputs inputs;
    inputs.signedIn = signedInNow;
    inputs.pageExists = page != nullptr;
    inputs.pagePresented = page != nullptr && page->isPagePresented();
    inputs.pageLoading = page != nullptr && page->isPageLoading();
    inputs.pageUnsupported = page != nullptr && page->isPageUnsupported();
    inputs.signInPageExists = editor.hasSignInPage();
    inputs.signInPagePresented = inputs.signInPageExists && editor.signInPagePresented();
    inputs.paymentVisible = editor.paymentPageVisible();
    inputs.flags = flags;
    inputs.processor = editor.accessProcessorState();

    const auto decision = decideWorkspaceAccess (inputs);
    const auto reduceMotion = editor.reduceMotion();

    if (const auto& state = decision.card)
        card.setState (state->opening, state->updateRequired, reduceMotion, state->jobRunning, state->canCancel, state->cancelPending,
                       state->awaitingSignIn);

    const auto& recovery = decision.recovery;
    card.setRecovery (recovery.canExportOriginal, recovery.canExportClip, recovery.canPlay, recovery.playing, editor.statusMessage());

    // 6. The card's place.
    card.area = decision.coverPageOnly && page != nullptr ? page->pageBounds() : editorComponent.getLocalBounds();
    card.updateSurface();
    card.shown = decision.showCard;
    card.updateSurface();
    card.updateTimer();

    // 7. The page.
    const auto editorVisible = editorComponent.isVisible();
    if (page != nullptr)
        page->setPageVisible (workspacePageVisible (inputs, decision, editor.paymentPagePlan(), card.isAttachedToWindow(), editorVisible));

    // 8.
    if (decision.showCard && card.isAttachedToWindow() && editorVisible)
        card.toFront (false);

    // 9. A page that is not presented keeps the drawer's state for its next presentation.
    if (! decision.presented)
    {
        if (auto* drawer = editor.drawer(); drawer != nullptr && drawer->isOpen())
        {
            auto saved = workspaceJson::copy (editor.savedWorkspacePresentation());
            if (! workspaceJson::isObject (saved))
                saved = new juce::DynamicObject();
            saved.getDynamicObject()->setProperty ("drawer", drawer->presentation());
            saved.getDynamicObject()->setProperty ("account", inputs.processor.accountName);
            editor.setSavedWorkspacePresentation (saved);
            drawer->setOpen (false, true);
        }

        flags.workspaceRevealed = false;
        flags.workspaceRevealPosted = false;
    }

    if (signedInNow)
    {
        // 10.
        if (page != nullptr)
            page->publish (true);

        if (! flags.workspaceRevealed && ! flags.workspaceRevealPosted && decision.presented)
        {
            flags.workspaceRevealPosted = true;
            const Guard guard (editor);
            juce::MessageManager::callAsync ([guard, saved = workspaceJson::copy (editor.savedWorkspacePresentation())]
            {
                if (auto* target = guard.get(); target != nullptr && target->signedInWithProcessorSession())
                    reveal (*target, saved);
            });
        }
        return;
    }

    // 11.
    editor.hideStatusLabel();
    flags.workspaceRevealed = false;
    flags.workspaceRevealPosted = false;
    if (auto* drawer = editor.drawer())
        drawer->setOpen (false, true);
    editor.closeWorkspacePaylink();

    if (editor.hasSignInPage())
        editor.showSignInPageInFront();

    if (decision.awaitingSignIn && card.isAttachedToWindow() && editorVisible)
        card.toFront (false);
}
} // namespace teqo

//==============================================================================
namespace teqo
{
bool PluginWorkspacePageAccess::isPageReady() const { return page.ready; }
bool PluginWorkspacePageAccess::isPagePresented() const { return page.presented; }
bool PluginWorkspacePageAccess::isPageLoading() const { return page.loading; }
bool PluginWorkspacePageAccess::isPageUnsupported() const { return page.isLoadingStopped(); }
bool PluginWorkspacePageAccess::hasModelDisplay() const { return page.pageHasModelDisplay; }
void PluginWorkspacePageAccess::markLoading() { page.loading = true; }
void PluginWorkspacePageAccess::resetPresentation() { page.resetPresentation(); }
void PluginWorkspacePageAccess::publish (bool force) { page.publish (force); }
juce::Rectangle<int> PluginWorkspacePageAccess::pageBounds() const { return page.getBounds(); }
void PluginWorkspacePageAccess::setPageVisible (bool visible) { page.setVisible (visible); }
void PluginWorkspacePageAccess::retryLoading() { page.retryLoading(); }
} // namespace teqo
