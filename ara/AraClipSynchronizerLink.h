#pragma once

#include "ara/AraDocumentController.h"
#include "cloud/ResultRecovery.h"

#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
// What an ARA-bound processor asks of its clip synchroniser, which follows the host's
// selection of playback regions and owns the regions whose clips it drives. The ARA clip
// synchronisation implements it; every call comes on the message thread.
class AraClipSynchronizerLink
{
public:
    virtual ~AraClipSynchronizerLink() = default;

    // The processor that this synchroniser drives.
    virtual AudioPluginAudioProcessor& owner() = 0;

    // The document controller it registered with, or null.
    virtual AraDocumentController* documentController() const = 0;

    // Sets the last-change time (high-resolution milliseconds); the synchroniser leaves the
    // host's selection alone for 150 ms after it.
    virtual void setLastChangeTime (double milliseconds) = 0;

    // Makes this synchroniser its document controller's active one.
    virtual void makeActive() = 0;

    // True when a host region is selected.
    virtual bool activeTargetExists() const = 0;

    // The synchroniser that owns the selected region, or null when nobody owns it.
    virtual AraClipSynchronizerLink* selectedRegionOwner() const = 0;

    // The synchroniser that owns this one's current region, or null when there is no current
    // region or nobody owns it.
    virtual AraClipSynchronizerLink* currentRegionOwner() const = 0;

    // Takes ownership of the selected region, from another synchroniser if need be.
    virtual void synchronizeOwner() = 0;

    // A hidden worker for the active region, made from the owner's current state and kept by
    // the synchroniser for that region: with `resumeJob` false it carries no saved job (a new
    // job is started on it), with true it keeps the saved job waiting to be resumed. Null when
    // no region can take a job now.
    virtual AudioPluginAudioProcessor* processingTarget (bool /* resumeJob */) { return nullptr; }

    // Applies an undo or redo of a region's clip settings (`from` now held, `to` restored) to the
    // loaded clip or the region's archive; false when refused, with a message where one helps.
    // Until the synchroniser applies them, every such edit is refused.
    virtual bool applyUndoSettings (const juce::String& /*clipId*/, const juce::var& /*from*/, const juce::var& /*to*/,
                                    juce::String& /*message*/)
    {
        return false;
    }

    // Sets the time of the last job hand-over (high-resolution milliseconds); the 100 ms timer
    // leaves the host's selection alone for 150 ms after it.
    virtual void setLastActivityTime (double /* milliseconds */) {}

    // Fills the host side of a recovery request (the host's audio of the render range, its
    // times and the output channels); false when it cannot, with a message for the user when
    // the recovery should be given up rather than tried again.
    virtual bool prepareRecoveryRequest (ProcessedResultRecoveryRequest& /*request*/, juce::String& /*message*/) { return false; }

    // Places a recovered result on the host region it was prepared for; false when refused.
    virtual bool acceptRecoveredHistory (const ProcessedResultRecoveryRequest& /*request*/,
                                         const std::shared_ptr<RecoveredProcessedFile>& /*recovered*/)
    {
        return false;
    }

    // Makes the synchroniser of a newly bound processor; set once by the ARA clip
    // synchronisation. Without it a bound processor has none and acts on no region.
    using Factory = std::function<std::unique_ptr<AraClipSynchronizerLink> (AudioPluginAudioProcessor&)>;
    static Factory& factory()
    {
        static Factory made;
        return made;
    }
};
} // namespace teqo
