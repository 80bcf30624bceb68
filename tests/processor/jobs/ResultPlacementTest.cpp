#include "cloud/AsyncJobClient.h"
#include "processor/jobs/ProcessorJobAdapter.h"
#include "processor/jobs/ResultPlacement.h"
#include "processor/results/ProcessedFileRecovery.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace teqo
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr auto placedJobId = "3f2a9c1e-7b4d-4e8f-9a6b-1c2d3e4f5a6b";
constexpr auto choirJobSettings = R"({"voice": "Alto", "operations": [{"type": "choir"}], "sourceRange": {"start": 0.5, "duration": 1},
    "access_token": "secret-token"})";

// A sine of `level` peak as a WAV file's bytes.
juce::MemoryBlock wavBytes (int channels, int samples, double rate, float level)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            audio.setSample (channel, i, level * (float) std::sin (0.05 * i));

    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                          (unsigned int) channels, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, samples);
    writer.reset();
    return bytes;
}

JobHttpReply audioReply (juce::MemoryBlock body, const juce::String& contentType = "application/octet-stream")
{
    JobHttpReply reply;
    reply.status = 200;
    reply.headers.set ("Content-Type", contentType);
    reply.body = std::move (body);
    return reply;
}

// A plug-in instance at 48 kHz holding one second of source audio in a file, with a succeeded
// job of its clip in its records, so a placed result can be recorded for recovery.
class ResultPlacement : public ::testing::Test
{
protected:
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (Wrapper::wrapperType_VST3, false);
    juce::StringArray confirmed;

    void SetUp() override
    {
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->clipPositionSampleRate = 48000.0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 48000; ++i)
                processor->recordBuffer.setSample (channel, i, 0.25f * (float) std::sin (0.01 * i));

        processor->recordBufferLen = 48000;
        // Where takes are written: only a file there is ever read for its hash.
        const auto source = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo/User Recordings/take.wav");
        source.getParentDirectory().createDirectory();
        source.replaceWithText ("take");
        processor->userRecordingFilePath = source.getFullPathName();
        processor->savedCloudJob.account = "singer@example.com";
        processor->savedCloudJob.handle = { placedJobId, "key", "fingerprint" };
        processor->processing = true;
        processor->workspace.remember (juce::JSON::parse (R"({"id": ")" + juce::String (placedJobId) + R"(", "state": "succeeded",
            "client_context": {"clip_id": ")" + processor->workspace.getClipId() + R"(", "source_revision": "s"}})"));
    }

    std::unique_ptr<ProcessorJobAdapter> adapterFor (const juce::String& settings)
    {
        auto adapter = std::make_unique<ProcessorJobAdapter> (*processor, settings);
        adapter->confirmResultDelivery = [this] (const juce::String& id) { confirmed.add (id); };
        adapter->nextJobGeneration();
        return adapter;
    }

    float blend() const { return processor->parameters.getRawParameterValue ("blend")->load(); }
};

TEST_F (ResultPlacement, PlacesRecordsAndFinishesAResult)
{
    auto adapter = adapterFor (choirJobSettings);
    adapter->placeResult (audioReply (wavBytes (1, 44100, 44100.0, 0.5f)), placedJobId, false);

    // On the job thread: fitted, written, recorded; the saved job is done with.
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), 48000);
    EXPECT_EQ (processor->processedBuffer.getNumChannels(), 1);
    EXPECT_LE (processor->processedBuffer.getMagnitude (0, 48000), 0.95f);
    EXPECT_TRUE (processor->processedAvailable.load());
    EXPECT_FALSE (processor->processing.load());
    EXPECT_EQ (processor->cloudJobPhase.load(), cloudJobPhase::placing);
    const juce::File written (processor->processedRecordingFilePath);
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getParentDirectory().getFileName(), "Processed");
    EXPECT_TRUE (processor->savedCloudJob.handle.jobId.isEmpty());
    EXPECT_TRUE (processor->savedCloudJob.handle.requestId.isEmpty());
    EXPECT_EQ (processor->savedCloudJob.handle.fingerprint, "fingerprint");

    const auto recovery = processor->resultRecoveryRecords->record();
    EXPECT_EQ (recovery["resultPath"].toString(), written.getFullPathName());
    EXPECT_EQ (recovery["sourceHash"].toString(), "d1905cf90af29a5ac3f99e105830eecc5b3b415b24e2d166a7ce4cf72b2f32e6"); // SHA-256 of "take"
    EXPECT_EQ (processor->workspace.resultSettings()["voice"].toString(), "Alto");
    EXPECT_FALSE (juce::JSON::toString (processor->workspace.savedState()).contains ("secret-token"));

    // On the message thread: the blend a choir starts with, the job recorded and confirmed.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor->cloudJobPhase.load() == cloudJobPhase::idle; }));
    EXPECT_FLOAT_EQ (blend(), 0.35f);
    EXPECT_TRUE (processor->resultDelivered.load());
    EXPECT_EQ (confirmed, juce::StringArray (placedJobId));
    EXPECT_EQ (processor->workspace.localResult (placedJobId)["resultPath"].toString(), written.getFullPathName());
}

