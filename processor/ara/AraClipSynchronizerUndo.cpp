// The region side of undo: a settings edit of a clip that is no longer loaded in the processor
// goes to the region whose archived clip carries it, either into the stored state or into the
// processor that holds the region.

#include "processor/ara/AraClipSynchronizer.h"

#include "processor/PluginProcessor.h"
#include "processor/ara/YourDocumentController.h"
#include "processor/timeline/WorkspaceUndoHistory.h"

namespace teqo
{
bool AraClipSynchronizer::applyUndoSettings (const juce::String& clipId, const juce::var& from, const juce::var& to, juce::String& message)
{
    if (controller == nullptr || controller->isHostEditingDocument() || document == nullptr)
    {
        message = "Wait for the DAW to finish updating clips.";
        return false;
    }

    flushChanges();

    for (auto* region : assignedRegions())
    {
        auto clip = controller->savedClip (region);

        if (clip == nullptr || clip->clipId != clipId)
            continue;

        auto* holder = holderOf (region);

        if (holder == nullptr)
        {
            if (! WorkspaceUndoHistory::patchStoredState (clip->savedParams, from, to))
                return false;

            const auto blendText = [] (const juce::var& state) { return juce::JSON::toString (state["blend"]); };

            if (blendText (from) != blendText (to))
                clip->blend.store (to.hasProperty ("blend") ? (float) (double) to["blend"] : 1.0f);

            controller->notifyContentChanged (*region);
            changedAt = clock()();
            return true;
        }

        auto& held = holder->owner();

        if (held.processing.load() || held.cloudJobPhase.load() != cloudJobPhase::idle || held.sourceSyncing.load())
        {
            message = "Wait for this clip to finish loading or processing.";
            return false;
        }

        held.applyWorkspaceEditState (from, to);

        if (auto* heldSynchronizer = dynamic_cast<AraClipSynchronizer*> (holder))
            heldSynchronizer->flushChanges();

        changedAt = clock()();
        return true;
    }

    message = "This clip is no longer available.";
    return false;
}
} // namespace teqo
