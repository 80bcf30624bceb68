// Take storage: a clip and a processor kept in step in both directions, and a clip's audio
// written to files of its own.

#include "processor/timeline/CapturedClipTimeline.h"

#include "ara/AraArchivedClip.h"
#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace
{
namespace json = teqo::workspaceJson;

// Sets the processor's timeline guard while the timeline moves state in or out of it, so that
// neither the state writer nor saveActive stores a half-moved clip.
class ScopedTimelineTransfer
{
public:
    explicit ScopedTimelineTransfer (AudioPluginAudioProcessor& processorToFlag)
        : processor (processorToFlag), previous (processorToFlag.timelineTransfer)
    {
        processor.timelineTransfer = true;
    }

    ~ScopedTimelineTransfer() { processor.timelineTransfer = previous; }

    ScopedTimelineTransfer (const ScopedTimelineTransfer&) = delete;
    ScopedTimelineTransfer& operator= (const ScopedTimelineTransfer&) = delete;

private:
    AudioPluginAudioProcessor& processor;
    const bool previous;
};

bool holdsResult (const AudioPluginAudioProcessor& processor)
{
    return processor.processedAvailable.load() && processor.processedBuffer.getNumSamples() > 0;
}

// The blend a clip plays: the processor's blend with a result that is not switched off, else 0.
float blendOf (const AudioPluginAudioProcessor& processor)
{
    return holdsResult (processor) && ! processor.blendSilent.load() ? processor.standaloneClipBlend.load() : 0.0f;
}

double usableRate (double rate)
{
    return teqo::isUsableSampleRate (rate) ? rate : 44100.0;
}

void writePosition (juce::ValueTree& state, const char* type, double seconds, double rate)
{
    auto position = state.getChildWithName (type);

    if (! position.isValid())
    {
        position = juce::ValueTree (type);
        state.appendChild (position, nullptr);
    }

    position.setProperty ("bpm", position.getProperty ("bpm", 120.0), nullptr);
    position.setProperty ("timeInSeconds", seconds, nullptr);
    position.setProperty ("timeInSamples", (juce::int64) CapturedClipTimeline::samplesOf (seconds, rate), nullptr);
}
} // namespace

//==============================================================================
juce::AudioBuffer<float> CapturedClipTimeline::slice (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    const auto n = juce::jmin (buffer.getNumSamples() - start, count);

    if (n < 1 || start < 0)
        return {};

    juce::AudioBuffer<float> cut (buffer.getNumChannels(), n);

    if (buffer.hasBeenCleared())
    {
        cut.clear();
        return cut;
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        cut.copyFrom (channel, 0, buffer, channel, start, n);

    return cut;
}

bool CapturedClipTimeline::resample (juce::AudioBuffer<float>& buffer, double from, double to)
{
    if (from == to || ! teqo::isUsableSampleRate (from) || ! teqo::isUsableSampleRate (to) || buffer.getNumSamples() == 0)
        return true;

    const auto length = teqo::resampledLengthRoundedUp (buffer.getNumSamples(), from, to);
    auto converted = teqo::resampleBuffer (buffer, from, to, length);

    if (converted.getNumSamples() != length)
        return false;

    buffer = std::move (converted);
    return true;
}

//==============================================================================
void CapturedClipTimeline::saveState (AudioPluginAudioProcessor& processor, Clip& clip)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const ScopedTimelineTransfer transfer (processor);
        processor.getStateInformation (clip.state);
    }

    const std::scoped_lock hold (owner.processorMutex);
    clip.recordingPath = processor.userRecordingFilePath.get();
    clip.resultName = processor.workspace.resultDisplayName (processor.voice.get());
    clip.tuning = { processor.sourceTuning.standaloneClipTuning, processor.sourceTuning.standaloneClipTuningKey,
                    processor.sourceTuning.standaloneClipTuningScale };
    clip.sourceStart = processor.standaloneClipSourceStart;
    clip.processedOffset = processor.standaloneResultSourceStart;
    clip.trimmed = processor.standaloneClipViewDuration >= 0.0;
}

