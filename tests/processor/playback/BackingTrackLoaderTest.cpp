#include "processor/playback/BackingTrackLoader.h"

#include "cloud/AudioFileReading.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using Loader = teqo::BackingTrackLoader;

// An analyser the test scripts: it counts its runs and answers with the given analysis.
struct CountingAnalyser final : teqo::BackingTrackAnalyser
{
    explicit CountingAnalyser (std::shared_ptr<std::atomic<int>> runsToCount, teqo::BackingTrackAnalysis answerToGive)
        : runs (std::move (runsToCount)), answer (std::move (answerToGive)) {}

    teqo::BackingTrackAnalysis analyse (const juce::AudioBuffer<float>&, double, const std::function<bool()>&) override
    {
        runs->fetch_add (1);
        return answer;
    }

    std::shared_ptr<std::atomic<int>> runs;
    teqo::BackingTrackAnalysis answer;
};

juce::File writeTrackWav (const juce::String& name, int channels, double rate, int frames)
{
    const auto file = teqo::test::temporaryHome().getChildFile ("sources").getChildFile (name);
    file.getParentDirectory().createDirectory();
    const auto bytes = teqo::test::encodeAudio ("wav", teqo::test::testSignal (channels, frames), rate, 16);
    juce::FileOutputStream out (file);
    out.write (bytes.getData(), bytes.getSize());
    return file;
}

juce::File sparseFile (const juce::String& name, std::uintmax_t size)
{
    const auto file = teqo::test::temporaryHome().getChildFile (name);
    file.create();
    std::filesystem::resize_file (file.getFullPathName().toStdString(), size);
    return file;
}

juce::var savedRange (double start, const juce::var& analysis = {})
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("start", start);

    if (! analysis.isVoid())
        object->setProperty ("analysis", analysis);

    return juce::var (object.get());
}

struct LoaderFixture : testing::Test
{
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>> (0);
    teqo::BackingTrackAnalysis answer { 120.0, 0.8, 0.9, 0, "maj", {}, false };
    juce::File library = teqo::test::temporaryHome().getChildFile ("library");
    std::unique_ptr<Loader> loader;
    std::vector<Loader::Result> results;

    void start (bool withAnalyser = true)
    {
        Loader::AnalyserMaker maker;

        if (withAnalyser)
            maker = [this] { return std::make_unique<CountingAnalyser> (runs, answer); };

        loader = std::make_unique<Loader> (maker, library);
    }

    // Collects results until one is final: a failure or an analysed track.
    bool finish()
    {
        return teqo::test::runMessageLoopUntil ([this]
        {
            for (auto& result : loader->takeResults())
                results.push_back (std::move (result));

            return ! results.empty() && (results.back().track == nullptr || results.back().analysed);
        }, 20000);
    }
};

TEST_F (LoaderFixture, AFreshImportIsCopiedPlacedWholeAndThenAnalysed)
{
    start();
    const auto source = writeTrackWav ("song.wav", 2, 48000.0, 48000);
    const auto generation = loader->load (source, 48000.0, "song", "id-1", juce::var());
    ASSERT_TRUE (finish());

    ASSERT_EQ (results.size(), 2u);
    const auto& placed = *results[0].track;
    EXPECT_FALSE (results[0].analysed);
    EXPECT_FALSE (placed.analysis.has_value());
    EXPECT_EQ (results[0].generation, generation);
    EXPECT_EQ (placed.path, library.getChildFile ("id-1.wav").getFullPathName()) << "the library copy is named by the id";
    EXPECT_TRUE (library.getChildFile ("id-1.wav").existsAsFile());
    EXPECT_EQ (placed.start, 0.0);
    EXPECT_EQ (placed.sourceStart, 0.0);
    EXPECT_DOUBLE_EQ (placed.effectiveDuration(), 1.0);
    EXPECT_EQ (placed.audio->getNumChannels(), 2);
    EXPECT_EQ (placed.peaks.size(), 4000u); // 48000 samples in blocks of 12

    const auto& analysed = *results[1].track;
    EXPECT_TRUE (results[1].analysed);
    ASSERT_TRUE (analysed.analysis.has_value());
    EXPECT_EQ (analysed.analysis->bpm, 120.0);
    EXPECT_EQ (analysed.audio, placed.audio) << "the analysed copy shares the audio";
    EXPECT_EQ (runs->load(), 1);
}

