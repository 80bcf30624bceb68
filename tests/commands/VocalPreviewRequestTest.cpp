#include "commands/VocalPreviewRequest.h"

#include "cloud/VocalPreviewAudio.h"
#include "tests/cloud/VocalPreviewFakes.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::ScopedServiceEnvironment;

using test::vocalPreviewId;
using test::vocalPreviewPath;

constexpr double clipRate = 44100.0;
constexpr int singingStart = 2 * 44100;

class FakeAccount final : public VocalPreviewAccountLink
{
public:
    juce::String accountToken() const override { return token; }
    juce::String backgroundToken() const override { return background; }
    bool cloneAccess() const override { return cloneAllowed; }
    // The clone as its uploaded reference names it.
    juce::var uploadedCloneSettings (const juce::var& clone) const override
    {
        auto uploaded = clone.clone();
        test::setKey (uploaded, "id", uploadedReferenceId);
        return uploaded;
    }
    bool editorSignedInWithAccount() const override { return editorSignedIn; }
    void refreshVocalPreviewPolicy() override { ++refreshes; }

    juce::String token { "token-1" };
    juce::String background { "token-1" };
    bool cloneAllowed = true;
    bool editorSignedIn = true;
    int refreshes = 0;
    static constexpr const char* uploadedReferenceId = "6ba7b810-9dad-41d1-80b4-00c04fd430c8";
};