void CapturedClipTimeline::copyAudio (AudioPluginAudioProcessor& processor, Clip& clip)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const std::scoped_lock ownerHold (owner.processorMutex);
    const std::scoped_lock processorHold (processor.processorMutex);
    // An armed take never swaps its storage in while the take is read here.
    const teqo::AudioThreadGate::Reading reading (processor.clipAudioGate);

    const auto n = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) processor.recordBuffer.getNumSamples(), processor.recordBufferLen.load());
    const auto timelineRate = usableRate (owner.clipPositionSampleRate);
    const auto rate = usableRate (processor.clipPositionSampleRate);
    const auto result = holdsResult (processor);
    const auto blend = blendOf (processor);

    const auto changed = clip.rate != timelineRate
                      || (n > 0 ? teqo::resampledLengthRoundedUp (n, rate, timelineRate) : 0) != clip.source.read().getNumSamples()
                      || processor.processedGeneration.load() != clip.resultRevision
                      || processor.userRecordingFilePath.get() != clip.recordingPath
                      || result != (clip.processed.read().getNumSamples() > 0);

    if (changed)
    {
        clip.tunedSource.reset();
        clip.tunedWith.reset();
        clip.tuningFailed = false;
        ++clip.sourceRevision;
        clip.audioRevision = nextAudioRevision();

        auto source = slice (processor.recordBuffer, 0, n);
        juce::AudioBuffer<float> processed;

        if (result)
            processed.makeCopyOf (processor.processedBuffer);

        // A buffer that cannot be converted stays at its rate rather than being lost.
        resample (source, rate, timelineRate);
        resample (processed, rate, timelineRate);

        clip.source = std::move (source);
        clip.processed = std::move (processed);
        clip.rate = timelineRate;

        if (n > 0 && clip.duration <= 0.0)
            clip.duration = n / rate;

        clip.resultRevision = processor.processedGeneration.load();
        clip.gain.reset ((int) std::floor (timelineRate * 0.02));
        clip.gain.setCurrentAndTargetValue (blend);
    }

    const auto& position = processor.startPos.get();
    const auto positionSeconds = position.hasValue() ? position->getTimeInSeconds() : juce::Optional<double>();
    const auto positionSamples = position.hasValue() ? position->getTimeInSamples() : juce::Optional<std::int64_t>();
    const auto finiteSeconds = positionSeconds.hasValue() && std::isfinite (*positionSeconds);

    clip.placed = positionSamples.hasValue() || finiteSeconds;
    clip.recordingPath = processor.userRecordingFilePath.get();
    clip.tuning = { processor.sourceTuning.standaloneClipTuning, processor.sourceTuning.standaloneClipTuningKey,
                    processor.sourceTuning.standaloneClipTuningScale };
    clip.sourceStart = processor.standaloneClipSourceStart;
    clip.processedOffset = processor.standaloneResultSourceStart;
    clip.trimmed = processor.standaloneClipViewDuration >= 0.0;
    clip.start = ! position.hasValue() ? 0.0 : finiteSeconds ? *positionSeconds : positionSamples.hasValue() ? (double) *positionSamples / rate : 0.0;
    clip.blend = blend;
    clip.imported = processor.workspaceImportedAudio.load();

    const auto processedSamples = clip.processed.read().getNumSamples();

    if (! owner.isStandaloneMainProcessor() || (n == 0 && processedSamples == 0))
        return;

    // The placement is made consistent with the audio the clip holds.
    const auto length = (double) clip.source.read().getNumSamples() / clip.rate;
    clip.processedOffset = clip.processedOffset < 0.0 ? 0.0 : juce::jmin (clip.processedOffset, length > 0.0 ? length : clip.sourceStart);
    const auto end = juce::jmax (length, processedSamples > 0 ? clip.processedOffset + processedSamples / clip.rate : 0.0);
    clip.sourceStart = clip.sourceStart < 0.0 ? 0.0 : juce::jmin (clip.sourceStart, end);
    clip.duration = end - clip.sourceStart;

    if (clip.trimmed)
        clip.duration = juce::jmin (clip.duration, processor.standaloneClipViewDuration);

    // A take never reaches past the start of the next visible clip.
    for (const auto& other : allClips)
        if (other.get() != &clip && ! other->hidden && other->placed && other->start > clip.start)
            clip.duration = juce::jmin (clip.duration, other->start - clip.start);
}

