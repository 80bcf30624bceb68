#include "processor/results/ResultRecoveryRecords.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"
#include "utilities/ProcessorTimer.h"

#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

namespace
{
using teqo::test::blobOf;
using Wrapper = juce::AudioProcessor::WrapperType;
using Processor = AudioPluginAudioProcessor;

constexpr auto savedJobId = "5f0c6a5e-8d2b-4f4a-9c61-3b7e2d1a9f00";

struct RecordingJobWork final : teqo::SavedJobWork
{
    juce::Array<double> resumedAt, recoveredAt;
    void resumeSavedCloudJob() override { resumedAt.add (juce::Time::getMillisecondCounterHiRes()); }
    void recoverMissingProcessedFile() override { recoveredAt.add (juce::Time::getMillisecondCounterHiRes()); }
};

struct StoredRecovery final : teqo::ResultRecoveryRecords
{
    juce::var stored;
    juce::var record() const override { return stored; }
    void rememberProcessedFile (const juce::String&) override {}
    void setRecord (const juce::var& value) override { stored = value; }
    void setSourceHash (const juce::String&) override {}
};

class SavedJobAndClipAudio : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File media = folderName.getFile();
    std::unique_ptr<teqo::ScopedTrustedMediaFolder> trusted;

    void SetUp() override
    {
        ASSERT_TRUE (media.createDirectory());
        trusted = std::make_unique<teqo::ScopedTrustedMediaFolder> (media);
    }

    void TearDown() override { media.deleteRecursively(); }

    juce::File wav (const char* name, juce::int64 modifiedMillis)
    {
        auto file = media.getChildFile (name);
        const auto bytes = teqo::test::encodeAudio ("wav", teqo::test::testSignal (1, 4410), 44100.0, 16);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (file.setLastModificationTime (juce::Time (modifiedMillis)));
        return file;
    }

    // A processor's own state with some properties replaced, loaded into a new processor of that kind.
    std::unique_ptr<Processor> loaded (Wrapper wrapper, const std::function<void (juce::XmlElement&, const juce::String& clipId)>& edit,
                                       const std::function<void (Processor&)>& prepareSource = {})
    {
        auto source = teqo::test::makeProcessor (wrapper, false);

        if (prepareSource)
            prepareSource (*source);

        juce::MemoryBlock blob;
        source->getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        edit (*xml, source->workspace.getClipId());

        auto target = teqo::test::makeProcessor (wrapper, false);
        target->savedJobWork = std::make_unique<RecordingJobWork>();
        target->resultRecoveryRecords = std::make_unique<StoredRecovery>();
        const auto state = blobOf (*xml);
        target->setStateInformation (state.getData(), (int) state.getSize());
        return target;
    }
};

TEST_F (SavedJobAndClipAudio, DecidesWhetherTheSavedJobIsResumed)
{
    const auto settings = R"({"voice": "Tenor", "transpose": 0})";
    const struct
    {
        const char* name;
        const char* id;
        juce::String key;
        const char* settings;
        bool otherClip, cancel;
        int phase;
    } cases[] = {
        { "valid job id", savedJobId, "", settings, false, false, 8 },
        { "cancel pending", savedJobId, "", settings, false, true, 7 },
        { "request id only", "", juce::String::repeatedString ("k", 36), settings, false, false, 8 },
        { "request id too long", "", juce::String::repeatedString ("k", 129), settings, false, false, 0 },
        { "job id not in the service's form", "job-1", "", settings, false, false, 0 },
        { "no settings anywhere", savedJobId, "", "null", false, false, 0 },
        { "another clip's job", savedJobId, "", settings, true, false, 0 },
    };

    for (const auto& c : cases)
    {
        auto processor = loaded (Wrapper::wrapperType_VST3, [&] (juce::XmlElement& x, const juce::String& clipId)
        {
            x.setAttribute ("cloudJobId", c.id);
            x.setAttribute ("cloudJobKey", c.key);
            x.setAttribute ("cloudJobSettings", c.settings);
            x.setAttribute ("cloudJobClipId", c.otherClip ? "another" : clipId);
            x.setAttribute ("cloudJobCancelPending", c.cancel);
        });

        const auto pending = c.phase != 0;
        EXPECT_EQ (processor->savedCloudJobPending.load(), pending) << c.name;
        EXPECT_EQ (processor->cloudJobPhase.load(), c.phase) << c.name;
        EXPECT_EQ (processor->processing.load(), pending) << c.name;
        EXPECT_EQ (processor->savedJobTimer != nullptr, pending) << c.name;
        EXPECT_EQ (processor->savedCloudJob.handle.jobId, c.id) << "kept for the next save: " << c.name;
    }
}

