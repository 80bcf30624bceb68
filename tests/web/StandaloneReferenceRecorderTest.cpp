#include "web/StandaloneReferenceRecorder.h"

#include "tests/support/TestSupport.h"
#include "tests/web/FakeAudioInput.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using teqo::test::FakeInputManager;
using teqo::test::runMessageLoopUntil;

struct Progress
{
    double seconds;
    float level;
    bool clipped;
    juce::var peaks;
};

// Records what the recorder reports.
struct Recording
{
    std::vector<Progress> reports;
    std::optional<juce::Result> result;
    juce::MemoryBlock wav;

    bool start (teqo::StandaloneReferenceRecorder& recorder, juce::AudioDeviceManager& manager, int maximumSeconds = 20)
    {
        return recorder.start (
            manager,
            maximumSeconds,
            [this] (double seconds, float level, bool clipped, const juce::var& peaks) { reports.push_back ({ seconds, level, clipped, peaks }); },
            [this] (juce::Result r, juce::MemoryBlock bytes)
            {
                result = r;
                wav = std::move (bytes);
            });
    }

    bool waitForResult() { return runMessageLoopUntil ([this] { return result.has_value(); }, 20000); }
};

struct DecodedWav
{
    double rate = 0.0;
    int channels = 0;
    juce::AudioBuffer<float> samples;
};

DecodedWav decodeWav (const juce::MemoryBlock& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    if (reader == nullptr)
        return {};

    DecodedWav decoded { reader->sampleRate, static_cast<int> (reader->numChannels), {} };
    decoded.samples.setSize (decoded.channels, static_cast<int> (reader->lengthInSamples));
    reader->read (&decoded.samples, 0, decoded.samples.getNumSamples(), 0, true, true);
    return decoded;
}

TEST (StandaloneReferenceRecorder, AFullCaptureStopsItselfAfterALastReportOfItsFullLength)
{
    FakeInputManager input (48000.0);
    auto& device = input.device();
    // Louder first half: the 400 buckets of 2400 frames each show it.
    device.generator = [] (juce::int64 frame, int) { return frame < 480000 ? 0.5f : 0.25f; };

    teqo::StandaloneReferenceRecorder recorder;
    Recording recording;
    ASSERT_TRUE (recording.start (recorder, input.manager));
    device.framesToDeliver = 2000000;

    ASSERT_TRUE (recording.waitForResult());
    ASSERT_TRUE (recording.result->wasOk()) << recording.result->getErrorMessage();
    ASSERT_FALSE (recording.reports.empty());

    const auto& last = recording.reports.back();
    EXPECT_DOUBLE_EQ (last.seconds, 20.0);
    EXPECT_FLOAT_EQ (last.level, 0.25f);
    ASSERT_EQ (last.peaks.size(), 400);
    EXPECT_FLOAT_EQ (static_cast<float> (last.peaks[0]), 0.5f);
    EXPECT_FLOAT_EQ (static_cast<float> (last.peaks[199]), 0.5f);
    EXPECT_FLOAT_EQ (static_cast<float> (last.peaks[200]), 0.25f);
    EXPECT_FLOAT_EQ (static_cast<float> (last.peaks[399]), 0.25f);

    const auto wav = decodeWav (recording.wav);
    EXPECT_EQ (wav.rate, 48000.0);
    EXPECT_EQ (wav.channels, 1);
    EXPECT_EQ (wav.samples.getNumSamples(), 960000);
    EXPECT_TRUE (recorder.isIdle());
}

struct TakeCase
{
    const char* name;
    juce::int64 frames;
    float value;
    const char* error; // nullptr: accepted
};

class StandaloneReferenceTake : public testing::TestWithParam<TakeCase>
{
};

TEST_P (StandaloneReferenceTake, IsCheckedWhenTheUserStops)
{
    const auto& c = GetParam();
    FakeInputManager input (44100.0);
    auto& device = input.device();
    device.generator = [value = c.value] (juce::int64, int) { return value; };

    teqo::StandaloneReferenceRecorder recorder;
    Recording recording;
    ASSERT_TRUE (recording.start (recorder, input.manager));
    device.framesToDeliver = c.frames;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return device.delivered == c.frames; }));

    recorder.stop();
    ASSERT_TRUE (recording.waitForResult());

    if (c.error == nullptr)
    {
        ASSERT_TRUE (recording.result->wasOk()) << recording.result->getErrorMessage();
        const auto wav = decodeWav (recording.wav);
        EXPECT_EQ (wav.samples.getNumSamples(), c.frames);
        EXPECT_NEAR (wav.samples.getSample (0, 1000), c.value, 1.0 / 32768.0);
    }
    else
    {
        EXPECT_EQ (recording.result->getErrorMessage(), c.error);
        EXPECT_TRUE (recording.wav.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Takes,
    StandaloneReferenceTake,
    testing::Values (TakeCase { "six_point_nine_nine_seconds", 308259, 0.1f, "That reference is too short. Sing for at least 7 seconds and try again." },
                     TakeCase { "seven_seconds", 308700, 0.1f, nullptr },
                     TakeCase { "silence", 308700, 0.0f, "The recording is too quiet. Check your microphone and try again." },
                     TakeCase { "just_under_the_quiet_level", 308700, 0.00099f, "The recording is too quiet. Check your microphone and try again." },
                     TakeCase { "nothing_at_all", 0, 0.1f, "That reference is too short. Sing for at least 7 seconds and try again." }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StandaloneReferenceRecorder, ReportsAClippedSampleOnceAndStoresNonFiniteInputAsSilence)
{
    FakeInputManager input (44100.0);
    auto& device = input.device();
    device.generator = [] (juce::int64 frame, int) -> float
    {
        if (frame == 100)
            return 0.98f;
        if (frame == 200)
            return std::numeric_limits<float>::infinity();
        return 0.1f;
    };

    teqo::StandaloneReferenceRecorder recorder;
    Recording recording;
    ASSERT_TRUE (recording.start (recorder, input.manager));
    device.framesToDeliver = 308700;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return recording.reports.size() >= 4; }));

    recorder.stop();
    ASSERT_TRUE (recording.waitForResult());
    ASSERT_TRUE (recording.result->wasOk());

    const auto clippedReports = std::count_if (recording.reports.begin(), recording.reports.end(), [] (const auto& p) { return p.clipped; });
    EXPECT_EQ (clippedReports, 1);
    EXPECT_TRUE (recording.reports.front().clipped);

    const auto wav = decodeWav (recording.wav);
    EXPECT_EQ (wav.samples.getSample (0, 200), 0.0f);
    EXPECT_NEAR (wav.samples.getSample (0, 100), 0.98f, 1.0 / 32768.0);
}

