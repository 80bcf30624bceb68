// Timeline playback: the message thread builds an immutable frame of the playable clips and
// hands it over; the audio thread takes the newest frame per block and mixes from it without a
// lock or an allocation, for standalone playback and over a host's audio.

#include "processor/timeline/CapturedClipTimeline.h"

#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "processor/playback/TimelineClipMixer.h"

#include <cmath>

namespace
{
// The 5 ms smoothstep edges of a clip and of the audio that begins or ends inside it.
struct EdgeFades
{
    double length = 1.0;

    double in (std::int64_t i, std::int64_t first) const noexcept { return teqo::smoothstep ((double) (i - first) / length); }
    double out (std::int64_t i, std::int64_t last) const noexcept { return teqo::smoothstep ((double) (last - i) / length); }
};
} // namespace

void CapturedClipTimeline::publishAudio (bool recordOverExistingClips)
{
    recordOver = recordOverExistingClips;
    publishAudio();
}

void CapturedClipTimeline::publishAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock hold (owner.processorMutex);

    const auto rate = teqo::isUsableSampleRate (owner.clipPositionSampleRate) ? owner.clipPositionSampleRate : 44100.0;
    const auto bypassed = owner.sourceTuningBypass;
    auto& frame = playback.writing();
    frame = {};
    frame.sampleRate = rate;
    frame.recordOverExistingClips = recordOver;

    for (const auto& clip : allClips)
        if (! clip->hidden && clip->placed)
            frame.timelineEnd = juce::jmax (frame.timelineEnd, samplesOf (clip->start + clip->duration, rate));

    for (const auto& clip : allClips)
    {
        if (clip->hidden || ! clip->placed)
            continue;

        const auto tuned = ! bypassed && clip->tunedSource != nullptr && clip->tunedWith.has_value();
        teqo::TimelineClipEntry entry;
        entry.clipId = (std::int64_t) clip->sequence;
        entry.original = tuned && clip->tunedWith->amount > 0.0f ? clip->tunedSource : clip->source.sharedSamples();
        entry.processed = clip->processed.read().getNumSamples() > 0 ? clip->processed.sharedSamples() : nullptr;
        entry.start = samplesOf (clip->start, rate);
        entry.end = samplesOf (clip->start + clip->duration, rate);
        entry.sourceStart = samplesOf (clip->sourceStart, rate);
        entry.processedStart = samplesOf (clip->processedOffset, rate);
        entry.timelineEnd = frame.timelineEnd;
        entry.blend = clip->blend;
        entry.active = clip.get() == active;

        // An import made during playback stays silent until its tuned audio is there.
        if (clip->importedWhilePlaying && ! bypassed)
        {
            const auto desired = desiredTuning (*clip);
            entry.muted = desired.amount > 0.0f && ! (clip->tunedSource != nullptr && clip->tunedWith.has_value() && *clip->tunedWith == desired);
        }

        if (entry.active)
            activeStart.store (entry.start);

        frame.entries.push_back (std::move (entry));
    }

    // The ramps go on across publishes at one rate; the audio thread alone writes them, so a
    // frame that needs more gets a new set rather than a changed one.
    if (ramps == nullptr || rampsRate != rate || ramps->size() < frame.entries.size())
    {
        frame.makeRamps();
        ramps = frame.ramps;
        rampsRate = rate;
    }
    else
    {
        frame.ramps = ramps;
    }

    publishedLength.store (frame.timelineEnd);
    playback.publish();
}

void CapturedClipTimeline::publish()
{
    JUCE_ASSERT_MESSAGE_THREAD
    publishAudio();

    if (owner.takeView != nullptr)
        owner.takeView->clipAudioChanged();
}

//==============================================================================
const teqo::TimelinePlaybackFrame* CapturedClipTimeline::readPlaybackFrame() noexcept
{
    const auto& frame = playback.read();
    return frame.ramps != nullptr ? &frame : nullptr;
}

std::optional<std::int64_t> CapturedClipTimeline::nextClipStart (std::int64_t takeStartSample) const noexcept
{
    const auto& frame = playback.read();

    if (frame.ramps == nullptr || frame.recordOverExistingClips)
        return std::nullopt;

    std::optional<std::int64_t> next;

    for (const auto& entry : frame.entries)
        if (entry.end > takeStartSample && (! next.has_value() || entry.start < *next))
            next = entry.start;

    return next;
}

