#include "web/ReferencePreparation.h"

#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using teqo::test::encodeAudio;
using teqo::test::testSignal;

struct PreparedFileCase
{
    const char* name;
    const char* format;
    double rate;
    int frames;
    bool saved;
    const char* error; // nullptr: prepared
};

class ReferenceFile : public testing::TestWithParam<PreparedFileCase>
{
};

TEST_P (ReferenceFile, IsCheckedAndMadeAMono44100Wav)
{
    const auto& c = GetParam();
    const auto source = encodeAudio (c.format, testSignal (2, c.frames), c.rate, 16);
    juce::MemoryBlock prepared;
    const auto result = teqo::prepareReferenceFile (source, juce::String ("take.") + c.format, c.saved, [] { return true; }, prepared);

    if (c.error != nullptr)
    {
        EXPECT_EQ (result.getErrorMessage(), c.error);
        EXPECT_TRUE (prepared.isEmpty());
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    if (c.saved)
    {
        EXPECT_EQ (prepared, source) << "a saved reference comes back as saved";
        return;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (prepared, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_NEAR ((double) reader->lengthInSamples, c.frames * 44100.0 / c.rate, 1.0);
}

INSTANTIATE_TEST_SUITE_P (
    Files,
    ReferenceFile,
    testing::Values (PreparedFileCase { "seven_seconds", "wav", 44100.0, 308700, false, nullptr },
                     PreparedFileCase { "six_point_nine_seconds", "wav", 44100.0, 304290, false, "Choose at least 7 seconds of clear singing." },
                     PreparedFileCase { "recorded_at_48k", "wav", 48000.0, 336000, false, nullptr },
                     PreparedFileCase { "flac", "flac", 44100.0, 308700, false, nullptr },
                     PreparedFileCase { "saved_three_seconds", "wav", 44100.0, 132300, true, nullptr },
                     PreparedFileCase { "saved_under_two_seconds", "wav", 44100.0, 88199, true, "Choose at least 7 seconds of clear singing." },
                     PreparedFileCase { "three_hundred_and_one_seconds", "wav", 8000.0, 2408000, false,
                                "This recording is too long to open. Choose a shorter file to select a section." }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ReferenceFile, PassesTheDecodersOwnMessageForAnUnreadableFile)
{
    const juce::MemoryBlock noise ("not audio at all", 16);
    juce::MemoryBlock prepared;
    const auto result = teqo::prepareReferenceFile (noise, "take.wav", false, [] { return true; }, prepared);
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (result.getErrorMessage().startsWith ("Choose at least")) << result.getErrorMessage();
    EXPECT_TRUE (prepared.isEmpty());
}
} // namespace