// A clone the preview metadata accepts, with the rate revision the request carries.
void setClone (juce::var& command, const char* id = "0f8fad5b-d9cb-469f-a165-70867728950e")
{
    test::setKey (command["settings"], "clone", juce::JSON::parse (juce::String (R"({"id": ")") + id + R"(", "name": "My voice", "duration": 7.5})"));
    test::setKey (command["settings"], "rateRevision", 4);
}

class FakeVocalPreviewEditor final : public VocalPreviewEditor
{
public:
    explicit FakeVocalPreviewEditor (AudioPluginAudioProcessor& owner) : processor (owner) {}

    AudioPluginAudioProcessor& previewProcessor() override { return processor; }
    bool signedIn() const override { return signedInFlag; }
    juce::String signedInToken() const override { return token; }
    juce::String signedInUserName() const override { return "singer"; }
    bool ensureCloneReference (const juce::var& clone, std::function<void (VocalPreviewEditor&)> continuation) override
    {
        ensuredClones.push_back (clone);

        if (referenceUploaded)
            return true;

        afterUpload = std::move (continuation);
        return false;
    }

    AudioPluginAudioProcessor& processor;
    bool signedInFlag = true;
    juce::String token { "token-1" };
    bool referenceUploaded = true;
    std::vector<juce::var> ensuredClones;
    std::function<void (VocalPreviewEditor&)> afterUpload;
};

// A signed-in processor with an enabled preview policy and a clip that sings from 2 s on, an
// editor and a fake service that makes previews.
struct PreviewBench
{
    PreviewBench()
    {
        processor->vocalPreviewAccount = &account;
        processor->noteServiceConnection (true);
        processor->vocalPreview.policyValidUntil.store (VocalPreview::wallClockMilliseconds() + 3'600'000.0);
        recordClip ([] (int frame) { return frame < singingStart ? 0.0f : 0.4f * (float) std::sin (0.03 * frame); }, 6 * 44100);

        auto* policy = new juce::DynamicObject();
        policy->setProperty ("enabled", true);
        policy->setProperty ("eligible", true);
        policy->setProperty ("seconds", 3);
        processor->vocalPreview.object = juce::var (policy);

        service.on ("POST", vocalPreviewPath + "/cancel", FakeReply::json ({}));
        succeedOnService();
    }

    void recordClip (const std::function<float (int)>& sample, int frames)
    {
        for (int channel = 0; channel < processor->recordBuffer.getNumChannels(); ++channel)
            for (int frame = 0; frame < frames; ++frame)
                processor->recordBuffer.setSample (channel, frame, sample (frame));

        processor->recordBufferLen.store (frames);
    }

    void succeedOnService()
    {
        auto reply = juce::JSON::parse (R"({"allowance": {"left": 2}, "preview": {"id": ")" + juce::String (vocalPreviewId)
                                        + R"(", "state": "succeeded"}})");
        test::setKey (reply["preview"], "expires_at", expiry);
        service.on ("POST", "/v1/vocal-previews", FakeReply::json (reply));
        service.on ("GET", vocalPreviewPath + "/audio",
                    FakeReply::text (std::string ((const char*) processedAudio.getData(), processedAudio.getSize()), 200, "audio/wav"));
    }

    juce::var command (const juce::String& voice = "v-1") const
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("clipId", processor->workspace.getClipId());
        object->setProperty ("voice", voice);
        object->setProperty ("microphone", "mic-2");
        object->setProperty ("transpose", -3);
        object->setProperty ("settings", juce::var (new juce::DynamicObject()));
        object->setProperty ("modelReference", juce::JSON::parse (R"({"id": 42, "revision": 3})"));
        object->setProperty ("signature", "sig-1");
        return juce::var (object);
    }

    // Queues jobs instead of running them, so that a test decides when and where they run.
    VocalPreviewRunner runner()
    {
        VocalPreviewRunner queued;
        queued.launch = [this] (std::function<void()> job)
        {
            if (! poolAccepts)
                return false;

            jobs.push_back (std::move (job));
            return true;
        };
        queued.exchange = test::quickVocalPreviewEnvironment (monotonic);
        return queued;
    }

    void start (const juce::var& previewCommand) { generateVocalPreview (editor, previewCommand, runner()); }

    // Runs the oldest queued job on a pool-like thread, then lets the message thread handle
    // whatever it posted.
    void runQueuedJob()
    {
        ASSERT_FALSE (jobs.empty());
        auto job = std::move (jobs.front());
        jobs.erase (jobs.begin());
        test::onWorkerThread ([&job] { job(); return 0; });
        settleMessages();
    }

    static void settleMessages()
    {
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { handled->store (true); });
        ASSERT_TRUE (test::runMessageLoopUntil ([handled] { return handled->load(); }));
    }

    juce::var policy() const { return processor->vocalPreview.object; }

    static juce::AudioBuffer<float> decode (const juce::MemoryBlock& bytes)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        juce::AudioBuffer<float> audio;

        if (reader != nullptr)
        {
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }

        return audio;
    }

    FakeService service;
    ScopedServiceEnvironment serviceEnvironment { service };
    const juce::String expiry = (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)).toISO8601 (true);
    const juce::MemoryBlock processedAudio = test::encodeAudio ("wav", test::makeBuffer (1, 22050, [] (int, int frame)
    {
        return 0.5f * (float) std::sin (0.02 * frame);
    }), 22050.0, 16);
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    FakeAccount account;
    FakeVocalPreviewEditor editor { *processor };
    std::atomic<double> monotonic { 0.0 };
    bool poolAccepts = true;
    std::vector<std::function<void()>> jobs;
};

class VocalPreviewStart : public ::testing::Test, public PreviewBench
{
};