void CapturedClipTimeline::render (juce::AudioBuffer<float>& block, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    if (! position.hasValue())
        return;

    const auto& frame = playback.read();
    const auto rate = frame.sampleRate;
    std::int64_t first = 0;

    if (const auto samples = position->getTimeInSamples())
        first = *samples;
    else if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        first = samplesOf (*seconds, owner.clipPositionSampleRate);
    else
        return;

    if (frame.ramps == nullptr || frame.entries.empty())
        return;

    // The running take is what the host hears where it records over existing clips.
    auto skipFrom = (std::int64_t) 0, skipTo = (std::int64_t) 0;

    if (frame.recordOverExistingClips && (owner.recordData.load() || splitPending.load()))
    {
        skipFrom = owner.captureStartSample.load();
        skipTo = skipFrom + owner.recordBufferLen.load();
    }

    const auto liveBlend = owner.effectiveBlend();
    const auto liveCapture = owner.recordData.load() && ! owner.isNonRealtime();
    const auto jump = owner.clipBlendResetPending.exchange (false);
    auto& gains = *frame.ramps;
    const auto count = juce::jmin (frame.entries.size(), gains.size());

    for (size_t i = 0; i < count; ++i)
    {
        const auto& entry = frame.entries[i];
        const auto target = ! entry.active || liveCapture ? entry.blend : liveBlend;
        auto& ramp = gains[i];

        if (jump || ramp.clipId != entry.clipId)
        {
            ramp.clipId = entry.clipId;
            ramp.gain.setCurrentAndTargetValue (target);
        }
        else
        {
            ramp.gain.setTargetValue (target);
        }
    }

    const auto edge = (double) std::lround (rate * 0.005);
    const EdgeFades fades { edge < 2.0 ? 1.0 : edge };
    const auto outputs = block.getNumChannels();
    auto* const* out = block.getArrayOfWritePointers();
    auto wrote = false;

    for (int n = 0; n < block.getNumSamples(); ++n)
    {
        const auto p = first + n;

        if (p >= skipFrom && p < skipTo)
            continue;

        const teqo::TimelineClipEntry* covering = nullptr;
        auto g = 0.0f;

        for (size_t i = 0; i < count; ++i)
        {
            const auto value = gains[i].gain.getNextValue();
            const auto& entry = frame.entries[i];

            if (entry.start <= p && p < entry.end)
            {
                covering = &entry;
                g = value;
            }
        }

        if (covering == nullptr || covering->muted || g <= 0.0f || covering->processed == nullptr)
            continue;

        // The clip's audio is read where the clip begins in it: a trimmed clip past its source
        // start, a piece of a split clip where its processed part lies.
        const auto& entry = *covering;
        const auto w = p - entry.start;
        const auto s = entry.sourceStart + w;
        const auto q = s - entry.processedStart;
        const auto sourceLength = entry.original != nullptr ? (std::int64_t) entry.original->getNumSamples() : 0;
        const auto processedLength = (std::int64_t) entry.processed->getNumSamples();
        const auto length = entry.end - entry.start;
        const auto clipEnd = entry.sourceStart + length;
        const auto processedEnd = entry.processedStart + processedLength;

        // Against the host's audio every clip fades at its own edges; its source and its result
        // also fade where they begin or end inside it.
        const auto clipFade = fades.in (w, 0) * fades.out (w, length - 1);
        const auto sourceFade = s < 0 || s >= sourceLength ? 0.0 : sourceLength < clipEnd ? fades.out (s, sourceLength - 1) : 1.0;
        const auto processedFade = q < 0 || q >= processedLength
                                     ? 0.0
                                     : (entry.processedStart > entry.sourceStart ? fades.in (s, entry.processedStart) : 1.0)
                                           * (processedEnd < clipEnd ? fades.out (s, processedEnd - 1) : 1.0);

        const auto sourceWeight = (1.0 - g) * clipFade * sourceFade;
        const auto processedWeight = g * clipFade * processedFade;
        const auto keep = juce::jmax (0.0, 1.0 - (sourceWeight + processedWeight));

        for (int c = 0; c < outputs; ++c)
        {
            const auto original = sourceWeight > 0.0 ? (double) teqo::clipSampleFor (*entry.original, c, s, outputs) : 0.0;
            const auto processed = processedWeight > 0.0 ? (double) teqo::clipSampleFor (*entry.processed, c, q, outputs) : 0.0;
            out[c][n] = (float) (out[c][n] * keep + original * sourceWeight + processed * processedWeight);
        }

        wrote = true;
    }

    if (wrote)
        block.setNotClear();
}
