#include "processor/PluginProcessor.h"
#include "processor/playback/SharedAudioBuffer.h"
#include "utilities/RealtimeAudioState.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
struct Counted
{
    int value = 0;
    std::shared_ptr<int> payload;
};

TEST (RealtimeAudioState, AReaderWithoutAPublishKeepsTheDefault)
{
    teqo::RealtimeAudioState<Counted> state;
    EXPECT_EQ (state.read().value, 0);
    EXPECT_EQ (state.read().payload, nullptr);
}

TEST (RealtimeAudioState, AReadAfterAPublishSeesItAndASecondReadKeepsTheSlot)
{
    teqo::RealtimeAudioState<Counted> state;
    state.writing() = { 7, std::make_shared<int> (7) };
    state.publish();

    const auto* first = &state.read();
    EXPECT_EQ (first->value, 7);
    const auto* second = &state.read();
    EXPECT_EQ (second, first);
    EXPECT_EQ (second->value, 7);
}

TEST (RealtimeAudioState, OnlyTheNewestOfSeveralPublishesIsReadAndTheOthersAreReleased)
{
    teqo::RealtimeAudioState<Counted> state;
    std::array<std::weak_ptr<int>, 3> published;

    for (int i = 0; i < 3; ++i)
    {
        auto payload = std::make_shared<int> (i + 1);
        published[(size_t) i] = payload;
        state.writing() = { i + 1, std::move (payload) };
        state.publish();
    }

    // The first two came back to the writer and were reset there.
    EXPECT_TRUE (published[0].expired());
    EXPECT_TRUE (published[1].expired());
    EXPECT_EQ (state.read().value, 3);
    EXPECT_EQ (*state.read().payload, 3);

    // The next publish gives the reader's previous slot back to the writer only after the
    // reader has taken the newer one.
    state.writing() = { 4, std::make_shared<int> (4) };
    state.publish();
    EXPECT_FALSE (published[2].expired()) << "the reader may still be reading it";
    EXPECT_EQ (state.read().value, 4);
    state.writing() = { 5, nullptr };
    state.publish();
    EXPECT_TRUE (published[2].expired());
}

TEST (RealtimeAudioState, ResetBringsBackTheDefaults)
{
    teqo::RealtimeAudioState<Counted> state;
    state.writing() = { 9, std::make_shared<int> (9) };
    state.publish();
    ASSERT_EQ (state.read().value, 9);

    state.reset();
    EXPECT_EQ (state.read().value, 0);
    state.writing().value = 10;
    state.publish();
    EXPECT_EQ (state.read().value, 10);
}

// A value that shows any mix of two publishes: every word carries the same sequence number.
struct Stamped
{
    std::array<std::uint64_t, 32> words {};
    std::shared_ptr<const std::uint64_t> owned;
};

TEST (RealtimeAudioState, WriterAndReaderThreadsNeverSeeTornOrOlderValues)
{
    const auto seed = [] {
        if (const auto* fromEnvironment = std::getenv ("TEQO_TEST_SEED"))
            return (unsigned) std::strtoul (fromEnvironment, nullptr, 10);
        return std::random_device {}();
    }();
    SCOPED_TRACE ("seed " + std::to_string (seed));

    constexpr std::uint64_t publishes = 200'000;
    teqo::RealtimeAudioState<Stamped> state;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        std::mt19937 random (seed);

        for (std::uint64_t sequence = 1; sequence <= publishes; ++sequence)
        {
            auto& slot = state.writing();
            slot.words.fill (sequence);
            slot.owned = std::make_shared<const std::uint64_t> (sequence);
            state.publish();

            if (random() % 64 == 0)
                std::this_thread::yield();
        }

        writerDone = true;
    });

    std::uint64_t last = 0, reads = 0, torn = 0, older = 0;

    const auto check = [&]
    {
        const auto& value = state.read();
        const auto sequence = value.words[0];

        for (const auto word : value.words)
            torn += word != sequence ? 1 : 0;

        // The reader looks through a raw pointer, as the audio thread does.
        if (const auto* owned = value.owned.get(); owned != nullptr && *owned != sequence)
            ++torn;

        older += sequence < last ? 1 : 0;
        last = sequence;
        ++reads;
    };

    while (! writerDone.load())
        check();

    writer.join();
    check();

    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (older, 0u);
    EXPECT_EQ (last, publishes) << "the last read must see the last publish";
    EXPECT_GT (reads, 1u);
}

TEST (RealtimeAudioState, VocalPreviewFramesStartEmpty)
{
    teqo::RealtimeAudioState<AudioPluginAudioProcessor::VocalPreviewRenderFrame> frames;
    const auto& frame = frames.read();
    EXPECT_EQ (frame.dry, nullptr);
    EXPECT_EQ (frame.wet, nullptr);
    EXPECT_EQ (frame.sampleRate, 44100.0);
    EXPECT_EQ (frame.hostStartSample, 0);
}

TEST (SharedAudioBuffer, AnEmptyHolderReadsTheOneEmptyBuffer)
{
    teqo::SharedAudioBuffer buffer;
    EXPECT_TRUE (buffer.isEmpty());
    EXPECT_EQ (&buffer.read(), &teqo::SharedAudioBuffer::empty());
    EXPECT_EQ (buffer.read().getNumChannels(), 0);
    EXPECT_EQ (buffer.read().getNumSamples(), 0);
    EXPECT_EQ (buffer.sharedSamples(), nullptr);

    buffer.write().setSize (1, 4);
    EXPECT_FALSE (buffer.isEmpty());
    EXPECT_EQ (buffer.read().getNumSamples(), 4);
}

TEST (SharedAudioBuffer, WritingSamplesThatAHandOverSlotHoldsMakesACopy)
{
    teqo::SharedAudioBuffer buffer;
    juce::AudioBuffer<float> samples (2, 8);
    samples.clear();
    samples.setSample (0, 0, 0.5f);
    buffer = std::move (samples);

    teqo::RealtimeAudioState<std::shared_ptr<const juce::AudioBuffer<float>>> handOver;
    handOver.writing() = buffer.sharedSamples();
    handOver.publish();
    const auto* published = handOver.read().get();

    auto& writable = buffer.write();
    EXPECT_NE (&writable, published);
    writable.setSample (0, 0, -1.0f);

    EXPECT_EQ (published->getSample (0, 0), 0.5f);
    EXPECT_EQ (buffer.read().getSample (0, 0), -1.0f);
}

TEST (SharedAudioBuffer, AnUnsharedBufferIsWrittenInPlaceAndCopiesShare)
{
    teqo::SharedAudioBuffer buffer;
    buffer = juce::AudioBuffer<float> (1, 16);
    const auto* before = &buffer.read();
    EXPECT_EQ (&buffer.write(), before);

    auto copy = buffer;
    EXPECT_EQ (&copy.read(), &buffer.read());
    EXPECT_NE (&copy.write(), &buffer.read()) << "a shared buffer is copied before writing";
}
} // namespace
