#pragma once

#include "processor/PluginProcessor.h"
#include "processor/playback/BackingTrack.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace teqo::test
{
// A host play head whose position the test sets before each block.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

// One host position: sample position, playing, and optionally seconds, tempo, ppq and a loop.
struct HostStep
{
    std::optional<std::int64_t> samples;
    bool present = true;       // false: the host gives no position
    bool playing = true;
    double bpm = 0.0;          // 0: no tempo
    double ppq = -1.0;         // negative: no musical position
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    std::optional<double> seconds;

    juce::AudioPlayHead::PositionInfo toPosition() const
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (playing);
        info.setIsLooping (looping);

        if (samples.has_value())
            info.setTimeInSamples (*samples);

        if (seconds.has_value())
            info.setTimeInSeconds (*seconds);

        if (bpm > 0.0)
            info.setBpm (bpm);

        if (ppq >= 0.0)
            info.setPpqPosition (ppq);

        if (looping)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });

        return info;
    }
};

// Records what take capture asks of the capture timeline.
class RecordingTimeline final : public teqo::CaptureTimelineLink
{
public:
    void saveActive() override { calls.push_back ("saveActive"); }
    void restoreEmptyCapture() override { calls.push_back ("restoreEmptyCapture"); }
    int countedClips() const override { return clips; }
    void publishAudio (bool overdub) override { calls.push_back (overdub ? "publishAudio overdub" : "publishAudio"); }
    void render (juce::AudioBuffer<float>&, const juce::Optional<juce::AudioPlayHead::PositionInfo>&) noexcept override {}
    std::optional<std::int64_t> nextClipStart (std::int64_t) const noexcept override { return nextClip; }
    std::int64_t activeClipStartSample() const noexcept override { return activeStart; }
    const teqo::TimelinePlaybackFrame* readPlaybackFrame() noexcept override { return frame.get(); }
    std::int64_t playbackLength() const noexcept override { return frame != nullptr ? frame->timelineEnd : 0; }
    AudioPluginAudioProcessor* activeClipWorker() override { return worker; }
    void tick() override { calls.push_back ("tick"); }
    void beginCapture() override { calls.push_back ("beginCapture"); }
    bool tuningReady (bool, bool) override { return tuningIsReady; }
    void updateTuning() override { calls.push_back ("updateTuning"); }
    bool tuningResumePending() const noexcept override { return false; }
    void cancelTuningResume() noexcept override { calls.push_back ("cancelTuningResume"); }

    std::optional<teqo::TimelineJobClip> activeJobClip() override
    {
        auto clip = jobClip;
        if (clip.has_value())
            clip->hasWorker = clip->hasWorker || worker != nullptr;
        return clip;
    }

    void clearActivePendingParent() override { calls.push_back ("clearActivePendingParent"); }

    // A hidden clip worker, prepared by `prepareWorker` as a loaded clip state would leave it.
    std::unique_ptr<AudioPluginAudioProcessor> makeWorker (const juce::MemoryBlock&) override
    {
        calls.push_back ("makeWorker");
        if (! canMakeWorker)
            return nullptr;

        auto made = std::make_unique<AudioPluginAudioProcessor> (true);
        made->markClipWorker();
        if (prepareWorker != nullptr)
            prepareWorker (*made);
        return made;
    }

    void installActiveWorker (std::unique_ptr<AudioPluginAudioProcessor> made) override
    {
        calls.push_back ("installActiveWorker");
        ownedWorker = std::move (made);
        worker = ownedWorker.get();
    }

    std::vector<std::string> calls;
    std::shared_ptr<teqo::TimelinePlaybackFrame> frame;
    AudioPluginAudioProcessor* worker = nullptr;
    int clips = 0;
    std::optional<std::int64_t> nextClip;
    std::int64_t activeStart = 0;
    bool tuningIsReady = true;
    std::optional<teqo::TimelineJobClip> jobClip;
    bool canMakeWorker = true;
    std::function<void (AudioPluginAudioProcessor&)> prepareWorker;
    std::unique_ptr<AudioPluginAudioProcessor> ownedWorker;
};

// A timeline frame of one clip at [start, end) whose original audio holds `value` and whose
// processed audio, when `processedValue` is given, holds that.
inline std::shared_ptr<teqo::TimelinePlaybackFrame> oneClipFrame (double rate, std::int64_t start, std::int64_t end, float value,
                                                                  std::optional<float> processedValue = std::nullopt)
{
    auto constant = [length = (int) (end - start)] (float v)
    {
        auto audio = std::make_shared<juce::AudioBuffer<float>> (2, length);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio->getWritePointer (c), v, length);
        return audio;
    };

    auto frame = std::make_shared<teqo::TimelinePlaybackFrame>();
    frame->sampleRate = rate;
    frame->timelineEnd = end;
    teqo::TimelineClipEntry entry;
    entry.clipId = 1;
    entry.original = constant (value);
    if (processedValue)
        entry.processed = constant (*processedValue);
    entry.start = start;
    entry.end = end;
    entry.timelineEnd = end;
    entry.active = true;
    frame->entries.push_back (entry);
    frame->makeRamps();
    return frame;
}

// Records what take capture tells the views.
class RecordingTakeView final : public teqo::TakeViewLink
{
public:
    void takeBegan() override { calls.push_back ("takeBegan"); }
    void takeFinished (bool hostTake) override { calls.push_back (hostTake ? "takeFinished host" : "takeFinished standalone"); }
    void refreshVisualiser() override { calls.push_back ("refreshVisualiser"); }
    void clipAudioChanged() override { calls.push_back ("clipAudioChanged"); }

    std::vector<std::string> calls;
};

// A block holding a ramp that continues from `offset`, so captured samples can be checked.
inline void fillRamp (juce::AudioBuffer<float>& block, std::int64_t offset)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, (float) ((offset + i) % 1000) / 1000.0f);
}

// A placed stereo backing track of known audio, long enough for every test's blocks.
struct RecordingBackingTrack final : teqo::BackingTrackData
{
    explicit RecordingBackingTrack (double rateToUse, int samples = 480000)
    {
        sampleRate = rateToUse;
        id = "backing-test";
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, samples);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < samples; ++i)
                buffer->setSample (channel, i, sampleAt (i));

        audio = buffer;
    }

    // The track's sample at a timeline sample.
    static float sampleAt (std::int64_t timelineSample) { return (float) (timelineSample % 500 + 1) / 1000.0f; }
};
} // namespace teqo::test