TEST_F (VocalPreviewStart, RefusalsChangeNothing)
{
    const struct
    {
        const char* name;
        std::function<void (PreviewBench&, juce::var&)> change;
    } cases[] {
        { "a preview is busy", [] (PreviewBench& t, juce::var&) { test::setKey (t.processor->vocalPreview.object, "busy", true); } },
        { "another clip", [] (PreviewBench&, juce::var& c) { test::setKey (c, "clipId", "0f0f0f0f-0000-4000-8000-000000000000"); } },
        { "recording armed", [] (PreviewBench& t, juce::var&) { t.processor->captureArmed = true; } },
        { "capturing", [] (PreviewBench& t, juce::var&) { t.processor->recordData = true; } },
        { "a cloud job runs", [] (PreviewBench& t, juce::var&) { t.processor->processing = true; } },
        { "a standalone take starts", [] (PreviewBench& t, juce::var&) { t.processor->standaloneRecordStarting = true; } },
        { "a host recording was asked for", [] (PreviewBench& t, juce::var&) { t.processor->recordRequested = true; } },
        { "signed out", [] (PreviewBench& t, juce::var&) { t.editor.signedInFlag = false; } },
        { "another account's token", [] (PreviewBench& t, juce::var&) { t.editor.token = "token-2"; } },
        { "an empty token", [] (PreviewBench& t, juce::var&) { t.editor.token = {}; t.account.token = {}; } },
        { "no account link", [] (PreviewBench& t, juce::var&) { t.processor->vocalPreviewAccount = nullptr; } },
        { "service unreachable", [] (PreviewBench& t, juce::var&) { t.processor->noteServiceConnection (false); } },
        { "previews disabled", [] (PreviewBench& t, juce::var&) { test::setKey (t.processor->vocalPreview.object, "enabled", false); } },
        { "not eligible", [] (PreviewBench& t, juce::var&) { test::setKey (t.processor->vocalPreview.object, "eligible", juce::var()); } },
        { "no policy yet", [] (PreviewBench& t, juce::var&) { t.processor->vocalPreview.object = juce::var(); } },
        { "no metadata for the command", [] (PreviewBench&, juce::var& c) { test::setKey (c, "transpose", 13); } },
        { "a clone without clone access", [] (PreviewBench& t, juce::var& c)
          {
              t.account.cloneAllowed = false;
              setClone (c);
          } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        PreviewBench fresh;
        auto previewCommand = fresh.command();
        row.change (fresh, previewCommand);
        const auto before = juce::JSON::toString (fresh.policy());
        const auto generation = fresh.processor->vocalPreview.generation;

        fresh.start (previewCommand);

        EXPECT_EQ (juce::JSON::toString (fresh.policy()), before);
        EXPECT_EQ (fresh.processor->vocalPreview.generation, generation);
        EXPECT_TRUE (fresh.jobs.empty());
        EXPECT_EQ (fresh.processor->vocalPreview.cancel, nullptr);
    }
}

TEST_F (VocalPreviewStart, TheRegionIsThreeSecondsUnlessThePolicyAllowsFewer)
{
    const struct
    {
        juce::var seconds;
        int expectedSeconds;
    } cases[] { { juce::var(), 3 }, { 3, 3 }, { 10, 3 }, { 2, 2 }, { 0, 2 }, { -4, 2 } };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (row.seconds).toStdString());
        PreviewBench fresh;
        test::setKey (fresh.processor->vocalPreview.object, "seconds", row.seconds);

        fresh.start (fresh.command());
        fresh.runQueuedJob();

        const auto dry = fresh.decode (fresh.processor->vocalPreviewAudio (true));
        EXPECT_EQ (dry.getNumSamples(), row.expectedSeconds * 44100);
    }
}

