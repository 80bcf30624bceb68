#include "processor/ara/AraClipSynchronizer.h"

#include "cloud/AudioResampler.h"
#include "cloud/VocalPreviewAudio.h"
#include "processor/PluginProcessor.h"
#include "processor/ara/YourDocumentController.h"
#include "utilities/BoundedParsing.h"
#include "utilities/ProcessorTimer.h"
#include "workspace/ProcessorStateBlob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace teqo
{
namespace
{
juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

// Halves away from zero, as the reads are specified.
std::int64_t nearest (double value)
{
    return (std::int64_t) std::llround (value);
}

bool positiveRate (double rate)
{
    return std::isfinite (rate) && rate > 0.0;
}

// Sets one transport record as a clip edge: 4/4 at 24 frames per second, with time, tempo and
// sample position known.
void writePosition (juce::AudioPlayHead::PositionInfo& position, double seconds, double tempo, std::int64_t sample)
{
    position = {};
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    position.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (24));
    position.setTimeInSeconds (seconds);
    position.setBpm (tempo);
    position.setTimeInSamples (sample);
}

std::optional<juce::ValueTree> decodeState (const juce::MemoryBlock& blob)
{
    return processorState::decode (blob.getData(), (int) blob.getSize());
}

double lengthInSeconds (const juce::AudioBuffer<float>& audio, double rate)
{
    return (double) audio.getNumSamples() / rate;
}

// The first `samples` of every channel of the take (silence for a buffer flagged silent).
juce::AudioBuffer<float> copyTake (const juce::AudioBuffer<float>& take, std::int64_t samples)
{
    const auto length = (int) std::clamp<std::int64_t> (samples, 0, take.getNumSamples());
    juce::AudioBuffer<float> copy (take.getNumChannels(), length);

    if (take.hasBeenCleared())
        copy.clear();
    else
        for (int channel = 0; channel < take.getNumChannels(); ++channel)
            copy.copyFrom (channel, 0, take, channel, 0, length);

    return copy;
}
} // namespace

//==============================================================================
juce::String AraClipSynchronizer::makeKey (std::uint64_t sourceRevision, std::uint64_t regionRevision, double sourceStart,
                                           double duration, double rate)
{
    return juce::String (sourceRevision) + ":" + juce::String (regionRevision) + ":" + fixed (sourceStart, 12) + ":"
           + fixed (duration, 12) + ":" + fixed (rate, 4);
}

juce::String AraClipSynchronizer::makePlacementKey (const juce::String& key, double start)
{
    return key + ":" + fixed (start, 12);
}

std::function<double()>& AraClipSynchronizer::clock()
{
    static std::function<double()> now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    return now;
}

std::unique_ptr<AraClipSynchronizerLink> AraClipSynchronizer::makeFor (AudioPluginAudioProcessor& processor)
{
    if (auto* controller = dynamic_cast<YourDocumentController*> (processor.getDocumentController()))
        return std::make_unique<AraClipSynchronizer> (processor, *controller);

    return nullptr;
}

AraClipSynchronizer::AraClipSynchronizer (AudioPluginAudioProcessor& p, YourDocumentController& c)
    : processor (p), controller (&c), document (&c.getDocument()), editorView (p.getEditorView()), workerInstance (false)
{
    attach();

    if (editorView != nullptr)
        editorView->addListener (this);

    startTimer (100);
}

AraClipSynchronizer::AraClipSynchronizer (AudioPluginAudioProcessor& p, YourDocumentController& c, ara::PlaybackRegion* region)
    : processor (p), controller (&c), document (&c.getDocument()), workerInstance (true)
{
    attach();
    target.region = region;
    pinnedToken = c.timelineToken (region);
    c.regionOwners[region] = this;
    startTimer (100);
}

void AraClipSynchronizer::attach()
{
    controller->addChangeListener (this);
    document->addListener (this);
    seenGeneration = controller->restoreGeneration;
    controller->synchronizerRegistry[this] = [this] { saveActiveClip(); };
    processor.araTimelineViewShare = this;
}

AraClipSynchronizer::~AraClipSynchronizer()
{
    stopTimer();

    if (controller != nullptr)
    {
        saveActiveClip();
        controller->synchronizerRegistry.erase (this);
    }

    releaseOwnership();

    if (editorView != nullptr)
        editorView->removeListener (this);
    if (document != nullptr)
        document->removeListener (this);
    if (controller != nullptr)
        controller->removeChangeListener (this);

    if (processor.araTimelineViewShare == this)
        processor.araTimelineViewShare = nullptr;
}

AraSynchronizerEditor* AraClipSynchronizer::editor() const
{
    const auto& find = AraSynchronizerEditor::lookup();
    return find ? find (processor) : nullptr;
}

bool AraClipSynchronizer::hasOpenEditor() const
{
    return editor() != nullptr || processor.getActiveEditor() != nullptr;
}

AraClipSynchronizerLink* AraClipSynchronizer::holderOf (ara::PlaybackRegion* region) const
{
    if (controller == nullptr || region == nullptr)
        return nullptr;

    const auto found = controller->regionOwners.find (region);
    return found != controller->regionOwners.end() ? found->second : nullptr;
}

bool AraClipSynchronizer::heldByAnother (ara::PlaybackRegion* region) const
{
    auto* holder = holderOf (region);
    return holder != nullptr && holder != static_cast<const AraClipSynchronizerLink*> (this);
}

//==============================================================================
AraDocumentController* AraClipSynchronizer::documentController() const
{
    return controller;
}

void AraClipSynchronizer::makeActive()
{
    if (controller != nullptr)
        controller->activeSynchronizer = this;
}

AraClipSynchronizerLink* AraClipSynchronizer::selectedRegionOwner() const
{
    auto* self = const_cast<AraClipSynchronizer*> (this);
    juce::String status;
    return holderOf (self->selectedTarget (status).region);
}

