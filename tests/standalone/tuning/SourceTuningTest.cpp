#include "standalone/tuning/SourceTuning.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace teqo
{
namespace
{
using Audio = std::shared_ptr<const juce::AudioBuffer<float>>;

SourceTuningSettings tuning (float amount)
{
    SourceTuningSettings made;
    made.amount = amount;
    made.scale = "maj";
    return made;
}

juce::AudioBuffer<float> marked (float mark, int channels = 1, int samples = 1600)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, mark + 0.001f * (float) (i % 7) + 0.01f * (float) c);
    return buffer;
}

// A render held at a gate: it says when it began and runs until released, stopping like the
// real render when its request is no longer wanted. Released, it returns the first channel.
struct RenderGate
{
    std::atomic<int> began { 0 };
    std::atomic<int> stopped { 0 };
    std::atomic<bool> open { false };

    SourceTuning::Options options()
    {
        SourceTuning::Options made;
        made.render = [this] (const juce::AudioBuffer<float>& source, double, const SourceTuningSettings&,
                              const std::function<bool()>& keepGoing) -> Audio
        {
            ++began;
            while (! open.load() && keepGoing())
                std::this_thread::yield();

            if (! keepGoing())
            {
                ++stopped;
                return nullptr;
            }

            auto copy = std::make_shared<juce::AudioBuffer<float>> (1, source.getNumSamples());
            copy->copyFrom (0, 0, source, 0, 0, source.getNumSamples());
            return copy;
        };
        return made;
    }
};

std::optional<SourceTuning::Result> awaitResult (SourceTuning& worker)
{
    std::optional<SourceTuning::Result> result;
    test::runMessageLoopUntil ([&] { return (result = worker.take()).has_value(); }, 10000);
    return result;
}

TEST (SourceTuning, RunsAThreadOfItsOwn)
{
    SourceTuning worker;
    EXPECT_EQ (worker.getThreadName(), "TEQO source tuning");
    EXPECT_TRUE (worker.isThreadRunning());
}

TEST (SourceTuning, TheNewestRequestWins)
{
    RenderGate gate;
    SourceTuning worker (gate.options());
    EXPECT_FALSE (worker.take().has_value());

    EXPECT_EQ (worker.submit (marked (0.1f), 16000.0, tuning (1.0f)), 1u);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return gate.began == 1; }));

    // The running render stops at its next checkpoint and the second one is rendered.
    EXPECT_EQ (worker.submit (marked (0.2f), 16000.0, tuning (1.0f)), 2u);
    gate.open = true;
    const auto result = awaitResult (worker);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->generation, 2u);
    ASSERT_NE (result->audio, nullptr);
    EXPECT_EQ (result->audio->getSample (0, 0), 0.2f);
    EXPECT_EQ (gate.stopped, 1);
    EXPECT_FALSE (worker.take().has_value());

    // Two quick submits: whether the first was still waiting or already running, only the
    // second is ever handed out.
    worker.submit (marked (0.3f), 16000.0, tuning (1.0f));
    worker.submit (marked (0.4f), 16000.0, tuning (1.0f));
    const auto second = awaitResult (worker);
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->generation, 4u);
    EXPECT_EQ (second->audio->getSample (0, 0), 0.4f);
}

TEST (SourceTuning, CancelDropsTheRunningRequestAndUsesUpAnId)
{
    RenderGate gate;
    SourceTuning worker (gate.options());
    worker.submit (marked (0.1f), 16000.0, tuning (1.0f));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return gate.began == 1; }));

    worker.cancel();
    gate.open = true;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return gate.stopped == 1; }));
    EXPECT_FALSE (worker.take().has_value());

    EXPECT_EQ (worker.submit (marked (0.5f), 16000.0, tuning (1.0f)), 3u);
    const auto result = awaitResult (worker);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->generation, 3u);
}

