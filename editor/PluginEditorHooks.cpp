// The hooks that connect the page host, the connection card, the drawer and the clip view to
// the editor, in the order the constructor installs them. A hook whose body belongs to a feature
// not joined yet is left empty: the component then does what it does without an editor (refuses,
// shows nothing), and that feature installs it here.

#include "editor/PluginEditor.h"

#include "account/WorkspacePublicCatalog.h"
#include "editor/EditorPreferences.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/WorkspaceCloneReferences.h"
#include "editor/StandaloneAudioSettingsHook.h"

//==============================================================================
// The page host's four providers, given to a new host or to a reclaimed one.

PluginWorkspaceComponent::StateFunction AudioPluginAudioProcessorEditor::stateProvider()
{
    return [this] { return workspacePageState(); };
}

PluginWorkspaceComponent::CommandFunction AudioPluginAudioProcessorEditor::commandHandler()
{
    return [this] (const juce::var& command) { handleWorkspaceCommand (command); };
}

PluginWorkspaceComponent::ResourceFunction AudioPluginAudioProcessorEditor::resourceProvider()
{
    // The clip audio and vocal preview resources come with the page hooks.
    return nullptr;
}

PluginWorkspaceComponent::CatalogFunction AudioPluginAudioProcessorEditor::catalogueProvider()
{
    return [target = selfPointer()] (juce::int64 sentRevision) -> juce::var
    {
        if (auto* editor = target.get())
            return teqo::provideWorkspaceCatalog (editor->catalogueProcessor().voiceCatalogue().publicCatalog, sentRevision,
                                                  juce::Time::currentTimeMillis());

        return {};
    };
}

//==============================================================================
void AudioPluginAudioProcessorEditor::installVisualiserFileHooks()
{
    // Dropped files become clips and backing tracks through the clip view's hooks.
    visualiser.importBackingFile = nullptr;
    visualiser.importAudioFile = nullptr;
}

void AudioPluginAudioProcessorEditor::installSavedReferenceHooks (PluginWorkspaceComponent& host)
{
    // The clip's saved clone reference: looked up by its local id, and marked missing when the
    // page found its files gone.
    host.onSavedReference = [this] (const juce::String& localId)
    {
        auto& references = audioProcessor.cloneReferences;
        const auto reference = references.current (audioProcessor.workspace.getClone(), audioProcessor.workspace.getClipId());
        return teqo::cloneIdentity (reference) == localId ? references.find (reference) : juce::var();
    };
    host.onSavedReferenceUnavailable = [this]
    {
        auto& references = audioProcessor.cloneReferences;
        references.markUnavailable (references.current (audioProcessor.workspace.getClone(), audioProcessor.workspace.getClipId()));

        if (pageHost != nullptr)
            pageHost->publish (true);
    };
    host.readSavedReference = &teqo::WorkspaceCloneReferences::readSource;
}

void AudioPluginAudioProcessorEditor::installPageHostMembers (PluginWorkspaceComponent& host)
{
    // Reference previews, saved references, microphone input and library demos come with the
    // page hooks.
    host.onReferenceAudition = nullptr;
    host.onReferenceAuditionStop = [this] { audioProcessor.pauseReferenceClip(); };
    host.onAuditionStatus = [this] { return audioProcessor.workspaceJobAudition(); };
    host.onReferenceRecording = nullptr;
    host.onReferenceInput = nullptr;
    installSavedReferenceHooks (host);
    host.onLibraryDemoPlay = nullptr;
    host.onLibraryDemoPause = [this] (const juce::String& demoId) { audioProcessor.pauseLibraryDemo (demoId); };
    host.onLibraryDemoSeek = nullptr;

    // The page cannot finish a slider drag it had open when its presentation ends.
    host.onPresentationReset = [this] { audioProcessor.closeWorkspaceWebEditGesture(); };
}

void AudioPluginAudioProcessorEditor::installViewportHooks (PluginWorkspaceComponent& host)
{
    host.onViewportReady = [this] (bool quick) { endStripTransitionHold (quick); };
    host.onWorkspaceArea = [this] { return workspaceArea(); };
}