AraClipSynchronizerLink* AraClipSynchronizer::currentRegionOwner() const
{
    return holderOf (target.region);
}

bool AraClipSynchronizer::sharesTimelineView() const
{
    return controller != nullptr && controller->activeSynchronizer == this && ! restoring;
}

void AraClipSynchronizer::setSharedTimelineView (const juce::var& view)
{
    if (controller != nullptr)
        controller->savedTimelineView = view;
}

//==============================================================================
void AraClipSynchronizer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    changedAt = clock()();
}

void AraClipSynchronizer::onNewSelection (const ara::ViewSelection& selection)
{
    if (controller == nullptr)
        return;

    if (selection.effectivePlaybackRegions().size() == 1)
    {
        pinnedToken = 0;
        revealPending = true;
        regionChosen = false;

        if (controller->activeSynchronizer == this)
            controller->rememberedToken = 0;

        changedAt = clock()();
    }
    else if (activeTargetExists())
    {
        pinnedToken = controller->timelineToken (target.region);
    }
}

void AraClipSynchronizer::willDestroyDocument (ara::Document&)
{
    stopTimer();

    if (editorView != nullptr)
        editorView->removeListener (this);

    editorView = nullptr;

    if (document != nullptr)
        document->removeListener (this);

    document = nullptr;
    releaseOwnership();

    if (controller != nullptr)
    {
        controller->synchronizerRegistry.erase (this);
        controller->removeChangeListener (this);
    }

    controller = nullptr;
    processor.sourceSyncing.store (true);
    processor.streamCaptureEnabled.store (false);
}

//==============================================================================
void AraClipSynchronizer::flushChanges()
{
    if (controller == nullptr)
        return;

    if (! controller->isHostEditingDocument() && heldByAnother (activeRegion))
    {
        if (controller->activeSynchronizer == this && activeTargetExists())
        {
            if (auto* targetHolder = dynamic_cast<AraClipSynchronizer*> (holderOf (target.region)))
            {
                const auto presentation = copyThroughJson (processor.workspace.getPresentation());
                targetHolder->processor.workspace.setPresentation (presentation);
                targetHolder->flushChanges();
            }
        }

        return;
    }

    if (controller->isHostEditingDocument() || activeKey.isEmpty() || ! activeTargetExists())
        return;

    notifyArchiveChanges (target, true);
}

void AraClipSynchronizer::publish()
{
    auto* view = editor();

    if (view == nullptr)
        return;

    view->refreshClipView();

    if (revealPending && ! processor.sourceSyncing.load())
    {
        juce::String status;
        const auto selected = selectedTarget (status);

        if (selected.region == target.region && selected.key == activeKey && selected.placementKey == activePlacementKey
            && revealSelectedClip())
            return;
    }

    if (view->hasWorkspaceHost())
        view->publishWorkspace (true);
}

bool AraClipSynchronizer::observesLiveOwner() const
{
    if (controller == nullptr || activeRegion == nullptr)
        return false;

    return heldByAnother (activeRegion);
}

void AraClipSynchronizer::place (double seconds)
{
    const std::scoped_lock lock (processor.processorMutex);

    const auto hostTempo = processor.hostTimeline.read().tempo;
    const auto tempo = hostTempo > 0.0 ? hostTempo : 120.0;
    const auto rate = processor.getSampleRate();
    // The captured length: the buffer itself is allocated larger, once.
    const auto length = processor.recordBufferLen.load();
    const auto startSample = nearest (rate * seconds);

    juce::AudioPlayHead::PositionInfo start, end;
    writePosition (start, seconds, tempo, startSample);
    writePosition (end, (double) length / rate + seconds, tempo, length + startSample);
    processor.startPos = start;
    processor.endPos = end;
}

//==============================================================================
AraClipSynchronizer::Target AraClipSynchronizer::targetFor (ara::PlaybackRegion* region, std::optional<juce::Range<double>> range)
{
    Target made;

    if (region == nullptr || controller == nullptr)
        return made;

    made.region = region;
    made.source = &region->source();
    made.start = region->startInPlaybackTime();
    auto end = region->endInPlaybackTime();

    if (range.has_value())
    {
        made.start = std::max (made.start, range->getStart());
        end = std::min (end, range->getEnd());
    }

    made.duration = std::max (0.0, end - made.start);
    made.sourceStart = region->startInModificationTime() + (made.start - region->startInPlaybackTime());
    made.regionStart = region->startInModificationTime();
    made.regionDuration = region->durationInPlaybackTime();
    made.key = makeKey (controller->sourceRevision (made.source), controller->regionRevision (region), made.sourceStart,
                        made.duration, processor.getSampleRate());
    made.placementKey = makePlacementKey (made.key, made.start);
    return made;
}

std::vector<ara::PlaybackRegion*> AraClipSynchronizer::assignedRegions() const
{
    std::vector<ara::PlaybackRegion*> regions;

    if (controller == nullptr || document == nullptr || controller->isHostEditingDocument())
        return regions;

    auto add = [&regions] (ara::PlaybackRegion* region)
    {
        if (region != nullptr && std::find (regions.begin(), regions.end(), region) == regions.end())
            regions.push_back (region);
    };

    if (processor.isWorker())
    {
        if (document->contains (target.region))
            regions.push_back (target.region);
    }
    else if (const auto* playback = processor.getPlaybackRenderer(); playback != nullptr && ! playback->playbackRegions.empty())
    {
        for (auto* region : playback->playbackRegions)
            add (region);
    }
    else if (const auto* editing = processor.getEditorRenderer();
             editing != nullptr && (! editing->playbackRegions.empty() || ! editing->regionSequences.empty()))
    {
        for (auto* region : editing->playbackRegions)
            add (region);

        for (auto* sequence : editing->regionSequences)
            for (auto* region : sequence->playbackRegions)
                add (region);
    }
    else
    {
        std::vector<ara::RegionSequence*> sequences;

        for (const auto& sequence : document->regionSequences())
            sequences.push_back (sequence.get());

        std::stable_sort (sequences.begin(), sequences.end(), [] (auto* a, auto* b) { return a->orderIndex < b->orderIndex; });

        for (auto* sequence : sequences)
            for (auto* region : sequence->playbackRegions)
                add (region);
    }

    std::erase_if (regions, [] (ara::PlaybackRegion* region)
                   { return region->modification.deactivatedForUndo || region->source().deactivatedForUndo; });
    return regions;
}

