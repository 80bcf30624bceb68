#include "editor/ProcessAction.h"

#include "cloud/JobAccessChecks.h"
#include "editor/NativeButtons.h"
#include "processor/PluginProcessor.h"
#include "processor/jobs/CloudPreparationThread.h"
#include "service/ServiceConfig.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* lowerToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* actionSessionId = "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";

struct FakeCloneReferences final : teqo::ProcessCloneReferences
{
    bool usable (const juce::var&, long long) override { return referenceUsable; }
    juce::var uploadedSettings (const juce::var& clone) override
    {
        auto settings = teqo::workspaceJson::copy (clone);
        settings.getDynamicObject()->setProperty ("id", "uploaded-ref");
        return settings;
    }

    bool referenceUsable = true;
};

// The editor as the process action sees it: every request recorded, the Dirovi Zoda and the
// clone access scripted, the token file in a temporary folder.
struct FakeProcessActionEditor final : teqo::ProcessActionEditor
{
    explicit FakeProcessActionEditor (AudioPluginAudioProcessor& p) : processor (p) {}

    AudioPluginAudioProcessor& actionProcessor() override { return processor; }
    teqo::AnimatedButton& processButton() override { return button; }
    juce::String accountName() override { return "Singer"; }
    juce::String accessToken() override { return "tok-1"; }
    void setEditorNotice (const juce::String& text) override { notice = text; }
    teqo::ProcessingGateProcessor::CloneAccess cloneAccess() override { return access; }
    teqo::ProcessCloneReferences& cloneReferences() override { return references; }
    void ensureCloneReference (const juce::var&) override { log.add ("ensure reference"); }
    void updateWorkspaceAccess() override { log.add ("access"); }
    bool voiceLibraryVisible() override { return libraryVisible; }
    void closeWebVoiceBrowser() override { log.add ("close library"); libraryVisible = false; }
    juce::var diroviZodaStatus() override { return diroviZoda; }
    double diroviZodaReceivedAt() override { return 1000.0; }
    bool diroviZodaActivationPending() override { return activationPending; }
    void requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll) override
    {
        log.add ("dirovi zoda '" + rewardId + "' " + juce::String ((int) force) + juce::String ((int) enroll));
    }
    juce::File diroviZodaTokenFile() override { return tokenFile; }
    void startProcessing (const juce::String& selection) override { started.add (selection); }
    double clock() override { return 2000.0; }
    long long wallClock() override { return 1'700'000'000'000; }

    juce::var selection() const { return started.isEmpty() ? juce::var() : teqo::parseJson (started[0]); }

    AudioPluginAudioProcessor& processor;
    teqo::AnimatedButton button { "Process", teqo::AnimatedButton::primary };
    teqo::ProcessingGateProcessor::CloneAccess access;
    FakeCloneReferences references;
    juce::var diroviZoda;
    bool activationPending = false;
    bool libraryVisible = false;
    juce::String notice;
    juce::StringArray log, started;
    juce::TemporaryFile temporary;
    juce::File tokenFile = temporary.getFile();
};

struct ProcessActionFixture : testing::Test
{
    ProcessActionFixture()
    {
        processor->voice = "Aria";
        processor->serviceConnection.record (true);
    }