TEST_F (VocalPreviewStart, AClipWithoutAudibleSingingSaysSo)
{
    const struct
    {
        const char* name;
        std::function<float (int)> sample;
        int frames;
    } cases[] {
        { "silent", [] (int) { return 0.0f; }, 6 * 44100 },
        { "under one second", [] (int frame) { return 0.4f * (float) std::sin (0.03 * frame); }, 44099 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        PreviewBench fresh;
        fresh.processor->recordBuffer.clear();
        fresh.recordClip (row.sample, row.frames);

        fresh.start (fresh.command());

        EXPECT_EQ (fresh.policy()["message"].toString(), vocalPreviewMessage::silentClip);
        EXPECT_FALSE ((bool) fresh.policy()["busy"]);
        EXPECT_TRUE (fresh.jobs.empty());
    }
}

TEST_F (VocalPreviewStart, APreviewLandsOnTheProcessorForThePageAndTheNextJob)
{
    start (command());

    EXPECT_TRUE ((bool) policy()["busy"]);
    EXPECT_FALSE ((bool) policy()["ready"]);
    EXPECT_EQ (policy()["clipId"].toString(), processor->workspace.getClipId());
    EXPECT_EQ (policy()["signature"].toString(), "sig-1");
    ASSERT_NE (processor->vocalPreview.cancel, nullptr);

    runQueuedJob();

    EXPECT_FALSE ((bool) policy()["busy"]);
    EXPECT_TRUE ((bool) policy()["ready"]);
    EXPECT_EQ (policy()["message"].toString(), "");
    EXPECT_EQ ((int) policy()["allowance"]["left"], 2);
    EXPECT_DOUBLE_EQ ((double) policy()["start"], (singingStart - 0.08 * clipRate) / clipRate);
    EXPECT_EQ (policy()["id"].toString(), vocalPreviewId);
    EXPECT_EQ (policy()["expiresAt"].toString(), expiry);
    EXPECT_TRUE (policy()["resourceWet"].toString().matchesWildcard ("audio/preview-*-wet.wav", false));
    EXPECT_TRUE (policy()["resourceDry"].toString().matchesWildcard ("audio/preview-*-dry.wav", false));

    double start = 0.0;
    const auto region = previewRegion (processor->recordBuffer, 6 * 44100, clipRate, 3.0, start);
    const auto dry = decode (processor->vocalPreviewAudio (true));
    ASSERT_EQ (dry.getNumSamples(), region.getNumSamples());
    for (int i = 0; i < dry.getNumSamples(); i += 101)
        ASSERT_NEAR (dry.getSample (0, i), region.getSample (0, i), 1.0e-4f) << i;

    // The processed second at 22050 Hz comes back at the clip's rate, audible.
    const auto wet = decode (processor->vocalPreviewAudio (false));
    EXPECT_EQ (wet.getNumSamples(), 44100);
    EXPECT_GT (wet.getMagnitude (0, 0, wet.getNumSamples()), 0.01f);

    EXPECT_EQ (processor->vocalPreview.id, vocalPreviewId);
    EXPECT_EQ (processor->vocalPreview.voice, "v-1");
    EXPECT_EQ (processor->vocalPreview.microphone, "mic-2");
    EXPECT_EQ (processor->vocalPreview.transpose, -3);
    EXPECT_EQ (account.refreshes, 1);
}

TEST_F (VocalPreviewStart, EveryPreviewGetsNewResourceNames)
{
    start (command());
    runQueuedJob();
    const auto firstWet = policy()["resourceWet"].toString();
    const auto firstDry = policy()["resourceDry"].toString();

    start (command());
    runQueuedJob();

    EXPECT_NE (policy()["resourceWet"].toString(), firstWet);
    EXPECT_NE (policy()["resourceDry"].toString(), firstDry);
    EXPECT_TRUE (policy()["resourceDry"].toString().startsWith ("audio/preview-"));
}

TEST_F (VocalPreviewStart, AFailedPreviewShowsItsMessageAndNoAudio)
{
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (juce::JSON::parse (R"({"message": "Invalid voice"})"), 400));
    account.editorSignedIn = false;

    start (command());
    runQueuedJob();

    EXPECT_FALSE ((bool) policy()["busy"]);
    EXPECT_FALSE ((bool) policy()["ready"]);
    EXPECT_EQ (policy()["message"].toString(), "This voice is unavailable. Please choose another voice.");
    EXPECT_FALSE (policy().hasProperty ("resourceWet"));
    EXPECT_EQ (processor->vocalPreviewAudio (false).getSize(), 0u);
    EXPECT_EQ (account.refreshes, 0);
}

