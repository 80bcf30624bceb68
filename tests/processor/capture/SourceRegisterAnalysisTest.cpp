#include "processor/capture/SourceRegisterAnalysis.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
// A 16-bit PCM WAV file of any channel count and rate whose first channel holds
// value (frame); the other channels are silent.
juce::File writeFirstChannelWav (const juce::String& name, int channels, double rate, juce::int64 frames,
                     const std::function<float (juce::int64)>& value)
{
    auto bytes = test::rawPcmWav (channels, rate, 16, frames, frames);
    auto* data = static_cast<char*> (bytes.getData()) + (bytes.getSize() - (std::size_t) (frames * channels * 2));

    for (juce::int64 frame = 0; frame < frames; ++frame)
    {
        const auto sample = (juce::uint16) (juce::int16) juce::roundToInt (juce::jlimit (-1.0f, 1.0f, value (frame)) * 32767.0f);
        data[frame * channels * 2] = (char) (sample & 0xff);
        data[frame * channels * 2 + 1] = (char) (sample >> 8);
    }

    const auto file = test::temporaryHome().getChildFile (name);
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

std::function<float (juce::int64)> tone (double hz, double rate)
{
    return [hz, rate] (juce::int64 frame) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) frame / rate); };
}

// Waits, running the message loop, until the analysis has published a result for the key.
juce::var resultFor (SourceRegisterAnalysis& analysis, const juce::String& key, const juce::String& path)
{
    juce::var result = analysis.request (key, path);
    test::runMessageLoopUntil ([&] {
        result = analysis.request (key, path);
        return result["status"].toString() != "analysing";
    }, 10000);
    return result;
}

TEST (SourceRegisterAnalysis, FindsTheRegisterOfARecording)
{
    const struct
    {
        double hz;
        const char* status;
        const char* vocalRegister;
    } cases[] = {
        { 110.0, "ready", "lower" },
        { 170.0, "uncertain", "unknown" }, // in the gap between the registers
        { 220.0, "ready", "higher" },
    };

    SourceRegisterAnalysis analysis;
    EXPECT_EQ (analysis.request ({}, {})["status"].toString(), "unavailable");

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.hz);
        const auto file = writeFirstChannelWav (juce::String (row.hz) + ".wav", 2, 48000.0, 3 * 48000, tone (row.hz, 48000.0));
        const auto key = "clip:" + file.getFullPathName() + ":144000:48000";

        const auto result = resultFor (analysis, key, file.getFullPathName());
        EXPECT_EQ (result["status"].toString(), row.status);
        EXPECT_EQ (result["register"].toString(), row.vocalRegister);
        EXPECT_NEAR ((double) result["medianHz"], row.hz, row.hz * 0.02);
    }

    EXPECT_EQ (analysis.request ({}, {})["status"].toString(), "unavailable");
}

// The page's register object: the pitch range only when it is one, an unknown register by name.
TEST (SourceRegisterAnalysis, ThePagesObjectGivesAPitchRangeOnlyWhenItIsOne)
{
    struct Row
    {
        const char* name;
        int vocalRegister;
        double lowHz;
        double highHz;
        const char* registerName;
        bool range;
    };

    for (const auto& row : { Row { "lower, with a range", 1, 110.0, 220.0, "lower", true },
                             Row { "higher, one pitch", 2, 330.0, 330.0, "higher", true },
                             Row { "no low end", 2, 0.0, 330.0, "higher", false },
                             Row { "low end above the high end", 1, 300.0, 200.0, "lower", false },
                             Row { "register 3", 3, 110.0, 220.0, "unknown", true },
                             Row { "register -1", -1, 110.0, 220.0, "unknown", true } })
    {
        VocalRegisterProfile profile;
        profile.vocalRegister = static_cast<VocalRegisterProfile::Register> (row.vocalRegister);
        profile.medianHz = 180.0;
        profile.lowHz = row.lowHz;
        profile.highHz = row.highHz;

        const auto object = SourceRegisterAnalysis::snapshot ("ready", profile);
        juce::StringArray keys;
        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        EXPECT_EQ (object["register"].toString(), row.registerName) << row.name;
        EXPECT_EQ (keys.joinIntoString (","), row.range ? "status,register,medianHz,confidence,voicedFraction,lowHz,highHz"
                                                         : "status,register,medianHz,confidence,voicedFraction")
            << row.name;
    }
}

