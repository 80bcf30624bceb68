// The account against a real processor: what a sign-in, a sign-out and the cloud audio recovery
// setting set going in the processor's saved jobs, recoveries and vocal previews.

#include "processor/ProcessorAccount.h"

#include "account/AccountSession.h"
#include "account/AccountSettings.h"
#include "commands/VocalPreviewRequest.h"
#include "processor/capture/TakeFiles.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/cloud/VocalPreviewFakes.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::fakeJobPath;
using test::shortResultWavReply;
using test::tokenA;

FakeReply tokenALoginReply()
{
    return FakeReply::json (juce::JSON::parse (R"({"status": "success", "access_token": "token-a", "uid": "u-1", "available_models": ["Alto"]})"));
}

FakeReply recoveryReply (bool enabled)
{
    return FakeReply::json (juce::JSON::parse (juce::String (R"({"audio_recovery": {"eligible": true, "enabled": )") + (enabled ? "true" : "false") + "}}"));
}

// A take at 44.1 kHz: silent for `silentSamples`, then a tone.
void giveTake (AudioPluginAudioProcessor& processor, int samples, int silentSamples = 0)
{
    processor.setRateAndBufferSizeDetails (44100.0, 512);

    for (int channel = 0; channel < processor.recordBuffer.getNumChannels(); ++channel)
        for (int i = 0; i < samples; ++i)
            processor.recordBuffer.setSample (channel, i, i < silentSamples ? 0.0f : 0.25f * std::sin (0.05f * (float) i));

    processor.recordBufferLen = samples;
}

class ProcessorAccountTest : public ::testing::Test, public test::AccountBench
{
public:
    void signInWithPassword()
    {
        service.on ("POST", "/login", tokenALoginReply());
        requestWorkspaceLogin (*editor, "ada", "pw", [this] (const juce::String& token, const juce::String& userId, const juce::StringArray&)
        {
            acceptWorkspaceLogin (*editor, "ada", token, userId);
        }, {});
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return isSignedIn (*editor); }));
    }
};

TEST_F (ProcessorAccountTest, ASignInResumesTheAccountsSavedJobAndASignOutEmptiesEveryToken)
{
    service.on ("GET", fakeJobPath, test::jobStateReply ("succeeded", 4));
    service.on ("GET", fakeJobPath + "/result", shortResultWavReply());

    // A processor whose host quit while its job ran, reloaded from the state it saved.
    juce::MemoryBlock blob;
    {
        auto first = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
        {
            const std::scoped_lock lock (first->cloudJobLock);
            first->savedCloudJob.handle = { test::fakeJobId, "key-1", "fp" };
            first->savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
            first->savedCloudJob.clipId = first->workspace.getClipId();
            first->savedCloudJob.account = "ada";
            first->savedCloudJob.startedAt = juce::Time::currentTimeMillis();
        }
        first->processing = true;
        first->getStateInformation (blob);
    }

    editor.reset();
    processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    processor->account.findOpenEditor = [this]() -> AccountEditor* { return editor.get(); };
    editor = std::make_unique<test::RecordingAccountEditor> (processor->account);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    giveTake (*processor, 441);
    ASSERT_TRUE (processor->savedCloudJobPending.load());

    signInWithPassword();
    ASSERT_TRUE (test::runMessageLoopUntil ([this]
    {
        return processor->uploadThread != nullptr && ! processor->uploadThread->isThreadRunning() && processor->processedAvailable.load();
    }, 15000));

    EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 0u) << "the job is continued, not created again";
    EXPECT_GE (requestsTo ("GET", fakeJobPath + "/result"), 1u);

    test::settleBackgroundWork();
    doLogout (*editor);

    const std::scoped_lock lock (processor->cloudJobLock);
    for (const auto& copy : { processor->accountToken, processor->accountAccessToken, processor->cloudAccessToken, processor->accountAccessName })
        EXPECT_TRUE (copy.isEmpty());
}

//==============================================================================
// A loaded clip whose processed file is gone, with a recovery record of the signed-in account.
class RecoverySetting : public ProcessorAccountTest
{
protected:
    void SetUp() override
    {
        service.on ("GET", fakeJobPath, FakeReply::json (juce::JSON::parse (R"({"job": {"id": ")" + juce::String (test::fakeJobId)
                                                                     + R"(", "state": "succeeded", "client_context": {"clip_id": ")"
                                                                     + processor->workspace.getClipId() + R"("}}})")));
        service.on ("GET", fakeJobPath + "/result", shortResultWavReply().withDelay (300));

        ASSERT_TRUE (source.replaceWithText ("source"));
        processor->userRecordingFilePath = source.getFullPathName();
        processor->processedRecordingFilePath = missing.getFullPathName();

        auto* record = new juce::DynamicObject();
        record->setProperty ("jobId", test::fakeJobId);
        record->setProperty ("clipId", processor->workspace.getClipId());
        record->setProperty ("account", "ada");
        record->setProperty ("sourcePath", source.getFullPathName());
        record->setProperty ("resultPath", missing.getFullPathName());
        record->setProperty ("sourceHash", juce::SHA256 (source).toHexString());
        processor->resultRecoveryRecords->setRecord (juce::var (record));
        giveTake (*processor, 441);

        editor->refreshOnLoggedInUi = false;
        acceptWorkspaceLogin (*editor, "ada", tokenA, "u-1");
    }

    void setRecovery (bool enabled)
    {
        service.on ("PATCH", "/v1/account/audio-recovery", recoveryReply (enabled));
        requestAudioRecovery (*editor, true, juce::JSON::parse (enabled ? R"({"enabled": true})" : R"({"enabled": false})"));
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! state().audioRecovery.busy; }));
    }

    juce::File source = test::temporaryHome().getChildFile ("take.wav");
    juce::File missing = juce::File (getTeqoPath (false)).getChildFile ("Processed/gone.wav");
};