const AraClipSynchronizer::Choice* AraClipSynchronizer::initialTimelineRegion (const std::vector<Choice>& choices)
{
    const Choice* best = nullptr;

    for (const auto& choice : choices)
    {
        if (best == nullptr)
        {
            best = &choice;
            continue;
        }

        const auto better = [&]
        {
            if (choice.hasResult != best->hasResult)
                return choice.hasResult;
            if (choice.sequenceOrder != best->sequenceOrder)
                return choice.sequenceOrder < best->sequenceOrder;
            if (choice.start != best->start)
                return choice.start < best->start;
            return choice.token < best->token;
        }();

        if (better)
            best = &choice;
    }

    return best;
}

juce::String AraClipSynchronizer::limitText (int maxRecordingSeconds)
{
    if (maxRecordingSeconds < 0)
        return "No duration limit";

    if (maxRecordingSeconds == 0)
        return "New processing disabled";

    return juce::String (maxRecordingSeconds) + " seconds max";
}

AraClipSynchronizer::Target AraClipSynchronizer::selectedTarget (juce::String& status)
{
    const auto limit = processor.recordingLimitSeconds.load();
    const auto regions = assignedRegions();
    const auto contained = [&regions] (ara::PlaybackRegion* region)
    { return std::find (regions.begin(), regions.end(), region) != regions.end(); };

    std::vector<ara::PlaybackRegion*> selection;
    const ara::ViewSelection* viewSelection = nullptr;

    if (editorView != nullptr && (hasOpenEditor() || followWithoutEditor))
    {
        viewSelection = &editorView->selection();

        for (auto* region : viewSelection->effectivePlaybackRegions())
            if (contained (region))
                selection.push_back (region);
    }

    if (pinnedToken != 0 && controller != nullptr)
    {
        auto matched = false;

        for (auto* region : regions)
        {
            if (controller->timelineToken (region) == pinnedToken)
            {
                selection = { region };
                matched = true;
                break;
            }
        }

        if (! matched)
            pinnedToken = 0;
    }

    if (selection.size() != 1)
    {
        if (activeRegion != nullptr && contained (activeRegion))
        {
            selection = { activeRegion };
        }
        else if (! followWithoutEditor && ! hasOpenEditor())
        {
            if (regions.size() == 1)
                selection = regions;
        }
        else if (! regions.empty() && controller != nullptr)
        {
            std::vector<Choice> choices;

            for (auto* region : regions)
            {
                if (! std::isfinite (region->startInPlaybackTime()) || ! std::isfinite (region->durationInPlaybackTime())
                    || ! (region->durationInPlaybackTime() > 0.0))
                    continue;

                const auto saved = controller->savedClip (region);
                const auto* sequence = region->sequence();
                choices.push_back ({ region, saved != nullptr && saved->processed.getNumSamples() > 0,
                                     sequence != nullptr ? sequence->orderIndex : 0, region->startInPlaybackTime(),
                                     controller->timelineToken (region) });
            }

            if (const auto* best = initialTimelineRegion (choices))
            {
                selection = { best->region };
                pinnedToken = best->token;
                regionChosen = true;
            }
        }
    }

    if (selection.size() != 1 || controller == nullptr)
    {
        status = juce::String::fromUTF8 ("Select one clip in your DAW\nOriginal audio updates automatically \xc2\xb7 ") + limitText (limit);
        return {};
    }

    auto* region = selection.front();
    const auto& source = region->source();
    auto start = region->startInPlaybackTime();
    auto end = std::max (start + region->durationInPlaybackTime(), start);

    if (viewSelection != nullptr && pinnedToken == 0 && ! viewSelection->effectivePlaybackRegions().empty()
        && viewSelection->timeRange.has_value())
    {
        const auto a = viewSelection->timeRange->getStart();
        const auto d = viewSelection->timeRange->getLength();
        start = std::max (a, start);
        end = std::max (std::min (std::max (a + d, a), end), start);
    }

    const auto duration = end - start;
    const auto sourceStart = region->startInModificationTime() + start - region->startInPlaybackTime();
    const auto sourceRate = source.getSampleRate();
    const auto durationValid = std::isfinite (duration) && duration > 0.0;
    const auto overLimit = limit > 0 && durationValid && duration > limit + 0.001;

    const auto playable = std::isfinite (start) && limit != 0 && durationValid && ! (limit >= 0 && duration > limit + 0.001)
                          && processor.getSampleRate() * duration <= 33554432.0 && std::isfinite (sourceRate) && sourceRate > 0.0
                          && sourceRate <= 384000.0 && source.getChannelCount() >= 1 && source.getChannelCount() <= 64
                          && std::isfinite (sourceStart) && sourceStart >= 0.0
                          && sourceStart + duration <= (double) (source.getSampleCount() + 1) / sourceRate;

    if (! playable)
    {
        status = limit == 0 || ! durationValid || overLimit ? limitText (limit) : juce::String ("Select a playable clip in your DAW");
        return {};
    }

    if (YourDocumentController::playsStretched (*region))
    {
        status = "Render the time-stretched clip in your DAW to use its original audio";
        return {};
    }

    Target made;
    made.region = region;
    made.source = &region->source();
    made.start = start;
    made.duration = duration;
    made.sourceStart = sourceStart;
    made.regionStart = region->startInModificationTime();
    made.regionDuration = region->durationInPlaybackTime();
    made.key = makeKey (controller->sourceRevision (made.source), controller->regionRevision (region), sourceStart, duration,
                        processor.getSampleRate());
    made.placementKey = makePlacementKey (made.key, start);
    return made;
}

