#include "processor/timeline/TimelineExportJob.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
constexpr double exportRate = 8000.0;

struct ReadBack
{
    int channels = 0;
    int bits = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> audio;
};

ReadBack readBack (const juce::File& file)
{
    ReadBack result;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return result;

    result.channels = (int) reader->numChannels;
    result.bits = (int) reader->bitsPerSample;
    result.sampleRate = reader->sampleRate;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

juce::File exportTarget (const juce::String& name)
{
    auto folder = temporaryHome().getChildFile ("timeline exports");
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    file.deleteFile();
    return file;
}

// A plan whose clips write `value` into every frame before `length`.
TimelineExportPlan constantPlan (std::int64_t length, float value)
{
    TimelineExportPlan plan;
    plan.sampleRate = exportRate;
    plan.length = length;
    plan.clipsEnd = length;
    plan.clips = [length, value] (juce::AudioBuffer<float>& block, std::int64_t position, juce::Thread&)
    {
        for (int i = 0; i < block.getNumSamples() && position + i < length; ++i)
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample (c, i, value);
        return juce::Result::ok();
    };
    return plan;
}

bool finishes (const TimelineExportJob& job)
{
    return runMessageLoopUntil ([&job] { return job.isFinished(); }, 20000);
}
} // namespace

TEST (TimelineExportJob, WithoutEffectsTheFileHoldsExactlyTheMaterial)
{
    const auto target = exportTarget ("plain.wav");
    TimelineExportJob job (target, constantPlan (10000, 0.25f));
    ASSERT_TRUE (job.start());
    ASSERT_TRUE (finishes (job));
    EXPECT_EQ (job.message(), "");
    EXPECT_EQ (job.progress(), 1.0f);

    const auto file = readBack (target);
    EXPECT_EQ (file.channels, 2);
    EXPECT_EQ (file.bits, 24);
    EXPECT_EQ (file.sampleRate, exportRate);
    ASSERT_EQ (file.audio.getNumSamples(), 10000);
    EXPECT_NEAR (file.audio.getSample (1, 9999), 0.25f, 1.0e-6f);
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0)
        << "no temporary file is left beside the target";
}

TEST (TimelineExportJob, TheTailFollowsTheEffects)
{
    struct Case
    {
        const char* name;
        float reverb, delay, feedback;
        int note;
        float tempo;
        std::int64_t length, clipsEnd;
        std::int64_t total;
    };

    // 1/4 at 120 bpm is 0.5 s; feedback 0.5 repeats ceil (11.51 / 0.693) + 2 = 19 times.
    const std::vector<Case> cases {
        { "dry", 0.0f, 0.0f, 0.28f, 2, 120.0f, 8000, 8000, 8000 },
        { "reverb", 0.5f, 0.0f, 0.28f, 2, 120.0f, 8000, 8000, 8000 + 16 * 8000 },
        { "a later backing", 0.5f, 0.0f, 0.28f, 2, 120.0f, 30 * 8000, 8000, 30 * 8000 },
        { "delay", 0.0f, 0.5f, 0.5f, 2, 120.0f, 8000, 8000, 8000 + (std::int64_t) std::ceil (8000.0 * (0.5 * 19 + 0.5)) },
        { "delay without feedback", 0.0f, 0.5f, 0.0f, 0, 500.0f, 8000, 8000, 8000 + (std::int64_t) std::ceil (8000.0 * (1.0 * 2 + 0.5)) },
    };

    for (const auto& c : cases)
    {
        TimelineExportPlan plan;
        plan.sampleRate = exportRate;
        plan.length = c.length;
        plan.clipsEnd = c.clipsEnd;
        plan.lane.reverb = c.reverb;
        plan.lane.delay = c.delay;
        plan.lane.feedback = c.feedback;
        plan.lane.noteIndex = c.note;
        plan.lane.tempo = c.tempo;
        EXPECT_EQ (TimelineExportJob::plannedTotal (plan), c.total) << c.name;
    }

    EXPECT_EQ (VocalLaneSettings::beats (7), 1.0 / 3.0);
    EXPECT_EQ (VocalLaneSettings::beats (12), 1.0 / 3.0) << "clamped to the table";

    // A reverb tail ends once the effects go quiet, at most 16 s after the vocal.
    const auto target = exportTarget ("reverb.wav");
    auto plan = constantPlan (4000, 0.25f);
    plan.lane.reverb = 0.8f;
    TimelineExportJob job (target, std::move (plan));
    ASSERT_TRUE (job.start());
    ASSERT_TRUE (finishes (job));
    const auto length = readBack (target).audio.getNumSamples();
    EXPECT_GT (length, 4000);
    EXPECT_LE (length, 4000 + 16 * 8000);
}

