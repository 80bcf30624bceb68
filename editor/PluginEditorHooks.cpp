// The hooks that connect the page host, the connection card, the drawer and the clip view to
// the editor, in the order the constructor installs them. A hook whose body belongs to a feature
// not joined yet is left empty: the component then does what it does without an editor (refuses,
// shows nothing), and that feature installs it here.

#include "editor/PluginEditor.h"

#include "account/WorkspacePublicCatalog.h"
#include "editor/ClipViewHooks.h"
#include "editor/EditorPreferences.h"
#include "editor/StandaloneAudioSettingsHook.h"
#include "editor/WorkspacePageHooks.h"
#include "workspace/RecipeIdentity.h"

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
    return [this] (const juce::String& path)
    {
        const teqo::PageResourceContext context { signedInWithProcessorAccount(), session.account.accessToken,
                                                  workspaceAudioPath (true), workspaceAudioPath (false) };
        return teqo::workspacePageResource (audioProcessor, context, path);
    };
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
    // Dropped files become clips and backing tracks. A file dropped on the clip view is the
    // user's own: the import never deletes it.
    visualiser.importAudioFile = [this] (const juce::File& file) { requestWorkspaceAudioFile (file, false, {}); };

    visualiser.importBackingFile = [this] (const juce::File& file)
    {
        if (! signedInWithProcessorAccount())
            return;

        audioProcessor.importStandaloneBacking (file, {});
        publish (true);
    };
}

juce::var AudioPluginAudioProcessorEditor::currentCloneReference()
{
    juce::var clone;
    juce::String clipId;

    {
        const std::scoped_lock hold (audioProcessor.workspace.lock);
        clone = audioProcessor.workspace.getClone();
        clipId = audioProcessor.workspace.getClipId();
    }

    return seams.currentCloneReference (*this, clone, clipId);
}

void AudioPluginAudioProcessorEditor::installPageHostMembers (PluginWorkspaceComponent& host)
{
    host.onReferenceAudition = [this] (juce::AudioBuffer<float>&& audio, double sampleRate)
    {
        return teqo::startReferencePreview (audioProcessor, std::move (audio), sampleRate);
    };
    host.onReferenceAuditionStop = [this] { audioProcessor.pauseReferenceClip(); };
    host.onAuditionStatus = [this] { return audioProcessor.workspaceJobAudition(); };

    host.onReferenceRecording = [this] (bool active) { audioProcessor.referenceRecording.exchange (active); };
    host.onReferenceInput = [this] (std::function<bool()> stillWanted, teqo::ReferenceInputResult onResult)
    {
        const auto allowed = signedInWithProcessorAccount() && ! audioProcessor.workspace.replacement().isObject();
        teqo::requestReferenceInput (audioProcessor, allowed, teqo::standaloneMicrophoneLink().requestReferenceInput,
                                     std::move (stillWanted), std::move (onResult));
    };

    host.onSavedReference = [this] (const juce::String& referenceId) -> juce::var
    {
        const auto current = currentCloneReference();

        if (teqo::cloneIdentity (current) != referenceId)
            return {};

        return audioProcessor.cloneReferences.find (current);
    };
    host.onSavedReferenceUnavailable = [this]
    {
        seams.markCloneReferenceUnavailable (*this, currentCloneReference());
        publish (true);
    };
    host.readSavedReference = seams.readSavedReference;

    host.onLibraryDemoPlay = [this] (juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& demoId,
                                     double startSeconds, bool play)
    {
        return teqo::startLibraryDemo (audioProcessor, std::move (audio), sampleRate, demoId, startSeconds, play);
    };
    host.onLibraryDemoPause = [this] (const juce::String& demoId) { audioProcessor.pauseLibraryDemo (demoId); };
    host.onLibraryDemoSeek = [this] (const juce::String& demoId, double seconds)
    {
        teqo::seekLibraryDemo (audioProcessor, demoId, seconds);
    };

    // The page cannot finish a slider drag or a file transfer it had open when its presentation
    // ends (a reload, a sign-out): a transfer's bytes would otherwise wait for the next one.
    host.onPresentationReset = [this]
    {
        audioProcessor.closeWorkspaceWebEditGesture();
        audioImporter->abandon();
    };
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
    // Retry, cancel and the access refresh are the access state's.
    teqo::wireConnectionCardHooks (*this, [this] (const juce::var& command) { handleWorkspaceCommand (command); });
    card.onExportOriginal = [this] { exportWorkspaceOriginal(); };
    card.onExportClip = [this] { exportWorkspaceResult(); };
    card.onPlay = [this]
    {
        if (! signedInWithProcessorAccount())
            return;

        seams.setStandaloneClipPlaying (*this, ! audioProcessor.standaloneClipPlaying.load());
        updateWorkspaceAccess();
    };
}

void AudioPluginAudioProcessorEditor::installDrawerHooks()
{
    visualiser.isDrawerShowing = [this] { return overlays.drawer->isVisible(); };

    auto& drawer = *overlays.drawer;
    drawer.getState = [this] { return workspaceSnapshot(); };
    drawer.createAudioSettings = [this] { return createAudioSettings(); };
    drawer.onCommand = [this] (const juce::var& command) { handleWorkspaceCommand (command); };
    drawer.clock = seams.clock;
    drawer.systemReducedMotion = seams.systemPrefersReducedMotion;

    // A finished close publishes even when nothing else changed.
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

void AudioPluginAudioProcessorEditor::refreshClipView()
{
    visualiser.updatePlaybackSelector();
    visualiser.updateWaveformCache (false);
    visualiser.updateAnimation();
    visualiser.synchroniseFrameClock();
    visualiser.repaint();
}

void AudioPluginAudioProcessorEditor::setClipSetupFromClipView (bool toggle)
{
    if (audioProcessor.workspace.replacement().isObject() || clipPresentation()["view"].toString() == "history")
        return;

    const auto target = toggle ? ! clipPanelOpen : true;
    // A presented page that shows reports its own layout.
    const auto refreshNow = ! (pageHost != nullptr && pageHost->presented && pageHost->isShowing());
    fitWorkspaceClipSetup (target, refreshNow);

    if (pageHost != nullptr)
        pageHost->setClipSetupOpen (target, false, {});
}

void AudioPluginAudioProcessorEditor::installVisualiserHooks()
{
    visualiser.onClipClicked = [this] { setClipSetupFromClipView (true); };
    visualiser.onTimelineClipOpened = [this] { setClipSetupFromClipView (false); };

    visualiser.setComparisonOriginal = [this] (bool original)
    {
        teqo::setClipComparison (audioProcessor, original, [this]
        {
            refreshClipView();
            publish (true);
        });
    };
    visualiser.setClipBlend = [this] (float blend) { teqo::setClipViewBlend (audioProcessor, blend, [this] { refreshClipView(); }); };
    visualiser.onBlendGestureEnded = [this] { publish (true); };
    visualiser.onPlaybackToggled = [this] { publish (true); };
    visualiser.onTimelineChanged = [this] { publish (true); };
    visualiser.onExport = [this] { showExportMenu(); };
}

//==============================================================================
// The standalone audio tools

std::unique_ptr<teqo::DrawerAudioSettings> AudioPluginAudioProcessorEditor::createAudioSettings()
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