void AraClipSynchronizer::takeOriginal (juce::AudioBuffer<float> audio)
{
    const std::scoped_lock lock (processor.processorMutex);
    // The audio thread leaves the clip alone until the new audio is in.
    const AudioThreadGate::Replacement replacing (processor.clipAudioGate);
    std::swap (processor.recordBuffer, audio);
    processor.recordBufferStorage.free();
    processor.recordBufferLen.exchange (processor.recordBuffer.getNumSamples());
    processor.araClipDuration = (double) processor.recordBuffer.getNumSamples() / processor.getSampleRate();
}

bool AraClipSynchronizer::live (const Target& candidate)
{
    return candidate.region != nullptr && candidate.source != nullptr && candidate.source->sampleAccessEnabled
           && ! candidate.source->deactivatedForUndo && ! candidate.region->modification.deactivatedForUndo;
}

void AraClipSynchronizer::setStatus (const juce::String& status)
{
    if (processor.statusMessage != status)
    {
        processor.statusMessage = status;
        publish();
    }
}

void AraClipSynchronizer::timerCallback()
{
    static const juce::String waiting ("Waiting for original audio from your DAW");
    const auto rate = processor.getSampleRate();

    if (document == nullptr || controller == nullptr || controller->isHostEditingDocument() || ! std::isfinite (rate)
        || ! (rate > 0.0) || rate > 384000.0)
        return;

    const auto dirty = processor.workspaceStateChanged.exchange (false);

    if (processor.araClipFlushPending.exchange (false) || dirty)
        flushChanges();

    retireIdleWorkers();
    scanForWorkers();

    if (controller->restoreGeneration != seenGeneration)
    {
        seenGeneration = controller->restoreGeneration;
        activeKey = activePlacementKey = activeClipId = {};
        activeClip.reset();
        activeRegion = nullptr;
        pinnedToken = 0;
        archiveSignature = {};
    }

    if (editorView == nullptr && activeClipId.isEmpty() && ! hasOpenEditor() && ! processor.isWorker())
        return;

    if (heldByAnother (activeRegion) && ! hasOpenEditor() && ! followWithoutEditor)
        return;

    juce::String status;
    const auto selected = selectedTarget (status);
    const auto signature = selected.region != nullptr ? selected.placementKey : status;

    if (signature != selectionSignature)
    {
        selectionSignature = signature;
        changedAt = clock()();
    }

    const auto clipMoved = activeClipId.isNotEmpty() && activeClipId != processor.workspace.getClipId();
    const auto unchanged = selected.region != nullptr && selected.key == activeKey && ! clipMoved;
    const auto isLive = live (selected);
    const auto inPlace = unchanged && isLive && selected.placementKey == activePlacementKey;
    const auto hasResult = activeClip != nullptr && publishedKey == selected.key
                               ? true
                               : ! processor.processing.load() && holdsProcessedAudio();
    const auto deactivated = selected.region != nullptr
                             && (selected.source->deactivatedForUndo || selected.region->modification.deactivatedForUndo);
    const auto ready = unchanged && selected.placementKey == activePlacementKey && (isLive || hasResult) && ! deactivated;

    const auto wasPending = processor.sourceSyncing.exchange (! inPlace);
    processor.streamCaptureEnabled.store (ready);

    if (wasPending != ! inPlace)
        publish();

    if (clock()() - changedAt < 150.0)
        return;

    if (selected.region != nullptr && selected.region == activeRegion && observesLiveOwner())
    {
        synchronizeOwner (selected);
        revealSelectedClip();
        return;
    }

    if (unchanged)
    {
        if (synchronizeOwner (selected))
            return;

        if (selected.placementKey != activePlacementKey)
        {
            place (selected.start);
            activePlacementKey = selected.placementKey;
            target = selected;
            processor.sourceSyncing.store (! isLive);
            processor.streamCaptureEnabled.store ((hasResult || isLive) && ! deactivated);
            processor.rememberLocalClip();
            publish();
        }

        if (isLive && processor.statusMessage == waiting)
        {
            processor.statusMessage = {};
            publish();
        }

        publishProcessedAudio (selected, false);
        notifyArchiveChanges (selected, true);
        revealSelectedClip();
        return;
    }

    if (auto* holder = dynamic_cast<AraClipSynchronizer*> (holderOf (selected.region)); holder != nullptr && holder != this)
        holder->flushChanges();

    // A job running on the owner keeps its clip loaded.
    if (processor.processing.load() && ! observesLiveOwner()
        && ! (activeKey.isEmpty() && controller->savedClip (selected.region) != nullptr && processor.uploadThread == nullptr))
        return;

    if (processor.workspace.replacement().isObject())
        return;

    // The owner only showed the worker's job; the worker keeps it.
    if (observesLiveOwner())
    {
        flushChanges();
        processor.savedJobTimer.reset();
        processor.savedCloudJobPending.store (false);
        processor.processing.store (false);
        processor.cloudJobPhase.store (cloudJobPhase::idle);

        {
            const std::scoped_lock lock (processor.cloudJobLock);
            auto& job = processor.savedCloudJob;
            job.handle = {};
            job.settings = juce::var();
            job.clipId = {};
            job.account = {};
        }

        pendingState.reset();
    }

    if (selected.region == nullptr)
    {
        if (processor.recordBufferLen.load() > 0)
        {
            const std::scoped_lock lock (processor.processorMutex);
            saveActiveClip();
            processor.rememberLocalClip();
            processor.beginWorkspaceSource (false, false);
            takeOriginal ({});
            processor.clearSample();
            processor.processedAvailable = false;
            processor.startPos.reset();
            processor.endPos.reset();
            activeKey = activePlacementKey = activeClipId = {};
            activeRegion = nullptr;
        }

        setStatus (status);
        return;
    }

    if (! isLive)
    {
        setStatus (waiting);
        return;
    }

    const auto now = clock()();

    if (now < nextOriginalReadAt)
        return;

    juce::AudioBuffer<float> original;

    if (! readOriginal (selected, original, 0.0))
    {
        nextOriginalReadAt = now + 1000.0;
        processor.statusMessage = waiting;
        return;
    }

    saveActiveClip();

    std::vector<ara::PlaybackRegion*> released;

    for (auto entry = controller->regionOwners.begin(); entry != controller->regionOwners.end();)
    {
        if (entry->second == this)
        {
            released.push_back (entry->first);
            entry = controller->regionOwners.erase (entry);
        }
        else
        {
            ++entry;
        }
    }

    auto clip = controller->savedClip (selected.region);
    const auto oldRestoringOwner = restoringOwner;
    restoringOwner = heldByAnother (selected.region);
    auto restored = false, fresh = false;

    if (clip != nullptr)
    {
        auto failure = RestoreFailure::none;

        if (restoreClip (clip, selected, original, &failure))
        {
            restored = true;

            if (restoringOwner)
                pendingState = clip->savedParams;

            takeOriginal (std::move (original));
        }
        else if (failure == RestoreFailure::passing)
        {
            // A failed read or write may pass: the region's work stays, as does the loaded
            // clip, and the restore is tried again.
            for (auto* region : released)
                controller->regionOwners.emplace (region, this);

            restoringOwner = oldRestoringOwner;
            nextOriginalReadAt = now + 1000.0;
            setStatus (waiting);
            return;
        }
        else
        {
            controller->publishResult (selected.region, nullptr);
            controller->forgetClip (selected.region, clip);
            clip = nullptr;
        }
    }

    if (! restored)
    {
        if (processor.processing.load())
        {
            restoringOwner = oldRestoringOwner;
            return;
        }

        const std::scoped_lock lock (processor.processorMutex);
        processor.rememberLocalClip();
        processor.beginWorkspaceSource (false, false);
        takeOriginal (std::move (original));
        processor.clearSample();
        processor.doDrawPreProcessVisualizer();
        fresh = true;
    }

    {
        const std::scoped_lock lock (processor.processorMutex);
        processor.araClipDuration = (double) processor.recordBufferLen.load() / rate;
        processor.statusMessage = {};
        place (selected.start);
    }

    adoptTarget (selected);
    processor.araSourceStart = target.sourceStart;

    if (controller->activeSynchronizer == this)
        controller->rememberedToken = controller->timelineToken (selected.region);

    processor.sourceSyncing.store (false);
    processor.streamCaptureEnabled.store (true);

    if (fresh)
        processor.userRecordingFilePath.set (processor.doDumpBuffer (false));

    processor.rememberLocalClip();
    activeClip.reset();

    if (synchronizeOwner (selected))
    {
        publish();
    }
    else
    {
        publishProcessedAudio (selected, false);
        notifyArchiveChanges (selected, ! restored);
        publish();
    }

    revealSelectedClip();
    restoringOwner = oldRestoringOwner;
}