//==============================================================================
void CapturedClipTimeline::load (Clip& clip)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (clip.worker != nullptr)
        saveState (*clip.worker, clip);

    // What belongs to the program, not to a take, survives the switch.
    const auto keptWorkspace = owner.workspace.savedState();
    const auto keptView = owner.workspace.getPresentation()["view"].clone();
    const auto keptTimelineView = owner.savedAraTimelineView();
    const auto keptVolume = owner.standalonePlaybackVolume.load();
    const auto keptLibraryPreview = owner.libraryPreviewThroughDaw;
    const auto keptRecordOver = owner.recordOverExistingClips.load();
    const auto standaloneMain = owner.isStandaloneMainProcessor();
    const auto keptPlaying = owner.standaloneClipPlaying.load();
    const auto keptPlayhead = owner.standaloneTimelinePosition.load();

    // The take is loaded without reading its files: its audio comes from the clip.
    juce::String recordingPath, processedPath;
    auto blob = clip.state;

    if (auto state = teqo::processorState::decode (clip.state.getData(), (int) clip.state.getSize()))
    {
        recordingPath = state->getProperty ("userRecordingFilePath").toString();
        processedPath = state->getProperty ("processedRecordingFilePath").toString();
        state->setProperty ("userRecordingFilePath", juce::String(), nullptr);
        state->setProperty ("processedRecordingFilePath", juce::String(), nullptr);
        blob = teqo::processorState::encode (*state);
    }

    {
        const std::scoped_lock hold (owner.processorMutex);
        const ScopedTimelineTransfer transfer (owner);
        owner.setStateInformation (blob.getData(), (int) blob.getSize());

        juce::AudioBuffer<float> source;
        source.makeCopyOf (clip.source.read());
        juce::AudioBuffer<float> processed;
        processed.makeCopyOf (clip.processed.read());
        const auto hasProcessed = processed.getNumSamples() > 0;

        {
            const teqo::AudioThreadGate::Replacement replacing (owner.clipAudioGate);
            std::swap (owner.recordBuffer, source);
            owner.recordBufferStorage.free();
            owner.recordBufferLen.store (owner.recordBuffer.getNumSamples());
            std::swap (owner.processedBuffer, processed);
            owner.processedGeneration.fetch_add (1);
            owner.processedAvailable.store (hasProcessed);
            owner.processedPlaced = hasProcessed;
        }

        owner.standaloneClipSourceStart = clip.sourceStart;
        owner.standaloneClipViewDuration = clip.trimmed ? clip.duration : -1.0;
        owner.standaloneResultSourceStart = clip.processedOffset;
        owner.standaloneClipDuration = clip.duration;
        owner.userRecordingFilePath = recordingPath;
        owner.processedRecordingFilePath = processedPath;
        active = &clip;
        // The clip now holds what the owner holds: nothing to copy on the next save.
        clip.resultRevision = owner.processedGeneration.load();
    }

    if (std::isfinite (keptVolume))
        owner.standalonePlaybackVolume.store (juce::jlimit (0.0f, 1.0f, keptVolume));

    owner.libraryPreviewThroughDaw = keptLibraryPreview;
    owner.recordOverExistingClips.exchange (keptRecordOver);
    owner.saveAraTimelineView (keptTimelineView);

    // Job records and local results survive switching clips.
    if (const auto* jobs = keptWorkspace["jobs"].getArray())
        for (const auto& job : *jobs)
            owner.workspace.remember (job);

    if (const auto* results = keptWorkspace["localResults"].getArray())
        for (const auto& result : *results)
            owner.workspace.rememberSharedLocalResult (result);

    auto presentation = owner.workspace.getPresentation().clone();

    if (! json::isObject (presentation))
        presentation = juce::var (new juce::DynamicObject());

    presentation.getDynamicObject()->setProperty ("clipId", clip.id);
    presentation.getDynamicObject()->setProperty ("view", keptView);
    owner.workspace.setPresentation (presentation);

    if (auto* worker = clip.worker.get())
    {
        // The worker runs the clip's job: the owner only shows it.
        owner.savedJobTimer.reset();
        owner.savedCloudJobPending.store (false);
        owner.processing.store (worker->processing.load());
        owner.cloudJobPhase.store (worker->cloudJobPhase.load());
    }

    owner.clipBlendResetPending.store (true);

    if (standaloneMain)
    {
        owner.standaloneTimelinePosition.store (keptPlayhead);
        owner.standaloneClipPlaying.store (keptPlaying);
    }

    updateTuning();
    publish();
}

//==============================================================================
bool CapturedClipTimeline::materialise (Clip& clip)
{
    JUCE_ASSERT_MESSAGE_THREAD

    teqo::AraArchivedClip archived;

    {
        const std::scoped_lock hold (owner.processorMutex);
        archived.clipId = clip.id;
        archived.savedParams = clip.state;
        archived.original.makeCopyOf (clip.source.read());
        archived.processed.makeCopyOf (clip.processed.read());
        archived.rate = clip.rate;
        archived.blend.store (clip.blend);
    }

    if (! teqo::araMaterialiseClip (archived, clipFolder))
        return false;

    auto decoded = teqo::processorState::decode (archived.savedParams.getData(), (int) archived.savedParams.getSize());

    if (! decoded.has_value())
    {
        teqo::araDiscardClipFiles (archived.savedParams, clipFolder);
        return false;
    }

    auto state = *decoded;
    state.setProperty ("clipPositionSampleRate", clip.rate, nullptr);
    state.setProperty ("standaloneClipSourceStart", clip.sourceStart, nullptr);
    state.setProperty ("standaloneClipViewDuration", clip.trimmed ? clip.duration : -1.0, nullptr);
    state.setProperty ("standaloneResultSourceStart", clip.processedOffset, nullptr);
    state.setProperty ("processedFileRecovery", "null", nullptr);

    if (owner.isStandaloneMainProcessor() && clip.processed.read().getNumSamples() > 0)
    {
        const auto workspace = teqo::processorState::jsonProperty (state, "workspace", "{}");

        if (auto* settings = workspace["resultSettings"].getDynamicObject())
        {
            settings->setProperty ("sourceRange", json::object ({ { "start", clip.processedOffset },
                                                                   { "duration", clip.processed.read().getNumSamples() / clip.rate } }));
            state.setProperty ("workspace", juce::JSON::toString (workspace, true), nullptr);
        }
    }

    writePosition (state, "startPos", clip.start, clip.rate);
    writePosition (state, "endPos", clip.start + clip.duration, clip.rate);

    clip.recordingPath = state.getProperty ("userRecordingFilePath").toString();
    clip.state = teqo::processorState::encode (state);
    return true;
}

bool CapturedClipTimeline::writeClipFiles (Clip& clip)
{
    clip.unwritten = ! materialise (clip);

    if (clip.unwritten)
        owner.statusMessage = unwrittenMessage;

    return ! clip.unwritten;
}