TEST (SourceTuning, AThreadThatDidNotStartAnswersAtOnceWithoutAudio)
{
    SourceTuning::Options options;
    options.start = [] (juce::Thread&) { return false; };
    SourceTuning worker (options);

    EXPECT_EQ (worker.submit (marked (0.1f), 16000.0, tuning (1.0f)), 1u);
    const auto result = worker.take();
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->generation, 1u);
    EXPECT_EQ (result->audio, nullptr);
    EXPECT_FALSE (worker.take().has_value());
}

TEST (SourceTuning, AmountZeroKeepsEveryChannelAndOtherAmountsRenderMono)
{
    SourceTuning worker;
    const auto stereo = marked (0.25f, 2);
    worker.submit (stereo, 16000.0, tuning (0.0f));
    const auto copy = awaitResult (worker);
    ASSERT_TRUE (copy.has_value() && copy->audio != nullptr);
    ASSERT_EQ (copy->audio->getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (stereo.getReadPointer (c), stereo.getReadPointer (c) + 1600, copy->audio->getReadPointer (c)));

    // The real render: a sung tone comes back mono and of the source's length.
    juce::AudioBuffer<float> sung (2, 8000);
    for (int i = 0; i < 8000; ++i)
        for (int c = 0; c < 2; ++c)
            sung.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 270.0 * i / 16000.0));
    worker.submit (sung, 16000.0, tuning (1.0f));
    const auto tuned = awaitResult (worker);
    ASSERT_TRUE (tuned.has_value() && tuned->audio != nullptr);
    EXPECT_EQ (tuned->audio->getNumChannels(), 1);
    EXPECT_EQ (tuned->audio->getNumSamples(), 8000);
}

TEST (SourceTuning, UnusableInputGivesNoAudio)
{
    // Two channels of 2^24 + 1 samples each, all reading one untouched zero page.
    std::unique_ptr<float, decltype (&std::free)> zeros ((float*) std::calloc (16777217, sizeof (float)), &std::free);
    float* const channels[] { zeros.get(), zeros.get() };
    const juce::AudioBuffer<float> huge (channels, 2, 16777217);

    auto nan = marked (0.1f);
    nan.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());

    const struct
    {
        const char* name;
        juce::AudioBuffer<float> source;
        double rate;
    } cases[] = {
        { "empty", juce::AudioBuffer<float> (1, 0), 16000.0 },
        { "three channels", marked (0.1f, 3), 16000.0 },
        { "7999 Hz", marked (0.1f), 7999.0 },
        { "384001 Hz", marked (0.1f), 384001.0 },
        { "an infinite rate", marked (0.1f), std::numeric_limits<double>::infinity() },
        { "a NaN in the first channel", nan, 16000.0 },
    };

    SourceTuning worker;
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto id = worker.submit (row.source, row.rate, tuning (1.0f));
        const auto result = awaitResult (worker);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->generation, id);
        EXPECT_EQ (result->audio, nullptr);
    }

    const auto id = worker.submit (huge, 16000.0, tuning (0.0f));
    const auto result = awaitResult (worker);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->generation, id);
    EXPECT_EQ (result->audio, nullptr);
}

TEST (SourceTuning, DestructionDuringARenderReturns)
{
    // The gate stays shut: only the exit request ends the render.
    RenderGate gate;
    auto worker = std::make_unique<SourceTuning> (gate.options());
    worker->submit (marked (0.1f), 16000.0, tuning (1.0f));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return gate.began == 1; }));
    worker.reset();
    EXPECT_EQ (gate.stopped, 1);

    // The real render, destroyed while it analyses a long take.
    std::atomic<int> began { 0 };
    SourceTuning::Options options;
    options.render = [&began] (const juce::AudioBuffer<float>& source, double rate, const SourceTuningSettings& settings,
                               const std::function<bool()>& keepGoing)
    {
        ++began;
        return SourceTuning::render (source, rate, settings, keepGoing, nullptr, {});
    };
    juce::AudioBuffer<float> take (1, 16000 * 600);
    take.clear();
    worker = std::make_unique<SourceTuning> (options);
    worker->submit (take, 16000.0, tuning (1.0f));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return began == 1; }));
    worker.reset();
}
} // namespace
} // namespace teqo