TEST_F (SavedJobAndClipAudio, SettingsSavedOnlyInTheJobRecordAreFound)
{
    auto processor = loaded (Wrapper::wrapperType_VST3, [] (juce::XmlElement& x, const juce::String&)
    {
        x.setAttribute ("cloudJobId", savedJobId);
        x.setAttribute ("cloudJobSettings", "null");
        x.removeAttribute ("cloudJobClipId"); // defaults to the workspace's clip
    },
    [] (Processor& source)
    {
        source.workspace.remember (juce::JSON::parse (juce::String (R"({"id": ")") + savedJobId + R"(", "clipId": ")"
                                                      + source.workspace.getClipId() + R"(", "state": "running", "settings": {"voice": "Alto"}})"));
    });

    EXPECT_TRUE (processor->savedCloudJobPending.load());
    EXPECT_EQ (processor->savedCloudJob.settings["voice"].toString(), "Alto");
}

TEST_F (SavedJobAndClipAudio, TheTimerFirstTicksAfterOneSecondAndTheStartTimeCountsFromTheSavedStart)
{
    const auto now = juce::Time::currentTimeMillis();
    const auto loadedAt = juce::Time::getMillisecondCounterHiRes();
    auto processor = loaded (Wrapper::wrapperType_VST3, [now] (juce::XmlElement& x, const juce::String& clipId)
    {
        x.setAttribute ("cloudJobId", savedJobId);
        x.setAttribute ("cloudJobSettings", R"({"voice": "Tenor"})");
        x.setAttribute ("cloudJobClipId", clipId);
        x.setAttribute ("cloudJobStartedAt", juce::String (now - 90000));
    });

    EXPECT_NEAR (processor->cloudJobStartTime.load(), loadedAt * 0.001 - 90.0, 1.0);

    // The framework's timer thread may fire a timer early by part of its own last wait, so only
    // a wide margin below the second is held: nothing resumes in the first 300 ms. The time is
    // the one the resume recorded, so a loaded machine that runs the loop late changes nothing.
    auto& work = dynamic_cast<RecordingJobWork&> (*processor->savedJobWork);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! work.resumedAt.isEmpty(); }, 30000));
    EXPECT_GE (work.resumedAt.getFirst() - loadedAt, 300.0);
    EXPECT_EQ (work.recoveredAt.size(), 1) << "the recovery is tried on the same tick";

    auto future = loaded (Wrapper::wrapperType_VST3, [now] (juce::XmlElement& x, const juce::String& clipId)
    {
        x.setAttribute ("cloudJobId", savedJobId);
        x.setAttribute ("cloudJobSettings", R"({"voice": "Tenor"})");
        x.setAttribute ("cloudJobClipId", clipId);
        x.setAttribute ("cloudJobStartedAt", juce::String (now + 600000));
    });
    EXPECT_NEAR (future->cloudJobStartTime.load(), juce::Time::getMillisecondCounterHiRes() * 0.001, 1.0);
}

