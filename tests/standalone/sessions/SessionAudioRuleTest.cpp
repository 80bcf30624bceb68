#include "cloud/SessionAudio.h"
#include "processor/playback/BackingTrack.h"
#include "processor/playback/BackingTrackAnalysis.h"
#include "standalone/sessions/StandaloneSessionFile.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"
#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

// One rule of what a session holds: an import it could not hold is refused at once, a save never
// writes what its load refuses, and what was taken in comes back when the session is opened.
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct NoAnalysis final : teqo::BackingTrackAnalyser
{
    teqo::BackingTrackAnalysis analyse (const juce::AudioBuffer<float>&, double, const std::function<bool()>&) override { return {}; }
};

// A PCM WAV whose samples are zeros the file system need not store, so even 67 million frames
// cost nothing to write.
juce::File sparseWav (const juce::File& file, int channels, double rate, int bits, juce::int64 frames)
{
    const auto header = teqo::test::rawPcmWav (channels, rate, bits, frames, 0);
    file.getParentDirectory().createDirectory();

    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out.write (header.getData(), header.getSize());
    }

    std::filesystem::resize_file (file.getFullPathName().toStdString(), header.getSize() + (std::uintmax_t) (frames * channels * bits / 8));
    return file;
}

struct SessionAudioRule : testing::Test
{
    SessionAudioRule()
    {
        teqo::BackingTrackAnalyser::factory() = [] { return std::make_unique<NoAnalysis>(); };
        processor->prepareToPlay (48000.0, 512);
    }

    ~SessionAudioRule() override
    {
        processor.reset();
        teqo::BackingTrackAnalyser::factory() = nullptr;
    }

    static bool settle (AudioPluginAudioProcessor& p)
    {
        return teqo::test::runMessageLoopUntil ([&p]
        {
            p.pollStandaloneBacking();
            return ! p.backingLoading && ! p.backingAnalysing;
        }, 60000);
    }

    juce::Result save()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return teqo::StandaloneSessionFile::save (session, state, [] { return true; });
    }

    // Opens the session as the program does: its media placed locally, the state given to a
    // fresh processor. The opened processor's backing track, or the open's failure.
    juce::Result open (std::shared_ptr<const teqo::BackingTrackData>& track)
    {
        teqo::StandaloneSessionFile::Loaded loaded;
        const auto result = teqo::StandaloneSessionFile::load (session, media, "TeqoParameters", loaded, [] { return true; });

        if (result.failed())
            return result;

        const teqo::ScopedTrustedMediaFolder trusted (media);
        auto opened = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
        opened->prepareToPlay (48000.0, 512);

        {
            const std::scoped_lock hold (opened->processorMutex);
            opened->setStateInformation (loaded.state.getData(), (int) loaded.state.getSize());
        }

        if (! settle (*opened))
            return juce::Result::fail ("the opened session's backing track never settled");

        track = opened->standaloneBackingAudio();
        return juce::Result::ok();
    }

    juce::File root = teqo::test::temporaryHome().getChildFile ("rule");
    juce::File session = root.getChildFile ("song.teqosession");
    juce::File media = root.getChildFile ("media");
    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
};

TEST_F (SessionAudioRule, ABackingTrackIsImportedOnlyWhenTheSessionCanHoldItAndEverySavedSessionOpens)
{
    const struct
    {
        const char* name;
        int channels;
        double rate;
        int bits;
        juce::int64 frames;
        bool holds;
    } cases[] = {
        { "48 kHz stereo, 1 s", 2, 48000.0, 16, 48000, true },
        { "192 kHz 16-bit mono, 350 s", 1, 192000.0, 16, 67'200'000, false },
        { "768 kHz mono, 5 s", 1, 768000.0, 16, 5 * 768000, false },
        { "4 kHz mono, 30 s", 1, 4000.0, 16, 30 * 4000, false },
        { "40 channels at 48 kHz, 2 s", 40, 48000.0, 16, 2 * 48000, false },
        { "384 kHz 8-bit mono, one frame too many", 1, 384000.0, 8, teqo::sessionAudio::maxFrames + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->restoreStandaloneBacking (juce::var());
        const auto file = sparseWav (root.getChildFile ("source.wav"), c.channels, c.rate, c.bits, c.frames);

        ASSERT_TRUE (processor->importStandaloneBacking (file, "Song"));
        ASSERT_TRUE (settle (*processor));
        const auto imported = processor->standaloneBackingAudio();
        file.deleteFile();

        if (c.holds)
        {
            ASSERT_NE (imported, nullptr) << processor->backingMessage;
        }
        else
        {
            EXPECT_EQ (imported, nullptr);
            EXPECT_EQ (processor->backingMessage, teqo::sessionAudio::refusedMessage);
        }

        const auto saved = save();
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

        std::shared_ptr<const teqo::BackingTrackData> reopened;
        const auto opened = open (reopened);
        ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        EXPECT_EQ (reopened != nullptr, c.holds);

        if (imported != nullptr && reopened != nullptr)
        {
            EXPECT_EQ (reopened->id, imported->id);
        }
    }
}

// The rule's edges, read from the header alone.
TEST_F (SessionAudioRule, HoldsFilesUpToEachOfItsLimits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const struct
    {
        int channels;
        double rate;
        juce::int64 frames;
        bool holds;
    } cases[] = {
        { 1, 8000.0, 1, true },
        { 1, 7999.0, 8000, false },
        { 1, 384000.0, teqo::sessionAudio::maxFrames, true },
        { 1, 384001.0, 1000, false },
        { 32, 48000.0, 100, true },
        { 33, 48000.0, 100, false },
        { 2, 48000.0, 0, false },
    };

    for (const auto& c : cases)
    {
        const auto file = sparseWav (root.getChildFile ("edge.wav"), c.channels, c.rate, 8, c.frames);
        EXPECT_EQ (teqo::sessionAudio::check (formats, file).wasOk(), c.holds) << c.channels << " channels, " << c.rate << " Hz, " << c.frames;
    }

    root.getChildFile ("text.wav").replaceWithText ("not audio");
    EXPECT_TRUE (teqo::sessionAudio::check (formats, root.getChildFile ("text.wav")).failed());
}

// A track placed before the rule existed (a saved state naming a library file) is kept, but the
// save refuses it by name rather than write a session that would not open, and the previous
// session file stays.
TEST_F (SessionAudioRule, ASaveRefusesAudioItsLoadWouldRefuseAndKeepsThePreviousFile)
{
    ASSERT_TRUE (save().wasOk());
    juce::MemoryBlock before;
    ASSERT_TRUE (session.loadFileAsData (before));

    const auto library = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO/Backing Tracks");
    const auto file = sparseWav (library.getChildFile ("old.wav"), 1, 4000.0, 16, 4000);
    const auto state = juce::JSON::parse (R"({"id": "old", "name": "Old", "start": 0, "volume": 1, "keyDecision": "pending", "path": )"
                                          + juce::JSON::toString (file.getFullPathName()) + "}");
    ASSERT_TRUE (processor->restoreStandaloneBacking (state));
    ASSERT_TRUE (settle (*processor));
    ASSERT_NE (processor->standaloneBackingAudio(), nullptr) << processor->backingMessage;

    const auto saved = save();
    EXPECT_EQ (saved.getErrorMessage(), "Session audio cannot be opened again: old.wav. Remove it from the session before saving.");
    juce::MemoryBlock after;
    ASSERT_TRUE (session.loadFileAsData (after));
    EXPECT_EQ (after, before);
}
} // namespace