TEST_F (ResultPlacement, AResultThatCannotBeReadLeavesThePreviousOneAlone)
{
    const juce::MemoryBlock notWav ("RIFF....WAVEjunk", 16);
    const JobHttpReply replies[] { audioReply (notWav), audioReply ({}), audioReply (wavBytes (1, 100, 0.0, 0.5f)) };

    for (const auto& reply : replies)
    {
        processor->processedBuffer.setSize (1, 7);
        processor->processing = true;
        processor->statusMessage = {};
        adapterFor (choirJobSettings)->placeResult (reply, placedJobId, false);

        EXPECT_EQ (processor->processedBuffer.getNumSamples(), 7);
        EXPECT_FALSE (processor->processing.load());
        EXPECT_EQ (processor->savedCloudJob.handle.jobId, placedJobId);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor->statusMessage.isNotEmpty(); }));
        EXPECT_EQ (processor->statusMessage, "Unable to process this audio. Please try again.");
        EXPECT_EQ (processor->cloudJobPhase.load(), cloudJobPhase::idle);
    }
}

TEST_F (ResultPlacement, ALateResultIsPlacedButItsHandlerChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> meanwhile;
    };

    const Case cases[] {
        { "another clip", [] (auto& p)
          {
              const std::scoped_lock lock (p.workspace.lock);
              p.workspace.clipId = "1f8fad5bd9cb469fa16570867728950e";
          } },
        { "a newer request", [] (auto& p) { p.processing = true; } },
        { "a newer job thread", [] (auto& p) { ProcessorJobAdapter (p, "{}").nextJobGeneration(); } },
    };

    for (const auto& testCase : cases)
    {
        processor->processing = true;
        auto adapter = adapterFor (choirJobSettings);
        adapter->placeResult (audioReply (wavBytes (2, 4800, 48000.0, 0.5f)), placedJobId, false);
        EXPECT_EQ (processor->processedBuffer.getNumSamples(), 4800) << testCase.name;
        testCase.meanwhile (*processor);

        test::runMessageLoopFor (50);
        EXPECT_FLOAT_EQ (blend(), 1.0f) << testCase.name;
        EXPECT_EQ (processor->cloudJobPhase.load(), cloudJobPhase::placing) << testCase.name;
        EXPECT_TRUE (confirmed.isEmpty()) << testCase.name;
    }
}

TEST_F (ResultPlacement, ItsPathsAreReadWhileTheJobThreadWritesThem)
{
    std::shared_ptr<ProcessorJobAdapter> adapter = adapterFor (choirJobSettings);
    std::atomic<bool> placed { false };
    std::thread job ([&]
    {
        adapter->placeResult (audioReply (wavBytes (1, 44100, 44100.0, 0.5f)), placedJobId, false);
        placed = true;
    });

    // The message thread shows the clip meanwhile.
    juce::String shown;
    while (! placed.load())
        shown = processor->processedRecordingFilePath.get() + processor->userRecordingFilePath.get() + processor->voice.get();

    job.join();
    EXPECT_TRUE (juce::File (processor->processedRecordingFilePath.get()).existsAsFile());
}

TEST_F (ResultPlacement, AJobKeepsTheClipItStartedWithAndLeavesANewerJobAlone)
{
    auto adapter = adapterFor (choirJobSettings);
    const auto startClip = processor->workspace.getClipId();
    processor->beginWorkspaceSource (false, false);

    // Read on the job thread: the values handed over when the job started.
    const auto clip = test::onWorkerThread ([&] { return adapter->clipContext(); });
    ASSERT_TRUE (clip.has_value());
    EXPECT_EQ (clip->clipId, startClip);
    EXPECT_EQ (clip->clipRecord["id"].toString(), startClip);

    // A newer job has the processor now: the old one's phase and handle go nowhere.
    adapterFor ("{}");
    processor->cloudJobPhase = cloudJobPhase::creating;
    const auto savedHandle = processor->savedCloudJob.handle;
    adapter->setCloudJobPhase (cloudJobPhase::running);
    adapter->storeSavedJobHandle ({ "1f8fad5b-d9cb-469f-a165-70867728950e", "other-key", "other" });
    EXPECT_EQ (processor->cloudJobPhase.load(), cloudJobPhase::creating);
    EXPECT_EQ (processor->savedCloudJob.handle.jobId, savedHandle.jobId);
    EXPECT_EQ (processor->savedCloudJob.handle.requestId, savedHandle.requestId);
}