TEST_F (VocalPreviewStart, AClonedVoiceWaitsForItsReferenceUpload)
{
    editor.referenceUploaded = false;
    auto previewCommand = command();
    setClone (previewCommand, "c0a80121-7ac0-4e1c-8f3a-7d5b2c1e9f00");

    start (previewCommand);

    ASSERT_EQ (editor.ensuredClones.size(), 1u);
    EXPECT_EQ (editor.ensuredClones[0]["id"].toString(), "c0a80121-7ac0-4e1c-8f3a-7d5b2c1e9f00");
    EXPECT_TRUE (jobs.empty());
    EXPECT_FALSE ((bool) policy()["busy"]);
    ASSERT_TRUE (editor.afterUpload != nullptr);

    editor.referenceUploaded = true;
    editor.afterUpload (editor);

    EXPECT_EQ (jobs.size(), 1u);
    EXPECT_TRUE ((bool) policy()["busy"]);

    // The metadata sent is built with the uploaded reference in the clone settings.
    runQueuedJob();
    const auto requests = service.requests();
    const auto sent = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.method == "POST"; });
    ASSERT_NE (sent, requests.end());
    const auto metadata = std::find_if (sent->formParts.begin(), sent->formParts.end(), [] (const auto& part) { return part.name == "metadata"; });
    ASSERT_NE (metadata, sent->formParts.end());
    EXPECT_NE (metadata->content.find (FakeAccount::uploadedReferenceId), std::string::npos) << metadata->content;
    EXPECT_EQ (previewCommand["settings"]["clone"]["id"].toString(), "c0a80121-7ac0-4e1c-8f3a-7d5b2c1e9f00");
}

TEST_F (VocalPreviewStart, CancellingBeforeTheUploadSendsNothing)
{
    start (command());
    processor->clearVocalPreview();
    runQueuedJob();

    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_EQ (juce::JSON::toString (policy(), true), "{}");
}

TEST_F (VocalPreviewStart, OutcomesForAnotherClipAccountOrPreviewAreDropped)
{
    const struct
    {
        const char* name;
        std::function<void (PreviewBench&)> change;
    } cases[] {
        { "clip changed", [] (PreviewBench& t)
          {
              const juce::GenericScopedLock<RankedCriticalSection> hold (t.processor->workspace.lock);
              t.processor->workspace.clipId = "0f0f0f0f-0000-4000-8000-000000000000";
          } },
        { "signed out", [] (PreviewBench& t) { t.account.background = {}; } },
        { "another account", [] (PreviewBench& t) { t.account.background = "token-2"; } },
        { "a newer preview", [] (PreviewBench& t) { ++t.processor->vocalPreview.generation; } },
        { "policy replaced by a non-object", [] (PreviewBench& t) { t.processor->vocalPreview.object = juce::var ("x"); } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        PreviewBench fresh;
        fresh.start (fresh.command());
        row.change (fresh);
        const auto before = juce::JSON::toString (fresh.policy());

        fresh.runQueuedJob();

        EXPECT_EQ (fresh.service.requestCount(), 2u); // the job ran to its end
        EXPECT_EQ (juce::JSON::toString (fresh.policy()), before);
        EXPECT_EQ (fresh.processor->vocalPreview.wet.read().getNumSamples(), 0);
        EXPECT_EQ (fresh.account.refreshes, 0);
    }
}

TEST_F (VocalPreviewStart, AnOutcomeForADestroyedProcessorIsDropped)
{
    start (command());
    auto job = std::move (jobs.front());
    jobs.clear();
    processor.reset();

    test::onWorkerThread ([&job] { job(); return 0; });
    settleMessages();

    EXPECT_EQ (service.requestCount(), 2u); // the job ran to its end, and its outcome found no processor
}

TEST_F (VocalPreviewStart, ARefusedLaunchLeavesThePreviewIdle)
{
    poolAccepts = false;

    start (command());

    EXPECT_FALSE ((bool) policy()["busy"]);
    EXPECT_EQ (policy()["message"].toString(), vocalPreviewMessage::couldNotStart);

    poolAccepts = true;
    start (command());
    EXPECT_EQ (jobs.size(), 1u);
}

TEST_F (VocalPreviewStart, RefreshingThePolicyNeedsTheProcessorsAccount)
{
    refreshVocalPreviews (editor);
    EXPECT_EQ (account.refreshes, 1);

    editor.token = "token-2";
    refreshVocalPreviews (editor);
    editor.token = "token-1";
    editor.signedInFlag = false;
    refreshVocalPreviews (editor);
    EXPECT_EQ (account.refreshes, 1);
}
} // namespace
} // namespace teqo
