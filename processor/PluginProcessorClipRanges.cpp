// Moving and trimming takes on the standalone timeline, and the room and place of a new clip
// appended at its end.

#include "processor/PluginProcessor.h"

#include "processor/timeline/CapturedClipTimeline.h"

#include <cmath>

namespace
{
// A new clip may join while at most this many count; so no more than 1022 count afterwards.
constexpr int maxClipsBeforeAppend = 1021;

juce::AudioPlayHead::PositionInfo positionAt (std::int64_t sample, double rate)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setTimeInSamples (sample);
    position.setTimeInSeconds ((double) sample / rate);
    return position;
}
} // namespace

bool AudioPluginAudioProcessor::editStandaloneClip (std::uint64_t sequence, const teqo::StandaloneClipRange& before,
                                                    const teqo::StandaloneClipRange& after, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());

    if (! isStandaloneMainProcessor() || timeline == nullptr)
        return false;

    return timeline->edit (sequence, before, after, message);
}

bool AudioPluginAudioProcessor::canAppendStandaloneClip()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor())
        return true;

    // The take in front of the user is stored first, so it counts.
    retainCapturedClip();

    if (captureTimeline != nullptr && captureTimeline->countedClips() > maxClipsBeforeAppend)
    {
        statusMessage = "Remove a clip before adding more.";
        return false;
    }

    return true;
}

void AudioPluginAudioProcessor::placeStandaloneClipAtEnd()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor())
        return;

    auto* timeline = dynamic_cast<CapturedClipTimeline*> (ensureCaptureTimeline());
    const auto rate = clipPositionSampleRate > 0.0 ? clipPositionSampleRate : 44100.0;
    const auto end = timeline != nullptr ? timeline->endTime() : 0.0;
    const auto startSample = (std::int64_t) std::llround (end * rate);

    const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
    startPos = positionAt (startSample, rate);
    endPos = positionAt (startSample + recordBufferLen.load(), rate);
}