void AudioPluginAudioProcessorEditor::installPageStateHook (PluginWorkspaceComponent& host)
{
    // Guarded: a page event may arrive from a posted call while the editor closes.
    host.onLoadStateChanged = [target = selfPointer()]
    {
        if (auto* editor = target.get())
            editor->updateWorkspaceAccess();
    };
}

void AudioPluginAudioProcessorEditor::installCardHooks()
{
    // Retry, cancel and the access refresh are the access state's; playing the clip from the
    // card comes with the card's recovery actions.
    teqo::wireConnectionCardHooks (*this, [this] (const juce::var& command) { handleWorkspaceCommand (command); });
    card.onExportOriginal = [this] { exportWorkspaceOriginal(); };
    card.onExportClip = [this] { exportWorkspaceResult(); };
    card.onPlay = nullptr;
}

void AudioPluginAudioProcessorEditor::installDrawerHooks()
{
    visualiser.isDrawerShowing = [this] { return overlays.drawer->isVisible(); };

    auto& drawer = *overlays.drawer;
    drawer.getState = [this] { return workspaceSnapshot(); };
    drawer.createAudioSettings = [this] { return createAudioSettings(); };
    drawer.onCommand = [this] (const juce::var& command) { handleWorkspaceCommand (command); };
    drawer.onClosed = [this] { publish (true); };

    drawer.onShowPlans = [this] (const juce::String& destination)
    {
        if (pageHost != nullptr)
            pageHost->showPlans (destination);
    };

    drawer.onShowUtility = [this] (const juce::String& destination)
    {
        if (pageHost != nullptr)
            pageHost->showUtility (destination);
    };
}

void AudioPluginAudioProcessorEditor::installVisualiserHooks()
{
    // The comparison, blend and clip setup actions come with the clip view hooks.
    visualiser.setComparisonOriginal = nullptr;
    visualiser.onPlaybackToggled = [this] { publish (true); };
    visualiser.setClipBlend = nullptr;
    visualiser.onBlendGestureEnded = [this] { publish (true); };
    visualiser.onExport = [this] { showExportMenu(); };
    visualiser.onClipClicked = nullptr;
    visualiser.onTimelineClipOpened = nullptr;
}

//==============================================================================
// The standalone audio tools

std::unique_ptr<juce::Component> AudioPluginAudioProcessorEditor::createAudioSettings()
{
    const auto& make = teqo::standaloneAudioSettingsFactory();

    if (make == nullptr)
        return nullptr;

    // Devices stay as they are while a take, a job, a microphone request or a monitoring start
    // depends on them.
    return make (audioProcessor, [&p = audioProcessor]
    {
        return ! (p.recordData.load() || p.captureArmed.load() || p.processing.load() || p.microphoneRequestPending.load()
                  || p.standaloneMonitoringRequested.load());
    });
}

void AudioPluginAudioProcessorEditor::StandaloneSide::syncAndPublish()
{
    syncRecordControls();

    if (editor.pageHost != nullptr)
        editor.publish (true);
}

void AudioPluginAudioProcessorEditor::StandaloneSide::openHeadphonesPrompt (std::function<void (int result)> answer)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle ("Use headphones for monitoring")
                       .withMessage ("Hear your microphone with global tuning, reverb and delay. Use headphones to avoid loud "
                                     "feedback from speakers. Live tuning adds a short monitoring delay.")
                       .withButton ("Enable")
                       .withButton ("Cancel");

    auto prompt = std::make_unique<teqo::workspacePrompts::Prompt> (options, editor, false, false);
    teqo::workspacePrompts::ask (editor, editor.monitoringPrompt, std::move (prompt), "Cancel",
                                 [answer = std::move (answer)] (int result)
                                 {
                                     answer (teqo::workspacePrompts::answerIndex (result, 2) == 0 ? 1 : 0);
                                 });
}

void AudioPluginAudioProcessorEditor::StandaloneSide::openSaveDialog (const juce::String& title, const juce::String& fileName,
                                                                      std::function<void (const juce::File& chosen)> completion)
{
    editor.seams.saveDialog (editor, title, fileName, std::move (completion));
}

void AudioPluginAudioProcessorEditor::StandaloneSide::showExportMenu (const std::vector<MenuItem>& items, std::function<void (int id)> answer)
{
    editor.seams.exportMenu (editor, items, std::move (answer));
}