TEST_F (LoaderFixture, ASavedCurrentAnalysisIsTakenWithoutRunningTheAnalyserAndAnOldOneIsMadeAgain)
{
    start();
    const auto source = writeTrackWav ("song.wav", 1, 48000.0, 24000);
    teqo::BackingTrackAnalysis saved { 93.0, 0.95, 0.7, 5, "min", {}, true };

    auto stale = saved.state();
    stale.getDynamicObject()->setProperty ("revision", "older-models");
    auto withNotice = saved.state();
    withNotice.getDynamicObject()->setProperty ("notice", "Something was off.");

    const struct
    {
        const char* name;
        juce::var analysis;
        int runs;
        double bpm;
    } cases[] = {
        { "current", saved.state(), 0, 93.0 },
        { "another revision", stale, 1, 120.0 },
        { "with a notice", withNotice, 1, 120.0 },
    };

    for (const auto& c : cases)
    {
        runs->store (0);
        results.clear();
        loader->load (source, 48000.0, "song", "id-2", savedRange (1.5, c.analysis));
        ASSERT_TRUE (finish()) << c.name;
        EXPECT_EQ (runs->load(), c.runs) << c.name;
        EXPECT_EQ (results.back().track->analysis->bpm, c.bpm) << c.name;
        EXPECT_EQ (results.back().track->start, 1.5) << c.name;
        EXPECT_EQ (results.back().track->path, source.getFullPathName()) << c.name << ": a restore keeps the file where it is";
    }

    EXPECT_FALSE (library.exists()) << "nothing is copied for a restore";
}

TEST_F (LoaderFixture, FailuresAreSentencesAndLeaveNoCopy)
{
    start();
    const auto source = writeTrackWav ("song.wav", 1, 48000.0, 4800);
    const auto blockedLibrary = teqo::test::temporaryHome().getChildFile ("not-a-folder");
    blockedLibrary.create();

    auto badTrim = savedRange (0.0);
    badTrim.getDynamicObject()->setProperty ("sourceStart", 5.0);

    const struct
    {
        const char* name;
        juce::File file;
        juce::var range;
        juce::File libraryToUse;
        juce::String message;
    } cases[] = {
        { "300 MB", sparseFile ("huge.wav", 300u * 1024u * 1024u), {}, library, Loader::tooLargeMessage },
        { "missing file", teqo::test::temporaryHome().getChildFile ("gone.wav"), {}, library, teqo::audioFileMessage::unreadable },
        { "start beyond a day", source, savedRange (90000.0), library, Loader::positionMessage },
        { "trim beyond the audio", source, badTrim, library, Loader::trimMessage },
        { "library cannot be made", source, {}, blockedLibrary.getChildFile ("Backing Tracks"), Loader::copyMessage },
    };

    for (const auto& c : cases)
    {
        loader = std::make_unique<Loader> ([this] { return std::make_unique<CountingAnalyser> (runs, answer); }, c.libraryToUse);
        results.clear();
        loader->load (c.file, 48000.0, "x", "id-3", c.range);
        ASSERT_TRUE (finish()) << c.name;
        ASSERT_EQ (results.size(), 1u) << c.name;
        EXPECT_EQ (results[0].track, nullptr) << c.name;
        EXPECT_EQ (results[0].message, c.message) << c.name;
    }

    EXPECT_EQ (runs->load(), 0);
    EXPECT_FALSE (library.exists());
}

// The size limit counts bytes on disk: exactly 256 MiB goes on to decoding, which then judges
// the content.
TEST_F (LoaderFixture, AFileOfExactly256MiBPassesTheSizeCheck)
{
    start();
    loader->load (sparseFile ("edge.wav", 268435456u), 48000.0, "x", "id-4", juce::var());
    ASSERT_TRUE (finish());
    ASSERT_EQ (results.size(), 1u);
    EXPECT_NE (results[0].message, Loader::tooLargeMessage);
    EXPECT_TRUE (results[0].message.isNotEmpty());
}

TEST_F (LoaderFixture, ANewerLoadSupersedesEveryResultOfTheOlderOne)
{
    start();
    const auto first = writeTrackWav ("first.wav", 2, 48000.0, 480000);
    const auto second = writeTrackWav ("second.wav", 1, 48000.0, 4800);
    loader->load (first, 48000.0, "first", "id-first", juce::var());
    const auto generation = loader->load (second, 48000.0, "second", "id-second", juce::var());
    ASSERT_TRUE (finish());

    for (const auto& result : results)
    {
        EXPECT_EQ (result.generation, generation);
        ASSERT_NE (result.track, nullptr);
        EXPECT_EQ (result.track->id, "id-second");
    }

    // A cancel leaves nothing to take, even of work that was still running.
    loader->load (first, 48000.0, "first", "id-again", juce::var());
    loader->cancel();
    EXPECT_TRUE (loader->takeResults().empty());
}

TEST_F (LoaderFixture, WithoutAnAnalyserTheTrackCarriesTheUnavailableNotice)
{
    start (false);
    loader->load (writeTrackWav ("song.wav", 1, 44100.0, 4410), 44100.0, "song", "id-5", juce::var());
    ASSERT_TRUE (finish());
    ASSERT_TRUE (results.back().track->analysis.has_value());
    EXPECT_EQ (results.back().track->analysis->notice, "Local analysis files are unavailable. Set tempo and key manually.");
}
} // namespace