TEST (TimelineExportJob, TheLimiterCatchesAPeakAtOnceAndRecoversOver80Milliseconds)
{
    const auto target = exportTarget ("limited.wav");
    auto plan = constantPlan (8000, 0.5f);
    plan.clips = [] (juce::AudioBuffer<float>& block, std::int64_t position, juce::Thread&)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, position + i == 0 ? 2.0f : 0.5f);
        return juce::Result::ok();
    };

    TimelineExportJob job (target, std::move (plan));
    ASSERT_TRUE (job.start());
    ASSERT_TRUE (finishes (job));
    const auto file = readBack (target);
    ASSERT_EQ (file.audio.getNumSamples(), 8000);

    const auto ceiling = 0.8912509f;
    EXPECT_NEAR (file.audio.getSample (0, 0), ceiling, 2.0e-6f);
    // The gain g0 = ceiling / 2 recovers as 1 - (1 - g0) e^(-t / 80 ms).
    const auto r = std::exp (-1.0 / (exportRate * 0.08));
    const auto expected = [&] (int n) { return 0.5 * (1.0 - (1.0 - ceiling / 2.0) * std::pow (r, n)); };
    EXPECT_NEAR (file.audio.getSample (0, 640), expected (640), 1.0e-5) << "one time constant later";
    EXPECT_NEAR (file.audio.getSample (1, 7999), expected (7999), 1.0e-5);
}

TEST (TimelineExportSource, FadesAndBlends)
{
    const auto constant = [] (int samples, float value)
    {
        juce::AudioBuffer<float> audio (1, samples);
        audio.clear();
        for (int i = 0; i < samples; ++i)
            audio.setSample (0, i, value);
        return audio;
    };

    // A 1 s clip at 8 kHz: the fade is 40 samples.
    const auto source = constant (8000, 1.0f);
    TimelineExportSource clip;
    clip.start = 0;
    clip.end = 8000;
    clip.clipsEnd = 8000;

    juce::AudioBuffer<float> block (2, 8000);
    clip.render (block, 0, source, {}, exportRate);
    EXPECT_EQ (block.getSample (0, 0), 1.0f) << "no fade at position 0";
    EXPECT_EQ (block.getSample (0, 7999), 1.0f) << "no fade at the end of the vocal";
    EXPECT_EQ (block.getSample (1, 4000), 1.0f) << "a mono take on both channels";

    clip.start = 100;
    clip.end = 8100;
    clip.clipsEnd = 9000;
    juce::AudioBuffer<float> later (2, 9000);
    later.clear();
    clip.render (later, 0, source, {}, exportRate);
    EXPECT_EQ (later.getSample (0, 100), 0.0f) << "faded in";
    EXPECT_NEAR (later.getSample (0, 120), 0.5f, 1.0e-6f) << "half way through the 5 ms fade";
    EXPECT_EQ (later.getSample (0, 140), 1.0f);
    EXPECT_NEAR (later.getSample (0, 8099 - 20), 0.5f, 1.0e-6f) << "faded out";
    EXPECT_EQ (later.getSample (0, 8099), 0.0f);

    // At blend 0.5 a processed part that starts later than the clip fades in over 5 ms.
    const auto processed = constant (4000, 3.0f);
    TimelineExportSource blended;
    blended.start = 0;
    blended.end = 8000;
    blended.clipsEnd = 8000;
    blended.processedOffset = 2000;
    blended.blend = 0.5f;
    block.clear();
    blended.render (block, 0, source, processed, exportRate);
    EXPECT_EQ (block.getSample (0, 1999), 1.0f);
    EXPECT_EQ (block.getSample (0, 2000), 1.0f) << "the processed part starts at weight 0";
    EXPECT_NEAR (block.getSample (0, 2020), 1.0f * 0.75f + 3.0f * 0.25f, 1.0e-5f);
    EXPECT_NEAR (block.getSample (0, 3000), 2.0f, 1.0e-5f);
    EXPECT_NEAR (block.getSample (0, 5999 - 20), 1.0f * 0.75f + 3.0f * 0.25f, 1.0e-5f) << "and fades out where it ends inside the clip";
}

