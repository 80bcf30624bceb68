// The processor's meeting points with the host beyond audio and parameters.

#include "processor/PluginProcessor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "processor/ara/YourPlaybackRenderer.h"
#include "processor/host/HostingDawInfo.h"
#include "processor/host/ReaperTimeline.h"

juce::VST3ClientExtensions* AudioPluginAudioProcessor::getVST3ClientExtensions()
{
    return reaperTimeline.get();
}

juce::String AudioPluginAudioProcessor::getHostingDAWInfo() const
{
    return teqo::hostingDawInfo (wrapperType);
}

void AudioPluginAudioProcessor::didBindToARA()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The host's regions are the clips now: an ARA-bound processor has no timeline of takes.
    captureTimeline.reset();

    // Every processor of one document auditions on one bus and records into one history.
    if (auto* document = getDocumentController())
    {
        if (auto bus = document->sharedAuditionBus())
            auditions.useSharedBus (std::move (bus));

        if (auto history = document->sharedUndoHistory())
            undoHistory = std::move (history);
    }

    // The source now comes from the host's regions, which the clip synchroniser loads.
    sourceSyncing.store (true);
    streamCaptureEnabled.store (false);

    // The playback renderer publishes the host's transport into this processor's ARA state.
    if (auto* renderer = dynamic_cast<teqo::YourPlaybackRenderer*> (getPlaybackRenderer()))
        renderer->publishTransportInto (araTransport);

    if (getSampleRate() > 0.0)
        prepareAraRenderers (getSampleRate(), getBlockSize());

    araClipSynchronizer.reset();

    if (const auto& make = teqo::AraClipSynchronizerLink::factory())
        araClipSynchronizer = make (*this);
    else
        araClipSynchronizer = teqo::AraClipSynchronizer::makeFor (*this);

    // An open editor switches to its ARA layout.
    if (auto* editor = getActiveEditor())
        editor->resized();
}

void AudioPluginAudioProcessor::stampAraSelectionChange()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (araClipSynchronizer != nullptr)
        araClipSynchronizer->setLastChangeTime (juce::Time::getMillisecondCounterHiRes());
}

bool AudioPluginAudioProcessor::activateAraEditorSession()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* synchronizer = araClipSynchronizer.get();

    if (synchronizer == nullptr)
        return ! isBoundToARA();

    // While the host edits the document its regions may not be what they seem.
    const auto* document = synchronizer->documentController();

    if (document == nullptr || document->isHostEditingDocument())
        return false;

    synchronizer->makeActive();

    if (! synchronizer->activeTargetExists())
        return false;

    if (auto* owner = synchronizer->selectedRegionOwner(); owner == nullptr || owner == synchronizer)
        return true;

    synchronizer->synchronizeOwner();
    auto* current = synchronizer->currentRegionOwner();
    return current == nullptr || current == synchronizer;
}

bool AudioPluginAudioProcessor::cancelAraPeerJob()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (captureTimeline != nullptr)
    {
        if (auto* activeWorker = captureTimeline->activeClipWorker())
        {
            // A job still starting ends at once; a running one is told to cancel and woken.
            if (! activeWorker->cancelCloudJobStartup())
            {
                activeWorker->cloudJobCancelPending.store (true);
                activeWorker->cloudJobPhase.store (teqo::cloudJobPhase::cancelling);

                if (activeWorker->uploadThread != nullptr)
                    activeWorker->uploadThread->notify();
            }

            captureTimeline->tick();
            return true;
        }
    }

    auto* synchronizer = araClipSynchronizer.get();

    if (synchronizer == nullptr || synchronizer->documentController() == nullptr)
        return false;

    auto* peer = synchronizer->currentRegionOwner();

    if (peer == nullptr || peer == synchronizer)
        return false;

    auto& peerProcessor = peer->owner();

    if (! peerProcessor.processing.load())
        return false;

    if (peerProcessor.cancelCloudJobStartup())
        return true;

    peerProcessor.cloudJobCancelPending.store (true);

    if (peerProcessor.uploadThread != nullptr)
        peerProcessor.uploadThread->notify();

    return true;
}
