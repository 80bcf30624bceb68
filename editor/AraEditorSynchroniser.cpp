#include "editor/AraEditorSynchroniser.h"

#include "editor/PluginEditor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "processor/ara/YourDocumentController.h"

namespace teqo
{
namespace
{
class OpenEditorSynchroniser final : public EditorAraSynchroniser
{
public:
    explicit OpenEditorSynchroniser (AraClipSynchronizer& synchronizerToUse) : synchronizer (synchronizerToUse) {}

    void activate() override
    {
        auto* controller = synchronizer.controller;

        if (controller == nullptr)
            return;

        if (auto* previous = dynamic_cast<AraClipSynchronizer*> (controller->activeSynchronizer);
            previous != nullptr && previous != &synchronizer)
            previous->flushChanges();

        synchronizer.makeActive();

        if (controller->rememberedToken != 0)
            synchronizer.pinnedToken = controller->rememberedToken;

        if (! controller->savedTimelineView.isVoid())
            synchronizer.processor.saveAraTimelineView (controller->savedTimelineView);
    }

    void runTickNow() override
    {
        const auto followed = synchronizer.followWithoutEditor;
        synchronizer.followWithoutEditor = true;
        juce::String status;
        const auto selected = synchronizer.selectedTarget (status);
        synchronizer.selectionSignature = selected.region != nullptr ? selected.placementKey : status;
        synchronizer.changedAt = AraClipSynchronizer::clock()() - 200.0;
        synchronizer.timerCallback();
        synchronizer.followWithoutEditor = followed;
    }

    void flushChanges() override { synchronizer.flushChanges(); }

    void releaseIfActive() override
    {
        if (synchronizer.controller != nullptr && synchronizer.controller->activeSynchronizer == &synchronizer)
            synchronizer.controller->activeSynchronizer = nullptr;
    }

private:
    AraClipSynchronizer& synchronizer;
};
} // namespace

std::unique_ptr<EditorAraSynchroniser> makeEditorAraSynchroniser (AudioPluginAudioProcessor& processor)
{
    auto* synchronizer = dynamic_cast<AraClipSynchronizer*> (processor.araClipSynchronizer.get());

    if (synchronizer == nullptr)
        return nullptr;

    if (! AraSynchronizerEditor::lookup())
        AraSynchronizerEditor::lookup() = [] (AudioPluginAudioProcessor& owner) -> AraSynchronizerEditor*
        { return dynamic_cast<AudioPluginAudioProcessorEditor*> (owner.getActiveEditor()); };

    return std::make_unique<OpenEditorSynchroniser> (*synchronizer);
}
} // namespace teqo

//==============================================================================
// The editor as its processor's synchroniser sees it.

bool AudioPluginAudioProcessorEditor::hasWorkspaceHost()
{
    return pageHost != nullptr;
}

bool AudioPluginAudioProcessorEditor::workspacePageShowing()
{
    return pageHost != nullptr && pageHost->presented && pageHost->isShowing();
}

void AudioPluginAudioProcessorEditor::publishWorkspace (bool force)
{
    publish (force);
}

void AudioPluginAudioProcessorEditor::openClipSetup (bool fitNow)
{
    if (fitNow)
        fitWorkspaceClipSetup (true, true);

    if (pageHost != nullptr)
        pageHost->setClipSetupOpen (true, false, {});
}

void AudioPluginAudioProcessorEditor::refreshAccount()
{
    refreshAccountAfterJob();
}