void AraClipSynchronizer::adoptTarget (const Target& loaded)
{
    target = loaded;
    activeKey = loaded.key;
    activePlacementKey = loaded.placementKey;
    activeRegion = loaded.region;
    activeClipId = processor.workspace.getClipId();
}

//==============================================================================
bool AraClipSynchronizer::activeTargetExists() const
{
    if (controller == nullptr || document == nullptr || activeRegion == nullptr)
        return false;

    if (processor.workspace.getClipId() != activeClipId)
        return false;

    return document->contains (activeRegion);
}

void AraClipSynchronizer::releaseOwnership()
{
    if (controller == nullptr)
        return;

    for (auto entry = controller->regionOwners.begin(); entry != controller->regionOwners.end();)
        entry = entry->second == this ? controller->regionOwners.erase (entry) : std::next (entry);

    if (controller->activeSynchronizer == this)
        controller->activeSynchronizer = nullptr;
}

bool AraClipSynchronizer::holdsProcessedAudio() const
{
    return processor.processedAvailable.load() && processor.processedBuffer.getNumChannels() > 0
           && processor.processedBuffer.getNumSamples() > 0;
}

void AraClipSynchronizer::saveActiveClip()
{
    if (restoring)
        return;

    if (heldByAnother (activeRegion))
        return;

    if (! activeTargetExists() || processor.recordBufferLen.load() <= 0)
        return;

    if (YourDocumentController::playsStretched (*activeRegion))
        return;

    const auto rate = processor.getSampleRate();
    const auto presentKey = makeKey (controller->sourceRevision (&activeRegion->source()), controller->regionRevision (activeRegion),
                                     target.sourceStart, target.duration, rate);

    if (presentKey != activeKey)
        return;

    if (processor.isWorker())
        publishProcessedAudio (target, true);

    const auto wasProcessing = processor.processing.load();
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (wasProcessing && ! processor.processing.load())
        processor.getStateInformation (state);

    auto clip = activeClip != nullptr ? activeClip : controller->savedClip (activeRegion);
    const auto processingNow = processor.processing.load();
    const auto includeProcessed = ! processingNow && processor.processedAvailable.load();
    const auto captured = processor.recordBufferLen.load();
    const auto tolerance = 2.0 / rate;
    const auto keepFits = wasProcessing && clip != nullptr && std::abs (clip->sourceStart - target.sourceStart) <= tolerance
                          && std::abs (lengthInSeconds (clip->original, clip->rate) - (double) captured / rate) <= tolerance;

    auto makeNew = [&]
    {
        if (clip == nullptr || (activeKey != publishedKey && ! keepFits))
            return true;
        if (processingNow)
            return false;
        if (includeProcessed == (clip->processed.getNumSamples() == 0))
            return true;
        if (! includeProcessed)
            return false;
        return ! (publishedRevision == processor.processedGeneration.load()
                  && publishedBuffer == processor.processedBuffer.getReadPointer (0));
    }();

    if (makeNew)
    {
        const std::scoped_lock lock (processor.processorMutex);
        auto made = std::make_shared<AraArchivedClip>();
        made->original = copyTake (processor.recordBuffer, captured);

        if (includeProcessed)
            made->processed.makeCopyOf (processor.processedBuffer);

        made->rate = rate;
        made->sourceStart = target.sourceStart;
        made->regionStart = activeRegion->startInModificationTime();
        made->regionDuration = activeRegion->durationInPlaybackTime();
        clip = std::move (made);
    }

    const auto& source = activeRegion->source();
    clip->savedParams = state;
    clip->clipId = activeClipId;
    clip->materialised = false;
    clip->processedPath = processor.processedRecordingFilePath.get();
    clip->blend.store (processor.effectiveBlend());
    clip->sourceSamples = source.getSampleCount();
    clip->sourceRate = source.getSampleRate();
    clip->sourceChannels = source.getChannelCount();
    controller->rememberClip (activeRegion, clip);
}