//==============================================================================
struct StandaloneTimelineExport : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, exportRate);
    CapturedClipTimeline& timeline = timelineOf (*main);

    bool finished() { return finishes (*main->timelineExportJob); }
};

TEST_F (StandaloneTimelineExport, OneClipIgnoresTheOthers)
{
    recordTake (*main, 0.0, 1.0, 0.1f);
    auto& second = recordTake (*main, 2.0, 0.5, 0.3f);

    const auto target = exportTarget ("clip.wav");
    ASSERT_EQ (main->beginStandaloneTimelineExport (target, second.id), "");
    ASSERT_TRUE (finished());
    EXPECT_EQ (main->timelineExportJob->message(), "");

    const auto file = readBack (target);
    ASSERT_EQ (file.audio.getNumSamples(), 4000);
    EXPECT_NEAR (file.audio.getSample (0, 0), takeSample (0.3f, 0), 1.0e-6f) << "the clip starts the file, unfaded";
    EXPECT_NEAR (file.audio.getSample (1, 3999), takeSample (0.3f, 3999), 1.0e-6f);

    const auto whole = exportTarget ("whole.wav");
    ASSERT_EQ (main->beginStandaloneTimelineExport (whole, {}), "");
    ASSERT_TRUE (finished());
    const auto all = readBack (whole);
    ASSERT_EQ (all.audio.getNumSamples(), 20000);
    EXPECT_EQ (all.audio.getSample (0, 12000), 0.0f) << "the gap between the clips";
    EXPECT_NEAR (all.audio.getSample (0, 17000), takeSample (0.3f, 1000), 1.0e-6f);
}

TEST_F (StandaloneTimelineExport, RefusalsBeforeTheThreadStarts)
{
    const auto target = exportTarget ("refused.wav");
    EXPECT_EQ (main->beginStandaloneTimelineExport (target, {}), "Add audio to the timeline before exporting.");

    recordTake (*main, 0.0, 1.0, 0.1f);
    EXPECT_EQ (main->beginStandaloneTimelineExport (target, "gone"), "This clip is no longer available.");

    main->recordData = true;
    EXPECT_EQ (main->beginStandaloneTimelineExport (target, {}), "Stop recording before exporting the timeline.");
    main->recordData = false;

    auto plugin = timelineOwner (Wrapper::wrapperType_VST3, exportRate);
    EXPECT_EQ (plugin->beginStandaloneTimelineExport (target, {}), "Timeline export is available in standalone.");
    EXPECT_FALSE (target.exists());
}

TEST_F (StandaloneTimelineExport, CancelAndASecondExportWhileOneRuns)
{
    recordTake (*main, 0.0, 1.0, 0.1f);
    const auto target = exportTarget ("cancelled.wav");

    {
        // Held by the message thread, the lock keeps the export at its first block.
        const std::scoped_lock hold (main->processorMutex);
        ASSERT_EQ (main->beginStandaloneTimelineExport (target, {}), "");
        EXPECT_EQ (main->beginStandaloneTimelineExport (exportTarget ("second.wav"), {}), "A timeline export is already running.");
        main->cancelStandaloneTimelineExport();
    }

    ASSERT_TRUE (finished());
    EXPECT_EQ (main->timelineExportJob->message(), "Timeline export cancelled.");
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (exportTarget ("second.wav").exists());
}

TEST_F (StandaloneTimelineExport, ARateChangeOrAChangedClipEndsTheExport)
{
    auto& take = recordTake (*main, 0.0, 1.0, 0.1f);
    const auto target = exportTarget ("changed.wav");

    {
        const std::scoped_lock hold (main->processorMutex);
        ASSERT_EQ (main->beginStandaloneTimelineExport (target, {}), "");
        main->setRateAndBufferSizeDetails (16000.0, 128);
    }

    ASSERT_TRUE (finished());
    EXPECT_EQ (main->timelineExportJob->message(), "The audio settings changed. Export the timeline again.");
    EXPECT_FALSE (target.exists());

    main->setRateAndBufferSizeDetails (exportRate, 128);

    {
        const std::scoped_lock hold (main->processorMutex);
        ASSERT_EQ (main->beginStandaloneTimelineExport (target, {}), "");
        ++take.audioRevision;
    }

    ASSERT_TRUE (finished());
    EXPECT_EQ (main->timelineExportJob->message(), "The clip audio changed. Export the timeline again.");
    EXPECT_FALSE (target.exists());
}
} // namespace teqo::test