TEST_F (ResultPlacement, AFailedJobShowsItsMessageAndKeepsAResumableJob)
{
    struct Case
    {
        const char* name;
        JobHandle saved;
        bool pendingAfter;
    };

    const Case cases[] {
        { "saved job id kept", { placedJobId, "", "" }, true },
        { "only the request id kept", { "", "key", "" }, true },
        { "nothing left to resume", {}, false },
    };

    for (const auto& testCase : cases)
    {
        processor->savedCloudJob.handle = testCase.saved;
        processor->savedCloudJobPending = true;
        processor->cloudJobPhase = cloudJobPhase::running;
        adapterFor ("{}")->failJob (resultText::connectionFailed);

        EXPECT_EQ (processor->statusMessage, resultText::connectionFailed) << testCase.name;
        EXPECT_EQ (processor->cloudJobPhase.load(), cloudJobPhase::idle) << testCase.name;
        EXPECT_FALSE (processor->processing.load()) << testCase.name;
        EXPECT_EQ (processor->savedCloudJobPending.load(), testCase.pendingAfter) << testCase.name;
    }

    // From the job thread the handler is posted; an empty message leaves the status alone.
    processor->statusMessage = "earlier";
    juce::Thread::launch ([adapter = std::shared_ptr<ProcessorJobAdapter> (adapterFor ("{}"))] { adapter->failJob ({}); });
    processor->cloudJobPhase = cloudJobPhase::running;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor->cloudJobPhase.load() == cloudJobPhase::idle; }));
    EXPECT_EQ (processor->statusMessage, "earlier");
}

TEST (ResultReplies, TellAudioFromFailures)
{
    struct Case
    {
        const char* name;
        int status;
        const char* contentType;
        const char* body;
        bool audio;
        const char* message;
    };

    const Case cases[] {
        { "audio", 200, "application/octet-stream", "RIFF", true, "" },
        { "audio, any case, with parameters", 200, "Application/Octet-Stream; q=1", "RIFF", true, "" },
        { "200 JSON is an error reply", 200, "application/json", R"({"message": "nope"})", false,
          "Unable to process this audio. Please try again." },
        { "audio type on a 500", 500, "application/octet-stream", "", false, "Unable to process this audio. Please try again." },
        { "no usable reply", 0, "", "", false, "Could not connect to TEQO. Check your connection and try again." },
    };

    for (const auto& testCase : cases)
    {
        JobHttpReply reply;
        reply.status = testCase.status;
        reply.headers.set ("content-type", testCase.contentType);
        reply.body.append (testCase.body, std::strlen (testCase.body));
        EXPECT_EQ (isResultAudioReply (reply), testCase.audio) << testCase.name;

        if (! testCase.audio)
        {
            EXPECT_EQ (resultFailureMessage (reply), testCase.message) << testCase.name;
        }
    }
}

TEST (ResultOfAClosedProcessor, IsKeptWithoutReplacingAnEarlierOne)
{
    const auto product = test::temporaryHome().getChildFile ("Teqo");
    const auto when = juce::Time (2026, 11, 14, 15, 30, 5);
    const juce::MemoryBlock first ("first", 5), second ("second", 6);

    const auto kept = keepResultOfClosedProcessor (first, product, when);
    const auto next = keepResultOfClosedProcessor (second, product, when);

    EXPECT_EQ (kept.getFileName(), "Teqo_Processed_Recovered_" + when.formatted ("%Y-%m-%d_%H-%M-%S") + ".wav");
    EXPECT_EQ (kept.getParentDirectory(), product.getChildFile ("Processed"));
    EXPECT_EQ (kept.loadFileAsString(), "first");
    EXPECT_NE (next, kept);
    EXPECT_EQ (next.loadFileAsString(), "second");

    // Nothing to keep, or a file where the product folder belongs.
    EXPECT_FALSE (keepResultOfClosedProcessor ({}, product, when).exists());
    const auto blocked = test::temporaryHome().getChildFile ("Blocked");
    blocked.replaceWithText ("a file");
    EXPECT_FALSE (keepResultOfClosedProcessor (first, blocked, when).exists());
}
} // namespace
} // namespace teqo