TEST (SourceRegisterAnalysis, WindowsSpreadOverTheRecording)
{
    const struct
    {
        const char* name;
        std::int64_t length;
        double rate;
        std::vector<std::int64_t> starts;
    } cases[] = {
        { "half a second", 24000, 48000.0, { 0 } },
        { "two seconds", 88200, 44100.0, { 0, 44100 } },
        { "two and a half seconds", 110250, 44100.0, { 0, 33075, 66150 } },
        { "twenty seconds", 960000, 48000.0, { 0, 130285, 260571, 390857, 521142, 651428, 781714, 912000 } },
        { "ten minutes", 600 * 48000, 48000.0, { 0, 4107428, 8214857, 12322285, 16429714, 20537142, 24644571, 28752000 } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (SourceRegisterAnalysis::windowStarts (row.length, row.rate), row.starts);
    }
}

TEST (SourceRegisterAnalysis, ReadsExactlyTheWindowsOfTheFile)
{
    // Twenty seconds, silent except where the eight windows lie: every frame read is voiced.
    const auto starts = SourceRegisterAnalysis::windowStarts (960000, 48000.0);
    const auto inWindow = [&starts] (juce::int64 frame)
    {
        return std::any_of (starts.begin(), starts.end(), [frame] (auto start) { return frame >= start && frame < start + 48000; });
    };
    const auto voice = tone (220.0, 48000.0);
    const auto file = writeFirstChannelWav ("twenty.wav", 1, 48000.0, 960000, [&] (juce::int64 frame) { return inWindow (frame) ? voice (frame) : 0.0f; });

    VocalRegisterDetector detector;
    SourceRegisterAnalysis::analyseFile (file, detector, {});
    EXPECT_EQ (detector.frames, 8u * 47u);
    EXPECT_EQ (detector.pitches.size(), detector.frames);

    // Half a second at 48 kHz: one window of 24000 samples, 4000 at 8 kHz, 22 frames.
    VocalRegisterDetector shortTake;
    SourceRegisterAnalysis::analyseFile (writeFirstChannelWav ("half.wav", 1, 48000.0, 24000, voice), shortTake, {});
    EXPECT_EQ (shortTake.frames, 22u);
}

TEST (SourceRegisterAnalysis, RefusesFilesOutsideItsBounds)
{
    const struct
    {
        const char* name;
        int channels;
        double rate;
        bool analysed;
    } cases[] = {
        { "8000 Hz", 1, 8000.0, true },
        { "7999 Hz", 1, 7999.0, false },
        { "64 channels", 64, 48000.0, true },
        { "65 channels", 65, 48000.0, false },
    };

    SourceRegisterAnalysis analysis;

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto file = writeFirstChannelWav (juce::String (row.name).replaceCharacter (' ', '-') + ".wav", row.channels, row.rate,
                                    (juce::int64) row.rate * 2, tone (110.0, row.rate));

        VocalRegisterDetector detector;
        SourceRegisterAnalysis::analyseFile (file, detector, {});
        EXPECT_EQ (detector.frames > 0, row.analysed);

        const auto result = resultFor (analysis, row.name, file.getFullPathName());
        EXPECT_EQ (result["status"].toString(), row.analysed ? "ready" : "uncertain");
        EXPECT_EQ (result["register"].toString(), row.analysed ? "lower" : "unknown");
    }

    VocalRegisterDetector missing;
    SourceRegisterAnalysis::analyseFile (test::temporaryHome().getChildFile ("missing.wav"), missing, {});
    EXPECT_EQ (missing.frames, 0u);
}

// A named pipe that the analysis blocks on when it opens it, until this side opens it too.
class Pipe
{
public:
    explicit Pipe (const juce::String& name) : file (test::temporaryHome().getChildFile (name))
    {
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    }

    // Opens the writing end once the reader has opened the other; false when no reader came.
    bool openOnceReaderArrives()
    {
        for (int waited = 0; waited < 10000 && descriptor < 0; waited += 2)
        {
            descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (descriptor < 0 && errno == ENXIO)
                juce::Thread::sleep (2);
        }
        return descriptor >= 0;
    }

    // Ends the pipe: the reader sees no audio at all.
    void close()
    {
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
    }

    ~Pipe() { close(); }

    juce::File file;

private:
    int descriptor = -1;
};

TEST (SourceRegisterAnalysis, ANewRequestDropsTheRunningAnalysis)
{
    SourceRegisterAnalysis analysis;
    Pipe first ("first.wav"), second ("second.wav");

    EXPECT_EQ (analysis.request ("first", first.file.getFullPathName())["status"].toString(), "analysing");
    ASSERT_TRUE (first.openOnceReaderArrives()) << "the worker is reading the first file";

    EXPECT_EQ (analysis.request ("second", second.file.getFullPathName())["status"].toString(), "analysing");
    first.close();

    // The worker opens the second file only once it is done with the first.
    ASSERT_TRUE (second.openOnceReaderArrives());
    EXPECT_EQ (analysis.request ("second", second.file.getFullPathName())["status"].toString(), "analysing")
        << "the first analysis stored no result";
    {
        const std::scoped_lock hold (analysis.state->mutex);
        EXPECT_EQ (analysis.state->completed, 0u);
    }

    second.close();
    const auto result = resultFor (analysis, "second", second.file.getFullPathName());
    EXPECT_EQ (result["status"].toString(), "uncertain");
    const std::scoped_lock hold (analysis.state->mutex);
    EXPECT_EQ (analysis.state->completed, 2u);
}

TEST (SourceRegisterAnalysis, TheProcessorAnalysesItsFinishedTakeOnly)
{
    auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    EXPECT_EQ (processor->sourceRegisterState()["status"].toString(), "unavailable");

    const auto file = writeFirstChannelWav ("take.wav", 1, 48000.0, 2 * 48000, tone (220.0, 48000.0));
    processor->userRecordingFilePath = file.getFullPathName();
    processor->recordBufferLen.store (2 * 48000);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor->sourceRegisterState()["status"].toString() == "ready"; }));
    EXPECT_EQ (processor->sourceRegisterState()["register"].toString(), "higher");

    // A take under way leaves nothing to analyse; the finished take is analysed again.
    processor->captureArmed.store (true);
    EXPECT_EQ (processor->sourceRegisterState()["status"].toString(), "unavailable");
    processor->captureArmed.store (false);
    EXPECT_EQ (processor->sourceRegisterState()["status"].toString(), "analysing");
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return processor->sourceRegisterState()["status"].toString() == "ready"; }));

    file.deleteFile();
    EXPECT_EQ (processor->sourceRegisterState()["status"].toString(), "unavailable");
}
} // namespace
} // namespace teqo