TEST_F (SavedJobAndClipAudio, LoadsTheClipAudioAndDropsAResultOlderThanItsRecording)
{
    const juce::int64 base = 1700000000000;
    const auto recovery = R"({"jobId": ")" + juce::String (savedJobId) + R"("})";

    const struct
    {
        const char* name;
        Wrapper wrapper;
        juce::int64 processedAge; // relative to the recording; 0: no processed file
        bool processedIsFolder, sessionNamesPair, withRecovery;
        bool processedPresent, recoveryNeeded;
    } cases[] = {
        { "newer result", Wrapper::wrapperType_VST3, 5000, false, false, false, true, false },
        { "older result", Wrapper::wrapperType_VST3, -5000, false, false, false, false, false },
        { "older result named by the session", Wrapper::wrapperType_Standalone, -5000, false, true, false, true, false },
        { "result file deleted, with a recovery record", Wrapper::wrapperType_VST3, 0, false, false, true, false, true },
        { "result path names a folder", Wrapper::wrapperType_VST3, 0, true, false, true, false, true },
        { "result file deleted, no record", Wrapper::wrapperType_VST3, 0, false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        media.deleteRecursively();
        media.createDirectory();
        const auto recording = wav ("take.wav", base);
        auto processed = media.getChildFile ("result.wav");

        if (c.processedAge != 0)
            processed = wav ("result.wav", base + c.processedAge);
        else if (c.processedIsFolder)
            processed.createDirectory();

        auto processor = loaded (c.wrapper, [&] (juce::XmlElement& x, const juce::String&)
        {
            x.setAttribute ("userRecordingFilePath", recording.getFullPathName());
            x.setAttribute ("processedRecordingFilePath", processed.getFullPathName());

            if (c.sessionNamesPair)
                x.setAttribute ("standaloneSessionMedia", "{\"sourcePath\": " + juce::JSON::toString (recording.getFullPathName())
                                                              + ", \"resultPath\": " + juce::JSON::toString (processed.getFullPathName()) + "}");
            if (c.withRecovery)
                x.setAttribute ("processedFileRecovery", recovery);
        });

        EXPECT_EQ (processor->recordBufferLen.load(), 4410);
        EXPECT_NEAR (processor->standaloneClipDuration, 0.1, 1.0e-9);
        EXPECT_EQ (processor->processedAvailable.load(), c.processedPresent);
        EXPECT_EQ (processor->processedFileRecoveryNeeded.load(), c.recoveryNeeded);
        // The recovery is the active take's worker's to run, when the timeline made one.
        auto* timeline = processor->captureTimeline.get();
        auto* runner = timeline != nullptr && timeline->activeClipWorker() != nullptr ? timeline->activeClipWorker() : processor.get();
        EXPECT_EQ (runner->savedJobTimer != nullptr, c.recoveryNeeded);
        EXPECT_EQ (processor->cloudJobPhase.load(), 0);
        EXPECT_FALSE (processor->processing.load());
    }
}

// A path outside the trusted folders is never opened, but a project moved to another machine
// keeps it: the next save writes it back as it came.
TEST_F (SavedJobAndClipAudio, AudioPathsOutsideTheTrustedFoldersAreKeptButNotFollowed)
{
    const auto outside = juce::File::createTempFile (".wav");
    const auto bytes = teqo::test::encodeAudio ("wav", teqo::test::testSignal (1, 4410), 44100.0, 16);
    ASSERT_TRUE (outside.replaceWithData (bytes.getData(), bytes.getSize()));

    for (const auto& path : { outside.getFullPathName(), media.getFullPathName() + "/../" + outside.getFileName() })
    {
        auto processor = loaded (Wrapper::wrapperType_VST3, [&] (juce::XmlElement& x, const juce::String&)
        {
            x.setAttribute ("userRecordingFilePath", path);
            x.setAttribute ("processedRecordingFilePath", path);
        });

        EXPECT_EQ (processor->recordBufferLen.load(), 0) << path;
        EXPECT_EQ (processor->processedBuffer.getNumSamples(), 0) << path;
        EXPECT_FALSE (processor->processedAvailable.load()) << path;
        EXPECT_EQ (processor->userRecordingFilePath.get(), path);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("userRecordingFilePath"), path);
        EXPECT_EQ (xml->getStringAttribute ("processedRecordingFilePath"), path);
    }

    outside.deleteFile();
}
} // namespace
