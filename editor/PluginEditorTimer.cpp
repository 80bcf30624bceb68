// The editor's own framework callbacks: painting, keys, the housekeeping timer and whether the
// standalone program's transport keys may act.

#include "editor/PluginEditor.h"

#include "commands/WorkspaceHostPage.h"
#include "editor/EditorKeys.h"
#include "editor/WarmResume.h"
#include "theme/WorkspaceTheme.h"
#include "web/AccountWebViews.h"
#include "web/WorkspacePageCatalogue.h"

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (teqo::workspaceTheme::background);
}

void AudioPluginAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // No button listens through the editor; a stray toggle is switched back off.
    if (button != nullptr && button->getName() != "Mute")
        button->setToggleState (false, juce::dontSendNotification);
}

bool AudioPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (seams.transportShortcut (*this, key))
        return true;

    const auto textEditorFocused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;

    switch (teqo::editorKeys::actionFor (key, textEditorFocused))
    {
        case teqo::editorKeys::Action::undo:
            processorCommands.requestWorkspaceUndo (false);
            return true;

        case teqo::editorKeys::Action::redo:
            processorCommands.requestWorkspaceUndo (true);
            return true;

        case teqo::editorKeys::Action::clearCookies:
            confirmClearingCookies();
            return true;

        case teqo::editorKeys::Action::reloadLibrary:
            seams.reloadLibraryPage (*this);
            return true;

        case teqo::editorKeys::Action::none:
            break;
    }

    return false;
}

void AudioPluginAudioProcessorEditor::confirmClearingCookies()
{
    auto options = juce::MessageBoxOptions()
                       .withTitle ("Clear web data?")
                       .withMessage ("TEQO's pages forget their cookies and load again. You may need to sign in to linked services again.")
                       .withButton ("Clear")
                       .withButton ("Cancel");

    auto prompt = std::make_unique<teqo::workspacePrompts::Prompt> (options, *this, false, true);
    teqo::workspacePrompts::ask (*this, maintenancePrompt, std::move (prompt), "Cancel", [this] (int result)
    {
        if (teqo::workspacePrompts::answerIndex (result, 2) == 0)
            seams.clearOwnWebCookies (*this);
    });
}

void AudioPluginAudioProcessorEditor::renewWorkspaceHost()
{
    // Nothing may keep reading the host that goes.
    pageAccess.reset();
    hostPage.reset();
    cataloguePageOfHost.reset();

    if (pageHost != nullptr)
    {
        pageHost->parkEditor();
        pageHost.reset();
    }

    reveal.workspaceRevealed = false;
    makeWorkspaceHost();
    pageAccess = std::make_unique<teqo::PluginWorkspacePageAccess> (*pageHost);
    installPageHostMembers (*pageHost);
    installViewportHooks (*pageHost);
    installPageStateHook (*pageHost);
    addChildComponent (*pageHost);
    pageHost->toBack();
    resized();
    updateWorkspaceAccess();
}

void AudioPluginAudioProcessorEditor::clearAudioImportWarning()
{
    ++noticeCounter;
    importWarningExpiry = 0.0;

    if (teqo::warmResume::isTooLongFileNotice (notice))
        notice.clear();

    if (teqo::warmResume::isTooLongFileNotice (audioProcessor.processingNotice))
        audioProcessor.processingNotice.clear();
}

void AudioPluginAudioProcessorEditor::timerCallback()
{
    const auto now = seams.clock();

    if (importWarningExpiry > 0.0 && now >= importWarningExpiry)
    {
        clearAudioImportWarning();
        visualiser.repaint();
        publish (true);
    }

    if (! session.account.signedIn)
        return;

    controls->setMuteToggle (audioProcessor.standaloneClipBlend.load() <= 0.0f);

    // A page that never came up is tried again every tick.
    if (pageHost != nullptr && ! pageHost->presented)
        updateWorkspaceAccess();

    if (audioProcessor.processing.load())
        return;

    // One probe at a time: a new one only when none is still out.
    if (audioProcessor.serviceConnection.probesInFlight() <= 0)
        seams.startConnectionProbe (*this);

    if (now - lastAccountRefresh >= accountRefreshMilliseconds)
    {
        lastAccountRefresh = now;
        doUpdateAccountInfo (true, false);
    }
}

bool AudioPluginAudioProcessorEditor::standaloneTransportShortcutsAvailable() const
{
    teqo::editorKeys::ShortcutState state;
    state.clipViewVisible = visualiser.isVisible();
    state.presentation = clipPresentation();
    state.drawerOpen = overlays.drawer->isOpen();
    state.replacementStaged = audioProcessor.workspace.replacement().isObject();
    state.paymentVisible = paymentVisible();
    return teqo::editorKeys::transportShortcutsAvailable (state);
}

bool AudioPluginAudioProcessorEditor::webViewHasFocus() const
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto holds = [focused] (const juce::Component* view)
    { return focused != nullptr && view != nullptr && (focused == view || view->isParentOf (focused)); };
    return holds (pageHost.get()) || holds (loginPage.get()) || holds (libraryView.get());
}