    void setTranspose (double semitones)
    {
        auto* parameter = processor->parameters.getParameter ("transpose");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) semitones));
    }

    static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto value = juce::var (new juce::DynamicObject());

        for (const auto& [key, item] : properties)
            value.getDynamicObject()->setProperty (key, item);

        return value;
    }

    // A Dirovi Zoda status with an owned session ending `seconds` after the server's now.
    static juce::var ownedSession (bool enabled, double seconds)
    {
        const auto serverNow = juce::Time (2030, 0, 1, 12, 0);
        const auto expires = serverNow + juce::RelativeTime::seconds (seconds);
        return object ({ { "schema_version", 1 },
                         { "enabled", enabled },
                         { "server_now", serverNow.toISO8601 (true) },
                         { "active_session", object ({ { "id", actionSessionId }, { "owned", true }, { "expires_at", expires.toISO8601 (true) } }) } });
    }

    void selectClone()
    {
        processor->workspace.setClone (object ({ { "id", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b" }, { "name", "My voice" }, { "duration", 8.0 } }));
        ASSERT_TRUE (processor->workspace.getClone().isObject());
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::processorWithSignedInTake (false);
    FakeProcessActionEditor editor { *processor };
};

TEST_F (ProcessActionFixture, PlainSelectionHasTheKeysInOrderAndNothingOptional)
{
    setTranspose (7.0);
    teqo::runProcessAction (editor);

    ASSERT_EQ (editor.started.size(), 1);
    const auto selection = editor.selection();
    juce::StringArray keys;

    for (const auto& property : selection.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "key,voice,db,username,access_token,plugin_version,os,daw,timing");
    EXPECT_EQ (selection["key"], juce::var ("7"));
    EXPECT_EQ (selection["voice"], juce::var ("Aria"));
    EXPECT_EQ (selection["db"], juce::var ("-50"));
    EXPECT_EQ (selection["username"], juce::var ("Singer"));
    EXPECT_EQ (selection["access_token"], juce::var ("tok-1"));
    EXPECT_EQ (selection["plugin_version"], juce::var ("2.0.3"));
    EXPECT_EQ (selection["os"], juce::var (teqo::clientOperatingSystem()));
    EXPECT_TRUE (selection["timing"].isDouble());
    EXPECT_EQ (editor.started[0], teqo::multiLineJson (selection)) << "the text the stored selections compare";
}

TEST (SelectionKey, RoundsHalvesAwayFromZero)
{
    const std::vector<std::pair<double, const char*>> cases { { -12.0, "-12" }, { 0.0, "0" }, { 2.5, "3" }, { -2.5, "-3" },
                                                              { 0.49999999999999994, "0" }, { -0.3, "0" }, { 11.5, "12" } };

    for (const auto& [transpose, text] : cases)
        EXPECT_EQ (teqo::selectionKey (transpose), text) << transpose;
}

TEST_F (ProcessActionFixture, ACloneAddsItsSettingsAndRateRevisionAndSetsTheRate)
{
    selectClone();
    editor.access.granted = true;
    editor.access.creditsPerSecond = 12;
    editor.access.rateRevision = 4;

    teqo::runProcessAction (editor);

    const auto selection = editor.selection();
    EXPECT_EQ (selection["clone"]["id"], juce::var ("uploaded-ref"));
    EXPECT_EQ (selection["clone_rate_revision"], juce::var (4));
    EXPECT_EQ (processor->cps, 12);
}

TEST_F (ProcessActionFixture, CloneRefusalsStartNoJob)
{
    struct Case
    {
        const char* name;
        bool referenceUsable, granted;
        int baseRate;
        const char* notice;
        const char* log;
    };

    const std::vector<Case> cases {
        { "not entitled", true, false, 12, teqo::processActionText::priceChanged, "" },
        { "rate not computable", true, true, 20000, teqo::processActionText::priceChanged, "" },
        { "reference missing", false, true, 12, "", "ensure reference,access" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeProcessActionEditor fresh { *processor };
        selectClone();
        fresh.references.referenceUsable = c.referenceUsable;
        fresh.access.granted = c.granted;
        fresh.access.creditsPerSecond = c.baseRate;
        fresh.access.rateRevision = 1;
        processor->cps = 3;

        teqo::runProcessAction (fresh);

        EXPECT_TRUE (fresh.started.isEmpty());
        EXPECT_EQ (fresh.notice, c.notice);
        EXPECT_EQ (fresh.log.joinIntoString (","), c.log);
        EXPECT_EQ (processor->cps, 3);
    }
}

TEST_F (ProcessActionFixture, DiroviZodaTokenAndSessionDecideTheProofOrARefusal)
{
    struct Case
    {
        const char* name;
        juce::String fileText;
        juce::var status;
        bool pending;
        bool refused;
        bool tokenKey;
        bool proofKey;
    };

    const juce::String upper = juce::String (lowerToken).toUpperCase();
    const std::vector<Case> cases {
        { "lower-case token with a line end, no session", juce::String (lowerToken) + "\n", {}, false, false, true, false },
        { "owned session with time left", lowerToken, ownedSession (true, 600), false, false, true, true },
        { "upper-case token, no session", upper, {}, false, false, false, false },
        { "upper-case token, owned session", upper, ownedSession (true, 600), false, true, false, false },
        { "no token file text, owned session", {}, ownedSession (true, 600), false, true, false, false },
        { "not enabled", upper, ownedSession (false, 600), false, false, false, false },
        { "no time left", lowerToken, ownedSession (true, 0), false, false, true, false },
        { "activation pending", lowerToken, {}, true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeProcessActionEditor fresh { *processor };
        ASSERT_TRUE (fresh.tokenFile.replaceWithText (c.fileText));
        fresh.diroviZoda = c.status;
        fresh.activationPending = c.pending;
        processor->statusMessage = {};

        teqo::runProcessAction (fresh);

        if (c.refused)
        {
            EXPECT_TRUE (fresh.started.isEmpty()) << "nothing reaches the service";
            EXPECT_EQ (processor->statusMessage, teqo::processActionText::refreshDiroviZoda);
            EXPECT_FALSE (processor->processing.load());
            EXPECT_EQ (processor->cloudJobPhase.load(), 0);
            EXPECT_EQ (fresh.log.joinIntoString (","), "dirovi zoda '' 00");
            continue;
        }

        ASSERT_EQ (fresh.started.size(), 1);
        const auto selection = fresh.selection();
        EXPECT_EQ (selection.hasProperty ("_dirovi_zoda_device_token"), c.tokenKey);
        EXPECT_EQ (selection.hasProperty ("dirovi_zoda"), c.proofKey);

        if (c.proofKey)
        {
            EXPECT_EQ (selection["dirovi_zoda"]["session_id"], juce::var (actionSessionId));
            EXPECT_EQ (selection["dirovi_zoda"]["device_token"], juce::var (lowerToken));
        }
    }
}

TEST_F (ProcessActionFixture, NothingStartsWhileATakeStartsOfflineOrWhenAraBoundAndIdle)
{
    processor->standaloneRecordStarting = true;
    teqo::runProcessAction (editor);
    processor->standaloneRecordStarting = false;

    processor->serviceConnection.record (false);
    teqo::runProcessAction (editor);

    EXPECT_TRUE (editor.started.isEmpty());
    EXPECT_TRUE (editor.log.isEmpty());
}

TEST_F (ProcessActionFixture, ACancelWhileRunningDisablesTheButtonOnceAndASecondKeepsIt)
{
    processor->processing = true;
    editor.button.setEnabled (true);

    teqo::runProcessAction (editor);
    EXPECT_TRUE (processor->cloudJobCancelPending.load());
    EXPECT_FALSE (editor.button.isEnabled());
    EXPECT_EQ (editor.button.getLabel(), "Cancelling...");

    processor->cloudJobCancelPending = false;
    teqo::runProcessAction (editor);
    EXPECT_TRUE (processor->cloudJobCancelPending.load()) << "the cancel request is repeated";
    EXPECT_EQ (editor.button.getLabel(), "Cancelling...");
    EXPECT_TRUE (editor.started.isEmpty());
    processor->processing = false;
}

TEST_F (ProcessActionFixture, AClickWhileTheStartPreparesOnlyCallsOffTheStart)
{
    // The connectivity probe never answers: the start stays in its preparation.
    processor->checkInternetConnection = [] (std::function<void()>, std::function<void (const juce::String&)>) {};
    processor->startCloudProcessing (R"({"voice": "Aria"})", {});
    ASSERT_TRUE (processor->processing.load());
    editor.button.setLabel ("Process");

    teqo::runProcessAction (editor);

    EXPECT_FALSE (processor->processing.load());
    EXPECT_FALSE (processor->cloudJobCancelPending.load()) << "no running job was asked to cancel";
    EXPECT_EQ (editor.button.getLabel(), "Process");
    EXPECT_TRUE (editor.started.isEmpty()) << "no new job";
    teqo::test::runMessageLoopUntil ([&] { return processor->cloudPreparationThread == nullptr || ! processor->cloudPreparationThread->isThreadRunning(); });
}

TEST_F (ProcessActionFixture, AnOpenVoiceLibraryClosesBeforeTheJobStarts)
{
    editor.libraryVisible = true;
    teqo::runProcessAction (editor);
    EXPECT_EQ (editor.log.joinIntoString (","), "close library");
    EXPECT_EQ (editor.started.size(), 1);
}
} // namespace
