#include "processor/jobs/TightnessRender.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

std::vector<float> voiceLike (int count, std::uint32_t seed = 7)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = 0.3f * std::sin ((float) i * 0.01f) + 0.05f * (random.nextFloat() - 0.5f);
    return samples;
}

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
}

// A processor holding a take of `count` samples at `rate`.
std::unique_ptr<AudioPluginAudioProcessor> processorWithTake (double rate, int count, float timing)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (rate, 512);
    const auto take = voiceLike (count);
    processor->recordBuffer.copyFrom (0, 0, take.data(), count);
    processor->recordBufferLen = count;
    auto* parameter = processor->parameters.getParameter ("timing");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (timing));
    return processor;
}

TEST (TightnessRender, TimingZeroOrNaNCopiesTheSource)
{
    const auto source = voiceLike (1000);
    for (const auto timing : { 0.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto rendered = teqo::renderTightnessAudio (source.data(), 1000, 48000.0, timing);
        ASSERT_EQ (rendered.getNumSamples(), 1000);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (rendered.getSample (0, i), source[(size_t) i]);
    }
}

TEST (TightnessRender, FullTimingDelaysBy50msWithALongerTailAndIsDeterministic)
{
    const auto source = voiceLike (48000);
    const auto rendered = teqo::renderTightnessAudio (source.data(), 48000, 48000.0, 50.0f);
    ASSERT_EQ (rendered.getNumSamples(), 48000 + 2534);
    EXPECT_EQ (rendered.getMagnitude (0, 0, 2398), 0.0f) << "50 ms of silence first";
    EXPECT_GT (rendered.getMagnitude (0, 2402, 100), 0.0f);

    const auto again = teqo::renderTightnessAudio (source.data(), 48000, 48000.0, 50.0f);
    for (int i = 0; i < rendered.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i), again.getSample (0, i));

    // Another sampled input value moves the whole wander.
    auto changed = source;
    changed[0] += 0.001f;
    const auto other = teqo::renderTightnessAudio (changed.data(), 48000, 48000.0, 50.0f);
    EXPECT_NE (other.getSample (0, 40000), rendered.getSample (0, 40000));
}

TEST (TightnessRender, BadInputGivesNothing)
{
    const auto source = voiceLike (10);
    EXPECT_EQ (teqo::renderTightnessAudio (nullptr, 10, 48000.0, 10.0f).getNumSamples(), 0);
    EXPECT_EQ (teqo::renderTightnessAudio (source.data(), 0, 48000.0, 10.0f).getNumSamples(), 0);
    EXPECT_EQ (teqo::renderTightnessAudio (source.data(), 10, 0.0, 10.0f).getNumSamples(), 0);
    EXPECT_EQ (teqo::renderTightnessAudio (source.data(), 10, 48000.0, 10.0f).getNumChannels(), 1) << "ten samples hash all ten";
}

TEST (UploadRender, IsAMono16BitWavOfTheComputedLengthAndTheSameBytesTwice)
{
    auto processor = processorWithTake (48000.0, 96000, 50.0f);

    juce::MemoryBlock first, second;
    ASSERT_TRUE (processor->dumpToMemoryBlock (first, 44100.0f, false, false));
    ASSERT_TRUE (processor->dumpToMemoryBlock (second, 44100.0f, false, false));
    EXPECT_EQ (first, second);

    const auto reader = readWav (first);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, (std::int64_t) std::ceil ((96000 + 2534) * 44100.0 / 48000.0));

    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    EXPECT_LT (audio.getMagnitude (0, 0, 2150), 1.0e-3f) << "50 ms of leading silence, at 44.1 kHz";
}

TEST (UploadRender, WithoutTimingAtTheSameLengthRule)
{
    auto processor = processorWithTake (48000.0, 480'000, 30.0f);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (processor->dumpToMemoryBlock (bytes, 44100.0f, false, true));
    EXPECT_EQ (readWav (bytes)->lengthInSamples, 441'000);
}

TEST (UploadRender, RefusesWhatCannotBeRendered)
{
    auto processor = processorWithTake (48000.0, 4800, 0.0f);
    juce::MemoryBlock bytes;
    EXPECT_FALSE (processor->dumpToMemoryBlock (bytes, 0.0f, false, false));
    EXPECT_FALSE (processor->dumpToMemoryBlock (bytes, std::numeric_limits<float>::infinity(), false, false));

    // Source tuning on while the tuned take is missing.
    processor->sourceTuning.standaloneGlobalTuning = 0.5f;
    EXPECT_FALSE (processor->dumpToMemoryBlock (bytes, 44100.0f, false, false));
    processor->sourceTuning.standaloneGlobalTuning = 0.0f;

    // A result with a NaN cannot be written; a clean one is dithered 16-bit.
    processor->processedBuffer.setSize (2, 100);
    processor->processedBuffer.clear();
    EXPECT_TRUE (processor->dumpToMemoryBlock (bytes, 48000.0f, true, true));
    EXPECT_EQ (readWav (bytes)->numChannels, 2u);
    processor->processedBuffer.setSample (1, 50, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (processor->dumpToMemoryBlock (bytes, 48000.0f, true, true));

    processor->recordBufferLen = 0;
    EXPECT_FALSE (processor->dumpToMemoryBlock (bytes, 44100.0f, false, false));
}
} // namespace
