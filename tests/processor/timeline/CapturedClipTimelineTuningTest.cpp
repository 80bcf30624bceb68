#include "processor/timeline/SourceTuningWorker.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A tuning worker the test finishes by hand: it records what was asked and hands out the
// result of the newest request once `finish` was called.
struct ScriptedTuner final : SourceTuningWorker
{
    struct Shared
    {
        std::vector<std::pair<std::uint64_t, SourceTuningSettings>> submitted;
        std::optional<Result> finished;
        std::uint64_t lastId = 0;
        int cancels = 0;
    };

    explicit ScriptedTuner (std::shared_ptr<Shared> s) : shared (std::move (s)) {}

    std::uint64_t submit (const juce::AudioBuffer<float>&, double, SourceTuningSettings settings) override
    {
        shared->finished.reset();
        shared->submitted.emplace_back (++shared->lastId, settings);
        return shared->lastId;
    }

    std::optional<Result> take() override { return std::exchange (shared->finished, std::nullopt); }

    void cancel() override
    {
        ++shared->lastId;
        ++shared->cancels;
        shared->finished.reset();
    }

    std::shared_ptr<Shared> shared;
};

struct SourceTuningOfTakes : ::testing::Test
{
    std::shared_ptr<ScriptedTuner::Shared> tuner = std::make_shared<ScriptedTuner::Shared>();
    SourceTuningWorker::Factory previous = SourceTuningWorker::factory();
    std::unique_ptr<AudioPluginAudioProcessor> main;

    void SetUp() override
    {
        SourceTuningWorker::factory() = [shared = tuner] { return std::make_unique<ScriptedTuner> (shared); };
        main = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    }

    void TearDown() override
    {
        main.reset();
        SourceTuningWorker::factory() = previous;
    }

    CapturedClipTimeline& timeline() { return timelineOf (*main); }

    // Finishes the newest request with tuned audio of the clip's length.
    void finishNewest (int samples)
    {
        auto audio = std::make_shared<juce::AudioBuffer<float>> (1, samples);
        audio->clear();
        tuner->finished = SourceTuningWorker::Result { tuner->lastId, audio };
        timeline().updateTuning();
    }
};
} // namespace

TEST_F (SourceTuningOfTakes, OnlyClipsThatAreTunedAreRenderedAndTheNewestRequestWins)
{
    auto& plain = recordTake (*main, 0.0, 0.5, 0.1f);
    auto& tuned = recordTake (*main, 1.0, 0.5, 0.2f);
    timeline().updateTuning();
    EXPECT_TRUE (tuner->submitted.empty()) << "global 0 and no clip of its own: nothing to render";
    EXPECT_TRUE (timeline().tuningReady (true, false));

    ASSERT_TRUE (main->setSourceTuning (0.5f, false, 4, "maj"));
    ASSERT_EQ (tuner->submitted.size(), 1u) << "only the clip with its own tuning";
    EXPECT_FALSE (timeline().tuningReady (true, false));

    // A second change before the first render came back: the first result is not stored.
    ASSERT_TRUE (main->setSourceTuning (0.7f, false, 4, "maj"));
    ASSERT_EQ (tuner->submitted.size(), 2u);
    tuner->finished = SourceTuningWorker::Result { tuner->submitted.front().first, std::make_shared<juce::AudioBuffer<float>> (1, 24000) };
    timeline().updateTuning();
    EXPECT_EQ (tuned.tunedSource, nullptr);

    finishNewest (24000);
    EXPECT_NE (tuned.tunedSource, nullptr);
    EXPECT_EQ (plain.tunedSource, nullptr);
    EXPECT_TRUE (timeline().tuningReady (true, false));
    EXPECT_EQ (main->tunedSource, tuned.tunedSource) << "the active clip's render plays in the processor";
}

TEST_F (SourceTuningOfTakes, AKeyChangeMattersOnlyWhereTheScaleUsesIt)
{
    recordTake (*main, 0.0, 0.5, 0.1f);
    ASSERT_TRUE (main->setSourceTuning (0.5f, true, 2, "chromatic"));
    finishNewest (24000);
    const auto renders = tuner->submitted.size();

    ASSERT_TRUE (main->setSourceTuning (0.5f, true, 7, ""));
    EXPECT_EQ (tuner->submitted.size(), renders) << "chromatic ignores the key";

    ASSERT_TRUE (main->setSourceTuning (0.5f, true, -1, "maj"));
    const auto underMajor = tuner->submitted.size();
    EXPECT_GT (underMajor, renders);
    ASSERT_TRUE (main->setSourceTuning (0.5f, true, 9, ""));
    EXPECT_GT (tuner->submitted.size(), underMajor) << "a major scale follows its key";
}

TEST_F (SourceTuningOfTakes, PlaybackWaitsForAMissingRenderAndResumesByItself)
{
    recordTake (*main, 0.0, 0.5, 0.1f);
    ASSERT_TRUE (main->setSourceTuning (0.5f, true, 0, "maj"));
    main->standaloneClipPlaying = true;
    timeline().updateTuning();

    EXPECT_FALSE (main->standaloneClipPlaying.load());
    EXPECT_TRUE (main->sourceTuningPlaybackPending());

    finishNewest (24000);
    EXPECT_TRUE (main->standaloneClipPlaying.load()) << "resumed once the render arrived";
    EXPECT_FALSE (main->sourceTuningPlaybackPending());

    // With the bypass on, a wait ends at once.
    ASSERT_TRUE (main->setSourceTuning (0.8f, true, 0, "maj"));
    main->standaloneClipPlaying = true;
    timeline().updateTuning();
    ASSERT_TRUE (main->sourceTuningPlaybackPending());
    main->setSourceTuningBypass (true);
    EXPECT_TRUE (main->standaloneClipPlaying.load());
}

TEST_F (SourceTuningOfTakes, WithoutARendererARenderFailsAndPlaybackDoesNotWait)
{
    SourceTuningWorker::factory() = nullptr;
    auto& clip = recordTake (*main, 0.0, 0.5, 0.1f);
    ASSERT_TRUE (main->setSourceTuning (0.5f, true, 0, "min"));

    EXPECT_TRUE (clip.tuningFailed);
    main->setStandaloneClipPlaying (true, false);
    EXPECT_TRUE (main->standaloneClipPlaying.load());
    timeline().updateTuning();
    EXPECT_TRUE (main->standaloneClipPlaying.load());
}

TEST_F (SourceTuningOfTakes, UnknownKeysAndScalesAreRefused)
{
    recordTake (*main, 0.0, 0.5, 0.1f);
    const auto edits = main->undoHistory->size();
    EXPECT_FALSE (main->setSourceTuning (0.5f, true, 12, "maj"));
    EXPECT_FALSE (main->setSourceTuning (0.5f, true, 0, "dorian"));
    EXPECT_FALSE (main->setSourceTuning (std::numeric_limits<float>::quiet_NaN(), true, 0, "maj"));
    EXPECT_EQ (main->undoHistory->size(), edits);

    EXPECT_TRUE (main->setSourceTuning (0.5f, true, 0, "maj"));
    EXPECT_EQ (main->undoHistory->next (false)->label, "Change global tuning");
    EXPECT_EQ (main->monitorTuningScale.load(), 1) << "the monitor hears the global tuning at once";
}
} // namespace teqo::test