bool AraClipSynchronizer::readOriginal (const Target& target_, juce::AudioBuffer<float>& out, double sampleRate)
{
    if (controller == nullptr || target_.source == nullptr)
        return false;

    if (sampleRate == 0.0)
        sampleRate = processor.getSampleRate();

    auto& source = *target_.source;
    const auto sourceRate = source.getSampleRate();

    // Values of archived clips come from the host's document: nothing undefined is rounded.
    if (! std::isfinite (target_.sourceStart) || ! std::isfinite (target_.duration) || ! positiveRate (sampleRate)
        || ! positiveRate (sourceRate))
        return false;

    const auto first = nearest (target_.sourceStart * sourceRate);
    const auto sourceFrames = nearest (sourceRate * target_.duration);
    const auto outputFrames = nearest (target_.duration * sampleRate);

    if (outputFrames < 1 || sourceFrames < 1 || first < 0 || first + sourceFrames > source.getSampleCount()
        || sourceFrames > std::numeric_limits<int>::max() || outputFrames > std::numeric_limits<int>::max())
        return false;

    auto* access = controller->host().audioAccess;

    if (access == nullptr)
        return false;

    auto* reader = access->createAudioReader (source);

    if (reader == nullptr)
        return false;

    const auto channels = std::max (1, source.getChannelCount());
    const auto kept = std::min (channels, 2);
    juce::AudioBuffer<float> read (kept, (int) sourceFrames);
    constexpr std::int64_t chunkFrames = 65536;
    juce::AudioBuffer<float> chunk (channels, (int) std::min (chunkFrames, sourceFrames));

    for (std::int64_t done = 0; done < sourceFrames; done += chunkFrames)
    {
        const auto count = std::min (chunkFrames, sourceFrames - done);

        if (! access->readAudioSamples (reader, first + done, count, chunk.getArrayOfWritePointers()))
        {
            access->destroyAudioReader (reader);
            return false;
        }

        for (int channel = 0; channel < kept; ++channel)
            read.copyFrom (channel, (int) done, chunk, channel, 0, (int) count);
    }

    for (int channel = 0; channel < kept; ++channel)
    {
        auto* samples = read.getWritePointer (channel);

        for (int i = 0; i < read.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    auto converted = true;

    if (sourceRate == sampleRate && sourceFrames == outputFrames)
    {
        out = std::move (read);
    }
    else
    {
        out.setSize (kept, (int) outputFrames);

        for (int channel = 0; channel < kept && converted; ++channel)
            converted = resampleChannel (read.getReadPointer (channel), (int) sourceFrames, sourceRate, sampleRate,
                                         out.getWritePointer (channel), (int) outputFrames);
    }

    access->destroyAudioReader (reader);
    return converted;
}

bool AraClipSynchronizer::restoreClip (std::shared_ptr<AraArchivedClip>& clip, const Target& target_,
                                       const juce::AudioBuffer<float>& original, RestoreFailure* failure)
{
    auto fail = [failure] (RestoreFailure why)
    {
        if (failure != nullptr)
            *failure = why;

        return false;
    };

    if (clip == nullptr)
        return fail (RestoreFailure::unusable);

    auto state = decodeState (clip->savedParams);

    if (! state.has_value())
        return fail (RestoreFailure::unusable);

    const auto jobNamed = state->getProperty ("cloudJobId").toString().isNotEmpty()
                          || state->getProperty ("cloudJobKey").toString().isNotEmpty();
    const auto ownJob = jobNamed && processorState::jsonProperty (*state, "cloudJobSettings", "null").isObject()
                        && state->getProperty ("cloudJobClipId").toString() == clip->clipId;

    // The clip's audio must still be the host's. A read that fails proves nothing either way.
    auto proves = [this, &target_] (const juce::AudioBuffer<float>& expected, double start, double rate)
    {
        if (! positiveRate (rate))
            return RestoreFailure::unusable;

        auto probe = target_;
        probe.sourceStart = start;
        probe.duration = lengthInSeconds (expected, rate);

        // A range the source cannot hold never reads.
        if (probe.source == nullptr || ! std::isfinite (start) || start < 0.0
            || nearest (start * probe.source->getSampleRate()) + nearest (probe.source->getSampleRate() * probe.duration)
                   > probe.source->getSampleCount())
            return RestoreFailure::unusable;

        juce::AudioBuffer<float> host;

        if (! readOriginal (probe, host, rate))
            return RestoreFailure::passing;

        if (host.getNumChannels() != expected.getNumChannels() || host.getNumSamples() != expected.getNumSamples())
            return RestoreFailure::audioChanged;

        for (int channel = 0; channel < host.getNumChannels(); ++channel)
            for (int i = 0; i < host.getNumSamples(); ++i)
                if (! (std::abs (host.getSample (channel, i) - expected.getSample (channel, i)) <= 0.000030517578125f))
                    return RestoreFailure::audioChanged;

        return RestoreFailure::none;
    };

    if (const auto why = proves (clip->original, clip->sourceStart, clip->rate); why != RestoreFailure::none)
        return fail (why);

    if (clip->retained != nullptr)
        if (const auto why = proves (clip->retained->original, clip->retained->start, clip->retained->rate); why != RestoreFailure::none)
            return fail (why);

    const auto ownerRate = processor.getSampleRate();
    const auto matches = clip->rate == ownerRate && clip->original.getNumSamples() == original.getNumSamples()
                         && std::abs (clip->sourceStart - target_.sourceStart) <= 0.5 / ownerRate;

    if (! ownJob && ! matches)
    {
        auto render = clip->retained;

        if (render == nullptr)
        {
            render = std::make_shared<AraRetainedRender>();
            render->original.makeCopyOf (clip->original);
            render->processed.makeCopyOf (clip->processed);
            render->rate = clip->rate;
            render->start = clip->sourceStart;
        }

        auto fitted = std::make_shared<AraArchivedClip>();
        fitted->original.makeCopyOf (original);
        fitted->rate = ownerRate;
        fitted->sourceStart = target_.sourceStart;
        fitted->regionStart = target_.regionStart;
        fitted->regionDuration = target_.regionDuration;
        fitted->sourceRate = clip->sourceRate;
        fitted->sourceSamples = clip->sourceSamples;
        fitted->sourceChannels = clip->sourceChannels;
        fitted->clipId = clip->clipId;
        fitted->modification = clip->modification;
        fitted->savedParams = clip->savedParams;
        fitted->blend.store (clip->blend.load());
        fitted->playbackStart = target_.region != nullptr ? target_.region->startInPlaybackTime() : 0.0;
        fitted->sequenceOrder = target_.region != nullptr ? YourDocumentController::sequenceOrderOf (*target_.region) : -1;
        fitted->retained = render;

        if (render->processed.getNumSamples() > 0)
        {
            const auto resampled = previewResample (render->processed, render->rate, ownerRate);
            const auto length = original.getNumSamples();
            const auto lastOriginal = original.getNumChannels() - 1;
            fitted->processed.setSize (resampled.getNumChannels(), length);

            for (int channel = 0; channel < resampled.getNumChannels(); ++channel)
            {
                if (original.hasBeenCleared() || lastOriginal < 0)
                    fitted->processed.clear (channel, 0, length);
                else
                    fitted->processed.copyFrom (channel, 0, original, std::min (channel, lastOriginal), 0, length);
            }

            const auto offset = nearest ((render->start - target_.sourceStart) * ownerRate);
            const auto from = std::max<std::int64_t> (offset, 0);
            const auto to = std::min<std::int64_t> (length, resampled.getNumSamples() + offset);

            for (int channel = 0; channel < resampled.getNumChannels(); ++channel)
                for (auto i = from; i < to; ++i)
                    fitted->processed.setSample (channel, (int) i, resampled.getSample (channel, (int) (i - offset)));
        }

        clip = std::move (fitted);
        state = decodeState (clip->savedParams);

        if (! state.has_value())
            return fail (RestoreFailure::unusable);
    }

    auto fileExists = [] (const juce::String& path) { return path.isNotEmpty() && juce::File (path).existsAsFile(); };
    const auto filesPresent = fileExists (state->getProperty ("userRecordingFilePath").toString())
                              && (clip->processed.getNumSamples() == 0
                                  || fileExists (state->getProperty ("processedRecordingFilePath").toString()));

    if (! (clip->materialised && filesPresent))
    {
        if (! araMaterialiseClip (*clip, {}))
            return fail (RestoreFailure::passing);

        state = decodeState (clip->savedParams);

        if (! state.has_value())
            return fail (RestoreFailure::unusable);
    }

    // What the clip does not carry stays as the processor has it.
    const auto current = processor.parameters.copyState();

    for (auto child : *state)
    {
        const auto id = child.getProperty ("id").toString();

        if (! child.hasType ("PARAM") || id.isEmpty() || id == "transpose" || id == "timing" || id == "blend")
            continue;

        const auto present = current.getChildWithProperty ("id", id);

        if (present.isValid())
            child.setProperty ("value", present.getProperty ("value"), nullptr);
    }

    state->setProperty ("standalonePlaybackVolume", processor.standalonePlaybackVolume.load(), nullptr);
    state->setProperty ("libraryPreviewThroughDaw", processor.libraryPreviewThroughDaw, nullptr);

    juce::var view;

    if (regionChosen || (hasOpenEditor() && ! followWithoutEditor))
        view = processor.workspace.getPresentation()["view"];

    const auto blob = processorState::encode (*state);
    const auto wasRestoring = restoring;
    restoring = true;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    if (view.isString() && view.toString().isNotEmpty())
    {
        auto presentation = copyThroughJson (processor.workspace.getPresentation());

        if (! presentation.isObject())
            presentation = juce::var (new juce::DynamicObject());

        presentation.getDynamicObject()->setProperty ("clipId", processor.workspace.getClipId());
        presentation.getDynamicObject()->setProperty ("view", view);
        processor.workspace.setPresentation (presentation);
    }

    const auto tolerance = 2.0 / ownerRate;
    const auto coverStart = clip->retained != nullptr ? clip->retained->start : clip->sourceStart;
    const auto coverLength = clip->retained != nullptr ? lengthInSeconds (clip->retained->processed, clip->retained->rate)
                                                       : lengthInSeconds (clip->processed, clip->rate);
    processor.resultRangeComplete.store (clip->processed.getNumSamples() == 0
                                         || (coverStart - tolerance <= target_.sourceStart
                                             && target_.sourceStart + target_.duration <= coverStart + coverLength + tolerance));

    if (! restoringOwner && controller != nullptr)
    {
        controller->rememberClip (target_.region, clip);
        controller->publishResult (target_.region, clip->processed.getNumSamples() > 0 ? clip : nullptr);
    }

    restoring = wasRestoring;
    return true;
}

//==============================================================================
void AraClipSynchronizer::publishProcessedAudio (const Target& target_, bool force)
{
    if (target_.region == nullptr || controller == nullptr || processor.processing.load())
        return;

    const std::scoped_lock lock (processor.processorMutex);
    const auto hasProcessed = holdsProcessedAudio();
    const auto results = controller->publishedResults();
    std::shared_ptr<AraArchivedClip> published;

    {
        const juce::ScopedReadLock read (controller->resultsLock);

        if (auto found = results->find (target_.region); found != results->end())
            published = found->second;
    }

    if (! hasProcessed)
    {
        if (published != nullptr && published == activeClip)
            controller->publishResult (target_.region, nullptr);

        activeClip.reset();
        return;
    }

    const auto* buffer = processor.processedBuffer.getReadPointer (0);
    const auto length = processor.processedBuffer.getNumSamples();
    const auto revision = processor.processedGeneration.load();
    const auto path = processor.processedRecordingFilePath.get();
    const auto blend = processor.effectiveBlend();
    const auto stamp = processor.clipBlendSnapCount.load();

    if (activeClip != nullptr && publishedKey == target_.key && publishedBuffer == buffer && publishedLength == length
        && publishedRevision == revision && publishedPath == path)
    {
        if (blend != publishedBlend)
        {
            activeClip->blend.store (blend);
            publishedBlend = blend;
        }

        if (stamp != publishedStamp)
        {
            publishedStamp = stamp;
            activeClip->snapBlend.store (true);
        }

        return;
    }

    if (! force && ! processor.streamCaptureEnabled.load())
        return;

    const auto clipId = processor.workspace.getClipId();

    auto remember = [&]
    {
        publishedKey = target_.key;
        publishedBuffer = buffer;
        publishedLength = length;
        publishedRevision = revision;
        publishedPath = path;
        publishedBlend = blend;
        publishedStamp = stamp;
    };

    if (published != nullptr && path.isNotEmpty() && published->clipId == clipId && published->processedPath == path
        && published->rate == processor.getSampleRate() && published->processed.getNumSamples() == length
        && (activeClip == nullptr || publishedRevision == revision))
    {
        activeClip = published;
        remember();
        published->blend.store (blend);
        published->snapBlend.store (true);
        return;
    }

    auto made = std::make_shared<AraArchivedClip>();
    made->clipId = clipId;
    made->processedPath = path;
    made->processed.makeCopyOf (processor.processedBuffer);
    made->original = copyTake (processor.recordBuffer, processor.recordBufferLen.load());
    made->rate = processor.getSampleRate();
    made->sourceStart = target_.sourceStart;
    made->regionStart = target_.region->startInModificationTime();
    made->regionDuration = target_.region->durationInPlaybackTime();
    made->blend.store (blend);
    remember();
    activeClip = made;
    controller->publishResult (target_.region, std::move (made));
}

void AraClipSynchronizer::notifyArchiveChanges (const Target& target_, bool announce)
{
    auto* signature = new juce::DynamicObject();
    signature->setProperty ("clip", processor.currentLocalClip());
    signature->setProperty ("presentation", copyThroughJson (processor.workspace.getPresentation()));
    signature->setProperty ("processing", processor.processing.load());
    signature->setProperty ("stage", processor.cloudJobPhase.load());
    signature->setProperty ("jobs", processor.workspace.snapshot()["jobs"]);
    signature->setProperty ("audioRevision", (juce::int64) processor.processedGeneration.load());
    signature->setProperty ("processed", processor.processedAvailable.load());

    {
        const std::scoped_lock lock (processor.cloudJobLock);
        signature->setProperty ("job", processor.savedCloudJob.handle.jobId);
        signature->setProperty ("key", processor.savedCloudJob.handle.requestId);
        signature->setProperty ("cancel", processor.cloudJobCancelPending.load());
    }

    const auto text = juce::JSON::toString (juce::var (signature), true);

    if (text == archiveSignature)
        return;

    archiveSignature = text;

    if (! announce || controller == nullptr)
        return;

    saveActiveClip();

    if (target_.region != nullptr)
        controller->notifyContentChanged (*target_.region);

    auto* active = dynamic_cast<AraClipSynchronizer*> (controller->activeSynchronizer);

    if (! processor.isWorker() || active == nullptr || active == this)
        return;

    auto& main = active->processor;

    const auto workerSnapshot = processor.workspace.snapshot();

    if (const auto* jobs = workerSnapshot["jobs"].getArray())
        for (const auto& job : *jobs)
            main.workspace.remember (job);

    const auto result = processor.workspace.localResult (workerSnapshot["resultJobId"].toString());

    if (result.isObject())
        main.workspace.rememberSharedLocalResult (result);

    if (main.workspace.getClipId() != processor.workspace.getClipId())
    {
        juce::var clip;

        {
            // The worker's job thread places its result (and so the clip's buffers) under this lock.
            const std::scoped_lock hold (processor.processorMutex);
            clip = processor.currentLocalClip();
        }

        main.workspace.rememberLocalClip (clip);
    }

    if (! processor.processing.load() && processor.cloudJobPhase.load() == 0 && ! jobEndReported)
    {
        jobEndReported = true;

        if (auto* mainEditor = active->editor())
            mainEditor->refreshAccount();
    }

    active->publish();
}

bool AraClipSynchronizer::revealSelectedClip()
{
    auto* view = editor();

    if (! revealPending || view == nullptr || ! activeTargetExists())
        return false;

    revealPending = false;

    if (processor.workspace.getPresentation()["view"].toString() == "history")
        return false;

    if (! view->hasWorkspaceHost())
        return false;

    view->openClipSetup (! view->workspacePageShowing());
    return true;
}
} // namespace teqo