TEST_F (RecoverySetting, SwitchedOnItFetchesOnlyAMissingFile)
{
    ASSERT_TRUE (missing.create().wasOk());
    setRecovery (true);
    EXPECT_EQ (processor->recoveryThread, nullptr) << "the file is there";
    EXPECT_FALSE (processor->processedFileRecoveryNeeded.load());

    ASSERT_TRUE (missing.deleteFile());
    setRecovery (true);
    ASSERT_NE (processor->recoveryThread, nullptr);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return processor->processedAvailable.load(); }, 15000));
    EXPECT_EQ (requestsTo ("GET", fakeJobPath + "/result"), 1u);
}

TEST_F (RecoverySetting, SwitchedOffItStopsARunningRecovery)
{
    setRecovery (true);
    ASSERT_NE (processor->recoveryThread, nullptr);
    ASSERT_TRUE (processor->processedFileRecoveryRunning.load());
    const auto generation = processor->recoveryGeneration.load();

    setRecovery (false);
    EXPECT_GT (processor->recoveryGeneration.load(), generation);
    EXPECT_FALSE (processor->processedFileRecoveryRunning.load());
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! processor->recoveryThread->isThreadRunning(); }, 15000));
    test::settleBackgroundWork();
    EXPECT_FALSE (processor->processedAvailable.load());
}

//==============================================================================
// The vocal preview start as the editor makes it: the editor's sign-in over the same processor.
class PreviewEditor final : public VocalPreviewEditor
{
public:
    PreviewEditor (AudioPluginAudioProcessor& owner, test::RecordingAccountEditor& accountEditor) : processor (owner), account (accountEditor) {}

    AudioPluginAudioProcessor& previewProcessor() override { return processor; }
    bool signedIn() const override { return account.session.account.signedIn; }
    juce::String signedInToken() const override { return account.session.account.accessToken; }
    juce::String signedInUserName() const override { return account.session.userName; }
    bool ensureCloneReference (const juce::var&, std::function<void (VocalPreviewEditor&)>) override { return true; }

private:
    AudioPluginAudioProcessor& processor;
    test::RecordingAccountEditor& account;
};

TEST_F (ProcessorAccountTest, AfterASignInAVoicePreviewLandsAndACloneOneIsRefused)
{
    const auto expiry = (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)).toISO8601 (true);
    service.on ("POST", "/v1/vocal-previews",
                FakeReply::json (juce::JSON::parse (R"({"allowance": {"left": 2}, "preview": {"id": ")" + juce::String (test::vocalPreviewId)
                                                    + R"(", "state": "succeeded", "expires_at": ")" + expiry + R"("}})")));
    service.on ("GET", test::vocalPreviewPath + "/audio",
                test::audioResultReply (test::encodeAudio ("wav", test::testSignal (1, 22050), 22050.0, 16)));

    giveTake (*processor, 6 * 44100, 2 * 44100);
    processor->vocalPreview.policyValidUntil.store (VocalPreview::wallClockMilliseconds() + 3'600'000.0);
    processor->vocalPreview.object = juce::JSON::parse (R"({"enabled": true, "eligible": true, "seconds": 3})");

    PreviewEditor previewEditor (*processor, *editor);
    const auto command = [this] (const juce::var& clone)
    {
        auto settings = juce::JSON::parse ("{}");
        test::setKey (settings, "clone", clone);
        auto* object = new juce::DynamicObject();
        object->setProperty ("clipId", processor->workspace.getClipId());
        object->setProperty ("voice", "Alto");
        object->setProperty ("transpose", 0);
        object->setProperty ("modelReference", juce::JSON::parse (R"({"id": 42, "revision": 3})"));
        object->setProperty ("settings", settings);
        return juce::var (object);
    };

    std::atomic<double> monotonic { 0.0 };
    VocalPreviewRunner runner { [] (std::function<void()> job) { return launchBackgroundTask (std::move (job)); },
                                test::quickVocalPreviewEnvironment (monotonic) };

    // No account yet: nothing starts.
    generateVocalPreview (previewEditor, command ({}), runner);
    EXPECT_EQ (service.requestCount(), 0u);

    signInWithPassword();
    test::settleBackgroundWork();
    ASSERT_EQ (processor->vocalPreviewAccount, &processor->account);

    const auto cloneCommand = command (juce::JSON::parse (R"({"id": "c-1", "name": "Me", "duration": 8})"));
    generateVocalPreview (previewEditor, cloneCommand, runner);
    EXPECT_EQ (requestsTo ("POST", "/v1/vocal-previews"), 0u) << "a clone preview is refused, never faked";
    EXPECT_FALSE ((bool) processor->vocalPreview.object["busy"]);

    generateVocalPreview (previewEditor, command ({}), runner);
    ASSERT_TRUE ((bool) processor->vocalPreview.object["busy"]);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return (bool) processor->vocalPreview.object["ready"]; }, 15000));

    EXPECT_EQ (requestsTo ("POST", "/v1/vocal-previews"), 1u);
    EXPECT_FALSE (processor->vocalPreviewAudio (false).isEmpty());

    for (const auto& request : service.requests())
    {
        if (request.path.rfind ("/v1/vocal-previews", 0) == 0)
        {
            EXPECT_EQ (request.header ("Authorization"), "Bearer token-a");
        }
    }
}
} // namespace
} // namespace teqo