TEST (StandaloneReferenceRecorder, RecordsOnlyInputChannelZeroOfAStereoDevice)
{
    FakeInputManager input (44100.0, 2);
    auto& device = input.device();
    device.generator = [] (juce::int64, int channel) { return channel == 0 ? 0.1f : 0.9f; };

    teqo::StandaloneReferenceRecorder recorder;
    Recording recording;
    ASSERT_TRUE (recording.start (recorder, input.manager, 10));
    device.framesToDeliver = 441000;

    ASSERT_TRUE (recording.waitForResult());
    ASSERT_TRUE (recording.result->wasOk());
    const auto wav = decodeWav (recording.wav);
    EXPECT_EQ (wav.channels, 1);
    EXPECT_NEAR (wav.samples.getMagnitude (0, 0, wav.samples.getNumSamples()), 0.1f, 1.0 / 32768.0);
    EXPECT_FALSE (recording.reports.back().clipped);
}

TEST (StandaloneReferenceRecorder, ALostInputEndsTheRecordingWithTheMicrophoneMessage)
{
    for (const auto* loss : { "rate change", "channel 0 lost" })
    {
        SCOPED_TRACE (loss);
        FakeInputManager input (48000.0);
        teqo::StandaloneReferenceRecorder recorder;
        Recording recording;
        ASSERT_TRUE (recording.start (recorder, input.manager));
        input.device().framesToDeliver = 48000 * 8;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return input.device().delivered == 48000 * 8; }));

        if (juce::String (loss) == "rate change")
        {
            input.setRate (44100.0);
        }
        else
        {
            input.device().loseChannelZero = true;
            input.device().framesToDeliver = 48000 * 9;
        }

        ASSERT_TRUE (recording.waitForResult());
        EXPECT_EQ (recording.result->getErrorMessage(), "The microphone connection changed. Record the reference again.");
    }
}

TEST (StandaloneReferenceRecorder, CancellingWhileFinishingDeliversNothing)
{
    FakeInputManager input (44100.0);
    teqo::StandaloneReferenceRecorder recorder;
    Recording recording;
    ASSERT_TRUE (recording.start (recorder, input.manager));
    input.device().framesToDeliver = 441000;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return input.device().delivered == 441000; }));

    recorder.stop();
    recorder.cancel();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! recorder.isFinishing(); }));
    ASSERT_TRUE (teqo::test::deliverPostedMessages());

    EXPECT_FALSE (recording.result.has_value());
    EXPECT_TRUE (recorder.isIdle());
}

TEST (StandaloneReferenceRecorder, StartsOnlyOnAUsableDeviceWithATenOrTwentySecondLimit)
{
    struct StartCase
    {
        double rate;
        int maximumSeconds;
        bool accepted;
    };

    for (const auto& c : { StartCase { 8000.0, 20, true },
                           StartCase { 384000.0, 20, true },
                           StartCase { 7999.0, 20, false },
                           StartCase { 384001.0, 20, false },
                           StartCase { 48000.0, 10, true },
                           StartCase { 48000.0, 15, false },
                           StartCase { 48000.0, 30, false } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.maximumSeconds) + " s");
        FakeInputManager input (c.rate);
        ASSERT_EQ (input.manager.getCurrentAudioDevice()->getCurrentSampleRate(), c.rate);

        teqo::StandaloneReferenceRecorder recorder;
        Recording recording;
        EXPECT_EQ (recording.start (recorder, input.manager, c.maximumSeconds), c.accepted);
        EXPECT_EQ (recorder.isIdle(), ! c.accepted);

        if (c.accepted)
        {
            Recording second;
            EXPECT_FALSE (second.start (recorder, input.manager)) << "a busy recorder starts again";
        }
    }

    juce::AudioDeviceManager withoutDevice;
    teqo::StandaloneReferenceRecorder recorder;
    Recording recording;
    EXPECT_FALSE (recording.start (recorder, withoutDevice));
}
} // namespace
