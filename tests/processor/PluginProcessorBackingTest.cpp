#include "processor/playback/BackingTrack.h"
#include "processor/playback/BackingTrackAnalysis.h"
#include "processor/playback/BackingTrackLoader.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr const char* missing = "Backing track is missing. Drop the file into the lower lane to reload it.";

// The analysis every load gets; counts its runs.
struct BackingAnalysisScript
{
    std::atomic<int> runs { 0 };
    teqo::BackingTrackAnalysis answer;
};

struct ScriptFollowingAnalyser final : teqo::BackingTrackAnalyser
{
    explicit ScriptFollowingAnalyser (std::shared_ptr<BackingAnalysisScript> scriptToUse) : script (std::move (scriptToUse)) {}

    teqo::BackingTrackAnalysis analyse (const juce::AudioBuffer<float>&, double, const std::function<bool()>&) override
    {
        script->runs.fetch_add (1);
        return script->answer;
    }

    std::shared_ptr<BackingAnalysisScript> script;
};

juce::File libraryFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO").getChildFile ("Backing Tracks");
}

juce::File writeBackingWav (const juce::File& file, double rate, int frames)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = teqo::test::encodeAudio ("wav", teqo::test::testSignal (2, frames), rate, 16);
    juce::FileOutputStream out (file);
    out.write (bytes.getData(), bytes.getSize());
    return file;
}

juce::var savedState (const juce::File& file, const juce::String& id, double start, double volume,
                      const juce::String& keyDecision, const juce::var& analysis = {})
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("id", id);
    object->setProperty ("path", file.getFullPathName());
    object->setProperty ("name", "Song");
    object->setProperty ("start", start);
    object->setProperty ("volume", volume);
    object->setProperty ("keyDecision", keyDecision);

    if (! analysis.isVoid())
        object->setProperty ("analysis", analysis);

    return juce::var (object.get());
}

struct BackingFixture : testing::Test
{
    BackingFixture()
    {
        teqo::BackingTrackAnalyser::factory() = [script = script] { return std::make_unique<ScriptFollowingAnalyser> (script); };
        processor->prepareToPlay (48000.0, 512);
    }

    ~BackingFixture() override
    {
        processor.reset();
        teqo::BackingTrackAnalyser::factory() = nullptr;
    }

    // Polls as the timeline's tick would, until the load and its analysis have been taken.
    bool settle()
    {
        return teqo::test::runMessageLoopUntil ([this]
        {
            processor->pollStandaloneBacking();
            return ! processor->backingLoading && ! processor->backingAnalysing;
        }, 20000);
    }

    std::shared_ptr<BackingAnalysisScript> script = std::make_shared<BackingAnalysisScript>();
    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
};

TEST_F (BackingFixture, ASavedTrackInTheLibraryIsPlacedWithItsRangeVolumeAndSavedAnalysis)
{
    const auto file = writeBackingWav (libraryFolder().getChildFile ("id-1.wav"), 48000.0, 96000);
    const teqo::BackingTrackAnalysis saved { 100.0, 0.9, 0.85, 7, "maj", {}, false };

    ASSERT_TRUE (processor->restoreStandaloneBacking (savedState (file, "id-1", 1.5, 0.4, "kept", saved.state())));
    ASSERT_TRUE (settle());

    const auto track = processor->standaloneBackingAudio();
    ASSERT_NE (track, nullptr);
    EXPECT_EQ (track->start, 1.5);
    EXPECT_EQ (track->analysis->bpm, 100.0);
    EXPECT_EQ (script->runs.load(), 0) << "a current saved analysis is not made again";
    EXPECT_FLOAT_EQ (processor->backingVolume.load(), 0.4f);
    EXPECT_EQ (processor->standaloneBackingTrack["keyDecision"].toString(), "kept");
    EXPECT_EQ (processor->backingEndSample.load(), 48000 * 1.5 + 96000);
    EXPECT_TRUE (processor->backingMessage.isEmpty());
}

// A saved state names its file; only files inside the product's folders are read, and only
// regular files, so a crafted state can neither read an arbitrary file nor stall the loader on
// a pipe. The placed track stays.
TEST_F (BackingFixture, AStateNamingAFileOutsideTheLibraryOrNotARegularFileIsMissing)
{
    const auto placed = writeBackingWav (libraryFolder().getChildFile ("placed.wav"), 48000.0, 4800);
    ASSERT_TRUE (processor->restoreStandaloneBacking (savedState (placed, "placed", 0.0, 1.0, "pending")));
    ASSERT_TRUE (settle());

    const auto outside = writeBackingWav (teqo::test::temporaryHome().getChildFile ("elsewhere/song.wav"), 48000.0, 4800);
    const auto pipe = libraryFolder().getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& file : { outside, pipe, libraryFolder().getChildFile ("gone.wav"), libraryFolder().getChildFile ("../escape.wav") })
    {
        auto state = savedState (file, "other", 0.0, 1.0, "pending");

        if (file.getFileName() == "escape.wav")
            state.getDynamicObject()->setProperty ("path", libraryFolder().getFullPathName() + "/../escape.wav");

        processor->backingMessage = {};
        EXPECT_FALSE (processor->restoreStandaloneBacking (state)) << file.getFullPathName();
        EXPECT_EQ (processor->backingMessage, missing);
        EXPECT_FALSE (processor->backingLoading);
        ASSERT_NE (processor->standaloneBackingAudio(), nullptr);
        EXPECT_EQ (processor->standaloneBackingAudio()->id, "placed");
    }
}

