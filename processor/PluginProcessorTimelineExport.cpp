// The standalone timeline export: the checks and the frozen plan on the message thread, and
// the clips' render that the export thread runs block by block under a try-lock.

#include "processor/PluginProcessor.h"

#include "processor/timeline/CapturedClipTimeline.h"
#include "processor/timeline/TimelineExportJob.h"

#include <cmath>
#include <mutex>

namespace
{
std::int64_t roundedSamples (double seconds, double rate)
{
    return (std::int64_t) std::llround (seconds * rate);
}

bool processedCoversClip (const CapturedClipTimeline::Clip& clip)
{
    const auto& processed = clip.processed.read();
    return processed.getNumChannels() > 0 && clip.processedOffset <= clip.sourceStart
        && clip.processedOffset + processed.getNumSamples() / clip.rate >= clip.sourceStart + clip.duration && clip.blend >= 1.0f;
}
} // namespace

juce::String AudioPluginAudioProcessor::beginStandaloneTimelineExport (const juce::File& target, const juce::String& clipId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (timelineExportJob != nullptr && ! timelineExportJob->isFinished())
        return "A timeline export is already running.";

    if (! isStandaloneMainProcessor())
        return "Timeline export is available in standalone.";

    retainCapturedClip();
    auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());

    if (recordData.load() || microphoneRequestPending.load() || captureArmed.load())
        return "Stop recording before exporting the timeline.";

    const auto wholeTimeline = clipId.isEmpty();

    if (timeline == nullptr)
        return teqo::exportNothingMessage;

    if (! sourceTuningBypass && ! timeline->tuningReady (wholeTimeline, false))
        return "Wait for tuning to finish before exporting.";

    std::unique_lock hold (processorMutex);
    const auto rate = getSampleRate();

    if (! (std::isfinite (rate) && rate > 0.0))
        return "Choose an audio output before exporting.";

    teqo::TimelineExportPlan plan;
    std::shared_ptr<const teqo::BackingTrackData> backing;
    auto origin = 0.0;
    double duration = 0.0;
    CapturedClipTimeline::Clip* single = nullptr;

    if (! wholeTimeline)
    {
        single = timeline->find (clipId);

        if (single == nullptr || single->hidden)
            return "This clip is no longer available.";

        origin = single->start;
        duration = single->duration;
    }
    else
    {
        backing = standaloneBackingAudio();
        duration = juce::jmax (backing != nullptr ? backing->end() : 0.0, timeline->endTime());
    }

    plan.sampleRate = rate;
    plan.lane = standaloneVocalLane.load();
    plan.singleClip = ! wholeTimeline;

    if (! std::isfinite (duration) || duration > (double) teqo::TimelineExportPlan::maxFrames / rate)
        return teqo::exportTooLongMessage;

    plan.length = roundedSamples (duration, rate);
    plan.clipsEnd = roundedSamples (single != nullptr ? single->duration : timeline->endTime(), rate);

    if (backing != nullptr)
    {
        if (backing->sampleRate != rate)
            return "Wait for the backing track to finish preparing.";

        plan.backing = [backing, gain = backingVolume.load()] (juce::AudioBuffer<float>& block, std::int64_t position)
        {
            backing->add (block, (long long) position, nullptr, gain);
        };
    }

    std::vector<teqo::TimelineExportSource> sources;

    for (const auto& clip : timeline->clips())
    {
        if (clip->hidden || ! clip->placed || ! (clip->duration > 0.0) || (single != nullptr && clip.get() != single))
            continue;

        const auto& source = clip->source.read();

        if ((source.getNumChannels() == 0 || source.getNumSamples() == 0) && ! processedCoversClip (*clip))
            return "A clip's audio is unavailable. Reload it before exporting the timeline.";

        teqo::TimelineExportSource entry;
        entry.clipId = clip->id;
        entry.audioStamp = clip->audioRevision;
        entry.start = roundedSamples (clip->start - origin, rate);
        entry.end = roundedSamples (clip->start - origin + clip->duration, rate);
        entry.sourceOffset = roundedSamples (clip->sourceStart, rate);
        entry.processedOffset = roundedSamples (clip->processedOffset, rate);
        entry.clipsEnd = plan.clipsEnd;
        entry.blend = clip->processed.read().getNumSamples() > 0 ? clip->blend : 0.0f;

        const auto desired = timeline->desiredTuning (*clip);

        if (! sourceTuningBypass && desired.amount > 0.0f && clip->tunedSource != nullptr && clip->tunedWith == desired)
            entry.tuned = clip->tunedSource;

        sources.push_back (std::move (entry));
    }

    if ((sources.empty() && backing == nullptr) || plan.length <= 0)
        return teqo::exportNothingMessage;

    plan.clips = [this, rate, sources = std::move (sources)] (juce::AudioBuffer<float>& block, std::int64_t position, juce::Thread& thread)
    {
        // The message thread is never kept waiting for long: the export only tries the lock.
        while (! processorMutex.try_lock())
        {
            if (thread.threadShouldExit())
                return juce::Result::fail (teqo::exportCancelledMessage);

            thread.wait (0.001);
        }

        const std::unique_lock locked (processorMutex, std::adopt_lock);

        if (getSampleRate() != rate)
            return juce::Result::fail (teqo::exportRateChangedMessage);

        auto* clips = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());
        const auto end = position + block.getNumSamples();

        for (const auto& source : sources)
        {
            if (source.end <= position || source.start >= end)
                continue;

            const auto* clip = clips != nullptr ? clips->find (source.clipId) : nullptr;

            if (clip == nullptr || clip->audioRevision != source.audioStamp)
                return juce::Result::fail (teqo::exportClipChangedMessage);

            source.render (block, position, source.tuned != nullptr ? *source.tuned : clip->source.read(), clip->processed.read(), rate);
        }

        return juce::Result::ok();
    };

    hold.unlock();

    timelineExportJob.reset();
    timelineExportJob = std::make_unique<teqo::TimelineExportJob> (target, std::move (plan));
    return timelineExportJob->start() ? juce::String() : timelineExportJob->message();
}

void AudioPluginAudioProcessor::cancelStandaloneTimelineExport()
{
    if (timelineExportJob != nullptr)
        timelineExportJob->cancel();
}
