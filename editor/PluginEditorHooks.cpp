// The hooks that connect the page host, the connection card, the drawer and the clip view to
// the editor, in the order the constructor installs them. A hook whose body belongs to a feature
// not joined yet is left empty: the component then does what it does without an editor (refuses,
// shows nothing), and that feature installs it here.

#include "editor/PluginEditor.h"

#include "account/WorkspacePublicCatalog.h"
#include "editor/EditorPreferences.h"

//==============================================================================
// The page host's four providers, given to a new host or to a reclaimed one.

PluginWorkspaceComponent::StateFunction AudioPluginAudioProcessorEditor::stateProvider()
{
    return [this]
    {
        return signedInWithProcessorAccount() ? workspaceSnapshot() : juce::var();
    };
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

void AudioPluginAudioProcessorEditor::installPageHostMembers (PluginWorkspaceComponent& host)
{
    // Reference previews, saved references, microphone input and library demos come with the
    // page hooks.
    host.onReferenceAudition = nullptr;
    host.onReferenceAuditionStop = [this] { audioProcessor.pauseReferenceClip(); };
    host.onAuditionStatus = [this] { return audioProcessor.workspaceJobAudition(); };
    host.onReferenceRecording = nullptr;
    host.onReferenceInput = nullptr;
    host.onSavedReferenceUnavailable = nullptr;
    host.onSavedReference = nullptr;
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
    // Retry, cancel and the access refresh are the access state's; exporting and playing the
    // clip from the card come with the card's recovery actions.
    teqo::wireConnectionCardHooks (*this, [this] (const juce::var& command) { handleWorkspaceCommand (command); });
    card.onExportOriginal = nullptr;
    card.onExportClip = nullptr;
    card.onPlay = nullptr;
}

void AudioPluginAudioProcessorEditor::installDrawerHooks()
{
    visualiser.isDrawerShowing = [this] { return overlays.drawer->isVisible(); };

    auto& drawer = *overlays.drawer;
    drawer.getState = [this] { return workspaceSnapshot(); };
    // The standalone audio settings come with the standalone audio tools.
    drawer.createAudioSettings = nullptr;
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
    // The comparison, blend, export and clip setup actions come with the clip view hooks.
    visualiser.setComparisonOriginal = nullptr;
    visualiser.onPlaybackToggled = [this] { publish (true); };
    visualiser.setClipBlend = nullptr;
    visualiser.onBlendGestureEnded = [this] { publish (true); };
    visualiser.onExport = nullptr;
    visualiser.onClipClicked = nullptr;
    visualiser.onTimelineClipOpened = nullptr;
}