TEST_F (BackingFixture, AVoidStateRemovesTheTrack)
{
    const auto file = writeBackingWav (libraryFolder().getChildFile ("id-2.wav"), 48000.0, 4800);
    ASSERT_TRUE (processor->restoreStandaloneBacking (savedState (file, "id-2", 0.0, 1.0, "pending")));
    ASSERT_TRUE (settle());
    ASSERT_NE (processor->standaloneBackingAudio(), nullptr);

    EXPECT_TRUE (processor->restoreStandaloneBacking (juce::var()));
    EXPECT_EQ (processor->standaloneBackingAudio(), nullptr);
    EXPECT_TRUE (processor->standaloneBackingTrack.isVoid());
    EXPECT_EQ (processor->backingEndSample.load(), 0);
}

TEST_F (BackingFixture, OnlyTheStandaloneMainInstanceHoldsATrack)
{
    const auto file = writeBackingWav (libraryFolder().getChildFile ("id-3.wav"), 48000.0, 4800);

    for (const auto wrapper : { Wrapper::wrapperType_VST3, Wrapper::wrapperType_Standalone })
    {
        auto other = teqo::test::makeProcessor (wrapper, wrapper == Wrapper::wrapperType_Standalone);
        EXPECT_FALSE (other->restoreStandaloneBacking (savedState (file, "id-3", 0.0, 1.0, "pending")));
        EXPECT_FALSE (other->importStandaloneBacking (file, {}));
        EXPECT_EQ (other->backingLoader, nullptr);
    }
}

// An import with a reliable analysed tempo sets the vocal lane's tempo once, unless the user set
// the tempo after the import began.
TEST_F (BackingFixture, AReliableImportedTempoSetsTheVocalLaneOnce)
{
    const auto source = writeBackingWav (teqo::test::temporaryHome().getChildFile ("song.wav"), 48000.0, 4800);

    const struct
    {
        const char* name;
        double confidence;
        bool userChangesTempo;
        float tempo;
    } cases[] = {
        { "reliable", 0.8, false, 100.0f },
        { "just below the confidence", 0.77, false, 120.0f },
        { "tempo changed after the import began", 0.8, true, 90.0f },
    };

    for (const auto& c : cases)
    {
        auto lane = processor->standaloneVocalLane.load();
        lane.tempo = 120.0f;
        ASSERT_TRUE (processor->setStandaloneVocalLane (lane));
        script->answer = { 100.0, c.confidence, 0.0, -1, {}, {}, false };

        ASSERT_TRUE (processor->importStandaloneBacking (source, {}));

        if (c.userChangesTempo)
        {
            lane.tempo = 90.0f;
            ASSERT_TRUE (processor->setStandaloneVocalLane (lane));
        }

        ASSERT_TRUE (settle()) << c.name;
        processor->pollStandaloneBacking();
        EXPECT_EQ (processor->standaloneVocalLane.load().tempo, c.tempo) << c.name;
        EXPECT_EQ (processor->standaloneBackingAudio()->name, "song") << c.name;
        EXPECT_EQ (processor->standaloneBackingTrack["keyDecision"].toString(), "pending") << c.name;
        EXPECT_TRUE (libraryFolder().getChildFile (processor->standaloneBackingAudio()->id + ".wav").existsAsFile()) << c.name;

        // Later polls never apply it again.
        lane.tempo = 70.0f;
        ASSERT_TRUE (processor->setStandaloneVocalLane (lane));
        processor->pollStandaloneBacking();
        EXPECT_EQ (processor->standaloneVocalLane.load().tempo, 70.0f) << c.name;
    }
}

TEST_F (BackingFixture, ASampleRateChangeReloadsTheTrackKeepingStartVolumeAndKeyDecision)
{
    const auto file = writeBackingWav (libraryFolder().getChildFile ("id-4.wav"), 48000.0, 48000);
    ASSERT_TRUE (processor->restoreStandaloneBacking (savedState (file, "id-4", 2.0, 0.3, "applied")));
    ASSERT_TRUE (settle());
    ASSERT_EQ (processor->standaloneBackingAudio()->sampleRate, 48000.0);

    processor->releaseResources();
    processor->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (processor->backingReloadRequested.load());
    processor->pollStandaloneBacking();
    ASSERT_TRUE (settle());

    const auto track = processor->standaloneBackingAudio();
    EXPECT_EQ (track->sampleRate, 44100.0);
    EXPECT_EQ (track->audio->getNumSamples(), 44100);
    EXPECT_EQ (track->start, 2.0);
    EXPECT_FLOAT_EQ (processor->backingVolume.load(), 0.3f);
    EXPECT_EQ (processor->standaloneBackingTrack["keyDecision"].toString(), "applied");
}

// A session file opened while the microphone is monitored must not keep it audible.
TEST_F (BackingFixture, LoadingAStateSwitchesTheAudibleMonitorOff)
{
    ASSERT_TRUE (processor->setStandaloneMonitoring (true));
    ASSERT_TRUE (processor->monitorEnabled.load());
    const auto generation = processor->monitoringRequestGeneration.load();

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FALSE (processor->monitorEnabled.load());
    EXPECT_GT (processor->monitoringRequestGeneration.load(), generation);

    // Nothing turns on over Bluetooth.
    processor->monitorRouteBlocked = true;
    EXPECT_FALSE (processor->setStandaloneMonitoring (true));
    EXPECT_FALSE (processor->monitorEnabled.load());
}
} // namespace
