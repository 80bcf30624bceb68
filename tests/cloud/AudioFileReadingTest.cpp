#include "cloud/AudioFileReading.h"

#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One file to read: made by a framework writer from a test signal, or by hand.
struct FileSpec
{
    juce::String format = "wav";  // "wav", "aiff", "flac", "raw" (hand-written PCM WAV) or "text"
    int channels = 1;
    double rate = 44100.0;
    juce::int64 frames = 1000;
    int bits = 16;
    float peak = 0.5f;
    juce::int64 announcedFrames = -1;  // raw files only: a header announcing more than is stored
    float poison = 0.0f;               // written into frame 10 of channel 0 when not 0 (float WAV only)
};

struct ReadArgs
{
    double target = 44100.0;
    double maxSeconds = -1.0;
    bool keepStereo = false;
    bool resultAudio = false;
    juce::int64 maxDecodedBytes = 0;
};

struct AudioFileReadCase
{
    std::string name;
    FileSpec file;
    ReadArgs args;
    std::string message;    // empty: success
    int channels = 1;       // expected on success
    int frames = 1000;      // expected on success
};

juce::File writeFile (const FileSpec& spec)
{
    const auto file = test::temporaryHome().getNonexistentChildFile ("input", spec.format == "raw" ? ".wav" : "." + spec.format);

    if (spec.format == "text")
    {
        file.replaceWithText ("not audio");
        return file;
    }

    if (spec.format == "raw")
    {
        const auto announced = spec.announcedFrames >= 0 ? spec.announcedFrames : spec.frames;
        file.replaceWithData (test::rawPcmWav (spec.channels, spec.rate, spec.bits, announced, spec.frames).getData(),
                              static_cast<size_t> (spec.frames * spec.channels * spec.bits / 8 + 44));
        return file;
    }

    auto signal = test::testSignal (spec.channels, static_cast<int> (spec.frames), spec.peak);

    if (spec.poison != 0.0f)
        signal.setSample (0, 10, spec.poison);

    const auto bytes = test::encodeAudio (spec.format, signal, spec.rate, spec.bits);
    EXPECT_GT (bytes.getSize(), 0u) << "the writer refused the test file";
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// What a same-rate read must give: the signal, or its mean over all channels.
juce::AudioBuffer<float> expectedSameRate (const FileSpec& spec, bool stereo)
{
    const auto signal = test::testSignal (spec.channels, static_cast<int> (spec.frames), spec.peak);

    if (stereo)
        return signal;

    return test::makeBuffer (1, signal.getNumSamples(), [&] (int, int frame)
    {
        float sum = 0.0f;

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            sum += signal.getSample (channel, frame) / static_cast<float> (signal.getNumChannels());

        return sum;
    });
}

float peakOfAllChannels (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    return peak;
}

class AudioFileReading : public ::testing::Test
{
protected:
    AudioFileReading() { formats.registerBasicFormats(); }

    juce::Result read (const FileSpec& spec, const ReadArgs& args, juce::AudioBuffer<float>& out, double& duration,
                       const std::function<bool()>& shouldContinue = NeverCancel {})
    {
        return readStandaloneAudioFile (formats, writeFile (spec), args.target, out, duration, args.maxSeconds,
                                        args.keepStereo, args.resultAudio, shouldContinue, args.maxDecodedBytes);
    }

    juce::AudioFormatManager formats;
};

TEST_F (AudioFileReading, RefusesSamplesNarrowerThanAByte)
{
    // A mono AIFF whose second COMM chunk, after the sound data, makes its samples 4 bits wide:
    // its frame is then zero bytes long to the framework's reader.
    juce::MemoryOutputStream aiff;
    const auto writeComm = [&aiff] (short bits)
    {
        const unsigned char rate44100[] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        aiff.write ("COMM", 4);
        aiff.writeIntBigEndian (18);
        aiff.writeShortBigEndian (1);
        aiff.writeIntBigEndian (1000);
        aiff.writeShortBigEndian (bits);
        aiff.write (rate44100, sizeof (rate44100));
    };

    aiff.write ("FORM", 4);
    aiff.writeIntBigEndian (4 + 26 + 16 + 2000 + 26);
    aiff.write ("AIFF", 4);
    writeComm (16);
    aiff.write ("SSND", 4);
    aiff.writeIntBigEndian (8 + 2000);
    aiff.writeIntBigEndian (0);
    aiff.writeIntBigEndian (0);
    aiff.writeRepeatedByte (0x11, 2000);
    writeComm (4);

    const auto file = test::temporaryHome().getChildFile ("narrow.aiff");
    ASSERT_TRUE (file.replaceWithData (aiff.getData(), aiff.getDataSize()));

    juce::AudioBuffer<float> out;
    double duration = 0.0;
    const auto result = readStandaloneAudioFile (formats, file, 44100.0, out, duration, -1.0, false, false, NeverCancel {}, -1);
    EXPECT_EQ (result.getErrorMessage(), audioFileMessage::emptyOrUnsupported);
}

TEST_F (AudioFileReading, ReadsChecksAndConvertsEveryFormat)
{
    const juce::String tooLong = audioFileMessage::tooLongStart;
    const std::vector<AudioFileReadCase> cases {
        { "mono WAV unchanged", { "wav", 1 }, {}, "", 1, 1000 },
        { "stereo AIFF kept", { "aiff", 2 }, { .keepStereo = true }, "", 2, 1000 },
        { "stereo FLAC averaged", { "flac", 2 }, {}, "", 1, 1000 },
        { "24-bit FLAC kept stereo as a result", { "flac", 2, 44100.0, 5000, 24 }, { .keepStereo = true, .resultAudio = true }, "", 2, 5000 },
        { "six channels kept stereo become their mean", { "wav", 6 }, { .keepStereo = true }, "", 1, 1000 },
        { "64 channels are read", { "raw", 64 }, {}, "", 1, 1000 },
        { "65 channels are refused", { "raw", 65 }, {}, audioFileMessage::emptyOrUnsupported },
        { "no frames", { "raw", 1, 44100.0, 0 }, {}, audioFileMessage::emptyOrUnsupported },
        { "not audio", { "text" }, {}, audioFileMessage::unreadable },
        { "limit 0 refuses one frame", { "wav", 1, 44100.0, 1 }, { .maxSeconds = 0.0 }, audioFileMessage::processingDisabled },
        { "limit NaN is no limit", { "aiff" }, { .maxSeconds = notANumber }, "", 1, 1000 },
        { "exactly the limit", { "wav", 1, 8000.0, 8000 }, { .target = 8000.0, .maxSeconds = 1.0 }, "", 1, 8000 },
        { "one frame over the limit", { "wav", 1, 8000.0, 8001 }, { .target = 8000.0, .maxSeconds = 1.0 },
          (tooLong + "1" + audioFileMessage::tooLongEnd).toStdString() },
        { "over a fractional limit", { "flac", 1, 8000.0, 100001 }, { .target = 8000.0, .maxSeconds = 12.5 },
          (tooLong + "12.5" + audioFileMessage::tooLongEnd).toStdString() },
        { "target rate 0", { "wav" }, { .target = 0.0 }, audioFileMessage::rateUnsupported },
        { "target rate NaN", { "wav" }, { .target = notANumber }, audioFileMessage::rateUnsupported },
        { "44100 to 48000 rounds to the nearest frame", { "aiff" }, { .target = 48000.0 }, "", 1, 1088 },
        { "a half frame rounds to even", { "wav", 1, 8000.0, 3 }, { .target = 12000.0 }, "", 1, 4 },
        { "never fewer than one frame", { "wav", 1, 48000.0, 1 }, { .target = 8000.0 }, "", 1, 1 },
        { "stereo resampled and kept", { "flac", 2, 48000.0, 4800 }, { .target = 44100.0, .keepStereo = true }, "", 2, 4410 },
        { "cap holds the mono frames", { "wav", 1 }, { .maxDecodedBytes = 4000 }, "", 1, 1000 },
        { "one mono frame over the cap", { "wav", 1, 44100.0, 1001 }, { .maxDecodedBytes = 4000 }, audioFileMessage::tooLarge },
        { "kept stereo counts both channels", { "wav", 2, 44100.0, 501 }, { .keepStereo = true, .maxDecodedBytes = 4000 }, audioFileMessage::tooLarge },
        { "the converted length counts too", { "wav", 1, 44100.0, 1000 }, { .target = 88200.0, .maxDecodedBytes = 4000 }, audioFileMessage::tooLarge },
        { "default cap: one mono frame over", { "raw", 1, 44100.0, 0, 8, 0.5f, 33554433 }, {}, audioFileMessage::tooLarge },
        { "result cap: one stereo frame over", { "raw", 2, 44100.0, 0, 8, 0.5f, 33554433 }, { .keepStereo = true, .resultAudio = true },
          audioFileMessage::tooLarge },
        { "NaN in a mono read", { "wav", 1, 44100.0, 1000, 32, 0.5f, -1, std::numeric_limits<float>::quiet_NaN() }, {},
          audioFileMessage::notFinite },
        { "infinity in a mono result", { "wav", 2, 44100.0, 1000, 32, 0.5f, -1, std::numeric_limits<float>::infinity() },
          { .resultAudio = true }, audioFileMessage::notFinite },
        { "NaN in a kept stereo read", { "wav", 2, 44100.0, 1000, 32, 0.5f, -1, std::numeric_limits<float>::quiet_NaN() },
          { .keepStereo = true }, audioFileMessage::notFinite },
        { "NaN through the resampler", { "wav", 1, 48000.0, 1000, 32, 0.5f, -1, std::numeric_limits<float>::quiet_NaN() },
          { .target = 44100.0 }, audioFileMessage::notFinite },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        juce::AudioBuffer<float> out (3, 7);
        out.clear();
        double duration = -5.0;
        const auto result = read (row.file, row.args, out, duration);

        if (! row.message.empty())
        {
            EXPECT_EQ (result.getErrorMessage().toStdString(), row.message);
            EXPECT_EQ (out.getNumChannels(), 3) << "out must stay untouched on failure";
            EXPECT_EQ (out.getNumSamples(), 7);
            EXPECT_EQ (duration, -5.0);
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (out.getNumChannels(), row.channels);
        EXPECT_EQ (out.getNumSamples(), row.frames);
        EXPECT_DOUBLE_EQ (duration, static_cast<double> (row.file.frames) / row.file.rate);

        if (row.file.rate == row.args.target && row.file.format != "raw")
        {
            const auto expected = expectedSameRate (row.file, row.channels == 2);

            for (int channel = 0; channel < row.channels; ++channel)
                for (int frame = 0; frame < row.frames; ++frame)
                    ASSERT_NEAR (out.getSample (channel, frame), expected.getSample (channel, frame), 1.0e-6f)
                        << "channel " << channel << " frame " << frame;
        }
    }
}

TEST_F (AudioFileReading, LimitsThePeakOfKeptStereoResultsOnly)
{
    const struct
    {
        const char* name;
        FileSpec file;
        ReadArgs args;
        float peak;
    } cases[] = {
        { "loud stereo result is scaled to 0.95", { "wav", 2, 44100.0, 1000, 32, 1.2f }, { .keepStereo = true, .resultAudio = true }, 0.95f },
        { "loud resampled result is scaled too", { "wav", 2, 48000.0, 4800, 32, 1.2f }, { .keepStereo = true, .resultAudio = true }, 0.95f },
        { "a peak of 0.95 is untouched", { "wav", 1, 44100.0, 1000, 32, 0.95f }, { .keepStereo = true, .resultAudio = true }, 0.95f },
        { "a quiet result is untouched", { "wav", 2, 44100.0, 1000, 32, 0.5f }, { .keepStereo = true, .resultAudio = true }, 0.5f },
        { "no scaling without keepStereo", { "wav", 1, 44100.0, 1000, 32, 1.2f }, { .resultAudio = true }, 1.2f },
        { "no scaling of a source", { "wav", 2, 44100.0, 1000, 32, 1.2f }, { .keepStereo = true }, 1.2f },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        juce::AudioBuffer<float> out;
        double duration = 0.0;
        ASSERT_TRUE (read (row.file, row.args, out, duration).wasOk());
        EXPECT_NEAR (peakOfAllChannels (out), row.peak, 1.0e-4f);
    }
}

TEST_F (AudioFileReading, CancelsBeforeTheFirstBlockAndAfterTheLast)
{
    const FileSpec threeBlocks { "flac", 2, 44100.0, 10000 };

    for (const int answersBeforeCancel : { 0, 1, 3 })
    {
        SCOPED_TRACE (answersBeforeCancel);
        int calls = 0;
        juce::AudioBuffer<float> out (1, 5);
        double duration = -1.0;
        const auto result = read (threeBlocks, {}, out, duration, [&] { return calls++ < answersBeforeCancel; });

        EXPECT_EQ (result.getErrorMessage(), juce::String (audioFileMessage::cancelled));
        EXPECT_EQ (calls, answersBeforeCancel + 1) << "asked before each block and once at the end";
        EXPECT_EQ (out.getNumSamples(), 5);
        EXPECT_EQ (duration, -1.0);
    }

    int calls = 0;
    juce::AudioBuffer<float> out;
    double duration = 0.0;
    EXPECT_TRUE (read (threeBlocks, {}, out, duration, [&] { return ++calls > 0; }).wasOk());
    EXPECT_EQ (calls, 4);
}

TEST_F (AudioFileReading, RefusesSamplesWiderThanAnyFormat)
{
    // An AIFF header announcing 36624-bit samples: the framework's reader would loop for ever.
    const auto bytes = juce::String ("Rk9STQAAAb5BSUZGQ09NTQAAABIAAgAAAGSPEEANrEQAAAAAAABTUw==");
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, bytes));

    const auto file = juce::File::createTempFile (".aiff");
    ASSERT_TRUE (file.replaceWithData (decoded.getData(), decoded.getDataSize()));

    juce::AudioBuffer<float> out;
    double duration = 0.0;
    const auto result = readStandaloneAudioFile (formats, file, 48000.0, out, duration, -1.0, false, false, NeverCancel {}, 0);
    file.deleteFile();

    EXPECT_EQ (result.getErrorMessage(), juce::String (audioFileMessage::emptyOrUnsupported));
}

TEST_F (AudioFileReading, DefaultCapHoldsExactlyItsFrames)
{
    // 33554432 mono frames are 128 MiB of floats: the default cap, exactly.
    juce::AudioBuffer<float> out;
    double duration = 0.0;
    const auto result = read ({ "raw", 1, 44100.0, 33554432, 8 }, {}, out, duration);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (out.getNumSamples(), 33554432);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}
} // namespace
} // namespace teqo
