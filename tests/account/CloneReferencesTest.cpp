#include "account/CloneReferenceRules.h"
#include "account/CloneReferences.h"

#include "tests/account/CloneTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestText.h"
#include "utilities/FileHash.h"
#include "workspace/WorkspaceJson.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::parsedJson;

constexpr auto referencePath = "/v1/clone/reference";
constexpr auto cloneLocalId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr auto cloneTransferId = "3f2b8c1e-5d4a-4b6c-9e7f-1a2b3c4d5e6f";

juce::var uploadReply (const juce::String& id = "a1b2c3d4-0000-4000-8000-000000000001")
{
    return juce::JSON::parse (R"({"reference": {"id": ")" + id + R"(", "name": "Me", "duration": 7.5, "expires_at": "2099-01-01T00:00:00Z"}})");
}

juce::MemoryBlock monoWav (double seconds, float peak = 0.5f)
{
    return test::encodeAudio ("wav", test::testSignal (1, (int) std::lround (seconds * 44100.0), peak), 44100.0, 16);
}

class CloneReferencesTest : public ::testing::Test, public test::CloneBench
{
public:
    CloneReferencesTest()
    {
        grantAccess();
        service.on ("POST", referencePath, FakeReply::json (uploadReply()));
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("clone-test-" + juce::Uuid().toString());

    ~CloneReferencesTest() override { folder.deleteRecursively(); }

    juce::var clone (double duration = 7.5) const
    {
        return juce::JSON::parse (R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "localId": ")" + juce::String (cloneLocalId)
                                  + R"(", "name": "Me", "duration": )" + juce::String (duration) + "}");
    }

    // A saved reference of the clone on disk, stored in the processor's store.
    juce::var saveReference (double duration = 7.5)
    {
        auto record = WorkspaceCloneReferences::write (clone (duration), monoWav (3.0), folder);
        store().put (record, "other-clip");
        return record;
    }

    bool ensure (double duration, int* continued = nullptr)
    {
        return ensureCloneReference (*editor, clone (duration), [this] { return signature; }, [continued]
        {
            if (continued != nullptr)
                ++*continued;
        });
    }

    juce::String message()
    {
        const juce::ScopedLock held (store().lock);
        return store().intakeMessage;
    }

    juce::String signature = "recipe-1";
};

//==============================================================================
// Renewal before processing.

TEST_F (CloneReferencesTest, AUsableUploadGoesOnAndAnExpiredOrForeignOneRenewsOnce)
{
    saveReference();
    {
        const juce::ScopedLock held (store().lock);
        store().stagedReference = parsedJson (R"({"id": "a1b2c3d4-0000-4000-8000-000000000009", "name": "Me", "duration": 7.5, "localId": "7c9e6679-7425-40de-944b-e07fc1f90ae7", "expires_at": "2099-01-01T00:00:00Z"})");
    }
    EXPECT_TRUE (ensure (7.5));

    {
        const juce::ScopedLock held (store().lock);
        store().stagedReference = parsedJson (R"({"id": "a1b2c3d4-0000-4000-8000-000000000009", "name": "Me", "duration": 7.5, "localId": "8c9e6679-7425-40de-944b-e07fc1f90ae7", "expires_at": "2099-01-01T00:00:00Z"})");
    }

    service.on ("POST", referencePath, FakeReply::json (uploadReply()).withDelay (300));
    int continued = 0;
    EXPECT_FALSE (ensure (7.5, &continued));
    EXPECT_FALSE (ensure (7.5, &continued)) << "busy: no second upload";
    test::settleBackgroundWork();

    ASSERT_EQ (requestsTo ("POST", referencePath), 1u);
    EXPECT_EQ (continued, 1);
    EXPECT_TRUE (message().isEmpty());
    EXPECT_FALSE (store().intakeBusy);
    EXPECT_EQ (store().stagedReference["localId"].toString(), cloneLocalId) << "the upload is kept under the clone's identity";

    const auto body = service.lastRequest().json();
    EXPECT_EQ (body["name"].toString(), "Me");
    EXPECT_EQ (body["consent"]["version"].toString(), "2026-10-08");
    EXPECT_EQ (body["request_id"].toString().length(), 36);
    EXPECT_TRUE (ensure (7.5)) << "now usable";
}

TEST_F (CloneReferencesTest, ADurationAboveTheMaximumIsRefusedAndEqualUploads)
{
    saveReference (20.0);
    grantAccess (10);

    EXPECT_FALSE (ensure (10.5));
    EXPECT_EQ (message(), cloneMessage::shorter);
    EXPECT_EQ (requestsTo ("POST", referencePath), 0u);

    EXPECT_FALSE (ensure (10.0));
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("POST", referencePath), 1u);
}

TEST_F (CloneReferencesTest, AnEditedFileIsMarkedAndTheNextCallAsksToLocateItWithoutARequest)
{
    const auto record = saveReference();
    juce::File (record["path"].toString()).appendText ("edited");

    EXPECT_FALSE (ensure (7.5));
    test::settleBackgroundWork();
    EXPECT_EQ (message(), cloneMessage::savedMissing);
    EXPECT_TRUE ((bool) store().find (clone())["unavailable"]);

    EXPECT_FALSE (ensure (7.5));
    EXPECT_EQ (message(), cloneMessage::locate);
    EXPECT_EQ (requestsTo ("POST", referencePath), 0u);
}

TEST_F (CloneReferencesTest, AClipOrRecipeChangeKeepsTheUploadButDropsTheContinuation)
{
    saveReference();

    for (const auto change : { 0, 1 })
    {
        {
            const juce::ScopedLock held (store().lock);
            store().stagedReference = juce::var();
        }

        service.on ("POST", referencePath, FakeReply::json (uploadReply()).withDelay (200));
        int continued = 0;
        ASSERT_FALSE (ensure (7.5, &continued));

        if (change == 0)
            signature = "recipe-2";
        else
        {
            const std::scoped_lock held (processor->workspace.lock);
            processor->workspace.clipId = "another-clip";
        }

        test::settleBackgroundWork();
        EXPECT_EQ (continued, 0) << change;
        EXPECT_TRUE (store().stagedReference.isObject()) << change;
    }
}

TEST_F (CloneReferencesTest, RefusedUploadsNameTheirCause)
{
    saveReference();
    const struct
    {
        FakeReply reply;
        const char* message;
    } cases[] = {
        { FakeReply::json (parsedJson ("{}"), 401), cloneMessage::signInAgain },
        { FakeReply::json (parsedJson ("{}"), 403), cloneMessage::noAccess },
        { FakeReply::json (parsedJson (R"({"reference": {"id": "not a uuid"}})")), cloneMessage::renewalFailed },
        { FakeReply::json (uploadReply(), 500), cloneMessage::renewalFailed },
        { FakeReply::ofSize (8193), cloneMessage::renewalFailed },
    };

    for (const auto& c : cases)
    {
        service.on ("POST", referencePath, c.reply);
        EXPECT_FALSE (ensure (7.5));
        test::settleBackgroundWork();
        EXPECT_EQ (message(), c.message);
        EXPECT_TRUE (store().stagedReference.isVoid());
    }
}

TEST_F (CloneReferencesTest, AnAccountChangeDuringTheUploadDropsItsOutcome)
{
    saveReference();
    service.on ("POST", referencePath, FakeReply::json (uploadReply()).withDelay (300));
    int continued = 0;
    ASSERT_FALSE (ensure (7.5, &continued));

    signIn ("token-b");
    resetCloneAccess (store(), "token-b");
    test::settleBackgroundWork();

    EXPECT_EQ (continued, 0);
    EXPECT_TRUE (store().stagedReference.isVoid());
    EXPECT_FALSE (store().intakeBusy);
}

//==============================================================================
// Intake.

class CloneIntakeTest : public CloneReferencesTest
{
public:
    // Temporary files go to a folder of this test's own, so that other tests' files, made in
    // parallel, never count as left behind by the intake.
    void SetUp() override
    {
        CloneReferencesTest::SetUp();
        previousTemporaryFolder = std::getenv ("TMPDIR") != nullptr ? std::optional<std::string> (std::getenv ("TMPDIR")) : std::nullopt;
        ASSERT_TRUE (ownTemporaryFolder.createDirectory());
        ::setenv ("TMPDIR", ownTemporaryFolder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previousTemporaryFolder.has_value())
            ::setenv ("TMPDIR", previousTemporaryFolder->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");

        ownTemporaryFolder.deleteRecursively();
        CloneReferencesTest::TearDown();
    }

    void intake (juce::MemoryBlock audio, bool save = false, const juce::String& name = "take.wav")
    {
        CloneIntakeTransfer transfer;
        transfer.audio = std::move (audio);
        transfer.fileName = name;
        transfer.requestId = cloneTransferId;
        transfer.consentVersion = "2026-10-08";
        transfer.save = save;
        startCloneReferenceIntake (*editor, std::move (transfer));
        EXPECT_TRUE (store().intakeBusy);
        test::settleBackgroundWork();
        EXPECT_TRUE (test::runMessageLoopUntil ([this] { const juce::ScopedLock held (store().lock); return ! store().intakeBusy; }, 30000));
    }

    static int temporaryFiles()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNumberOfChildFiles (juce::File::findFiles, "teqo-*");
    }

    const juce::File ownTemporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("clone-intake", "");
    std::optional<std::string> previousTemporaryFolder;
};

TEST_F (CloneIntakeTest, LengthAndLoudnessDecideBeforeAnyUpload)
{
    grantAccess (10);
    const auto temporaries = temporaryFiles();
    const struct
    {
        const char* name;
        juce::MemoryBlock audio;
        const char* message;
    } cases[] = {
        { "1.9 s", monoWav (1.9), cloneMessage::cleanClip },
        { "11 s over a 10 s maximum", monoWav (11.0), cloneMessage::cleanClip },
        { "silence", monoWav (5.0, 0.0f), cloneMessage::tooQuiet },
        { "no audio", juce::MemoryBlock ("RIFF....", 8), cloneMessage::cleanClip },
        { "2.0 s", monoWav (2.0), "" },
    };

    for (const auto& c : cases)
    {
        intake (c.audio);
        EXPECT_EQ (message(), c.message) << c.name;
    }

    EXPECT_EQ (requestsTo ("POST", referencePath), 1u) << "only the 2.0 s clip went up";
    EXPECT_EQ (temporaryFiles(), temporaries) << "no temporary file left";
}

TEST_F (CloneIntakeTest, TheUploadSendsAMono16BitWavAndKeepsTheReply)
{
    intake (test::encodeAudio ("wav", test::testSignal (2, 48000 * 3), 48000.0, 24));

    ASSERT_EQ (requestsTo ("POST", referencePath), 1u);
    const auto request = service.lastRequest();
    const auto body = juce::String (request.body);
    EXPECT_TRUE (body.matchesWildcard (R"({"access_token": "token-a", "request_id": ")" + juce::String (cloneTransferId)
                                       + R"(", "name": "take.wav", "consent": {"accepted": true, "version": "2026-10-08"}, "audio": "*"})", false)) << body;

    juce::MemoryOutputStream wavBytes;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (wavBytes, request.json()["audio"].toString()));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (wavBytes.getMemoryBlock(), true), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, 44100.0);

    EXPECT_TRUE (message().isEmpty());
    EXPECT_EQ (store().stagedReference["id"].toString(), "a1b2c3d4-0000-4000-8000-000000000001");
    EXPECT_TRUE (store().stagedReference.hasProperty ("sourceRegister"));
    EXPECT_GE (editor->publishes, 2);
}

TEST_F (CloneIntakeTest, RefusedUploadsShowTheirText)
{
    const std::pair<int, const char*> cases[] = { { 400, cloneMessage::upload400 }, { 401, cloneMessage::signInAgain },
                                                  { 403, cloneMessage::noAccess }, { 409, cloneMessage::upload409 },
                                                  { 502, cloneMessage::uploadFailed } };

    for (const auto& [status, text] : cases)
    {
        service.on ("POST", referencePath, FakeReply::json (uploadReply(), status));
        intake (monoWav (3.0));
        EXPECT_EQ (message(), text) << status;
        EXPECT_TRUE (store().stagedReference.isVoid());
    }
}

TEST_F (CloneIntakeTest, ASaveMakesTheClipsDraftAndVoidsTheUploadUnlessTheClipChanged)
{
    {
        const juce::ScopedLock held (store().lock);
        store().stagedReference = parsedJson (R"({"id": "old"})");
    }

    intake (monoWav (3.0), true);
    EXPECT_TRUE (message().isEmpty());
    EXPECT_EQ (requestsTo ("POST", referencePath), 0u) << "a save uploads nothing";
    EXPECT_TRUE (store().stagedReference.isVoid());
    const auto draft = store().current ({}, processor->workspace.getClipId());
    EXPECT_EQ (draft["localId"].toString(), cloneTransferId);
    EXPECT_TRUE (WorkspaceCloneReferences::available (store().find (draft)));

    // The user moves to another clip while the save runs: nothing is stored.
    const auto count = store().references.size();
    CloneIntakeTransfer transfer;
    transfer.audio = monoWav (3.0, 0.25f);
    transfer.fileName = "second.wav";
    transfer.requestId = "9f2b8c1e-5d4a-4b6c-9e7f-1a2b3c4d5e6f";
    transfer.save = true;
    startCloneReferenceIntake (*editor, std::move (transfer));
    {
        const std::scoped_lock held (processor->workspace.lock);
        processor->workspace.clipId = "another-clip";
    }
    test::settleBackgroundWork();
    EXPECT_TRUE (message().isEmpty());
    EXPECT_EQ (store().references.size(), count);
}

//==============================================================================
// Locate.

class CloneLocateTest : public CloneReferencesTest
{
public:
    CloneLocateTest()
    {
        chooser = [this] (const juce::File& initial, std::function<void (const juce::File&)> onChosen)
        {
            shownAt = initial;
            pending = std::move (onChosen);
        };
    }

    // The clip's reference saved and then moved away from where the record says.
    juce::var savedThenMoved()
    {
        auto record = WorkspaceCloneReferences::write (clone(), monoWav (3.0), folder);
        store().put (record, processor->workspace.getClipId());
        moved = folder.getChildFile ("moved.wav");
        juce::File (record["path"].toString()).moveFileTo (moved);
        return record;
    }

    void choose (const juce::File& file)
    {
        ASSERT_NE (pending, nullptr);
        auto callback = std::move (pending);
        callback (file);
        test::settleBackgroundWork();
    }

    CloneReferenceChooser chooser;
    std::function<void (const juce::File&)> pending;
    juce::File shownAt, moved;
};

TEST_F (CloneLocateTest, TheSavedWavAtANewPlaceGivesAFreshCopy)
{
    const auto record = savedThenMoved();
    locateCloneReference (*editor, chooser);
    EXPECT_EQ (shownAt.getFullPathName(), record["path"].toString());

    choose (moved);
    EXPECT_TRUE (message().isEmpty());
    const auto fresh = store().find (clone());
    EXPECT_EQ (juce::File (fresh["path"].toString()).getParentDirectory(), WorkspaceCloneReferences::referenceFolder());
    EXPECT_EQ (fresh["sha256"], record["sha256"]);
    EXPECT_TRUE (WorkspaceCloneReferences::available (fresh));
}

TEST_F (CloneLocateTest, AnotherWavLeavesTheRecordAsItWas)
{
    const auto record = savedThenMoved();
    const auto other = folder.getChildFile ("other.wav");
    other.replaceWithData (monoWav (3.0, 0.25f).getData(), monoWav (3.0, 0.25f).getSize());

    locateCloneReference (*editor, chooser);
    choose (other);
    EXPECT_EQ (message(), cloneMessage::locateMismatch);
    EXPECT_EQ (store().find (clone())["path"], record["path"]);
}

TEST_F (CloneLocateTest, ASourceWhoseSelectionNoLongerGivesTheReferenceIsNamed)
{
    const auto source = monoWav (8.0);
    const auto selection = parsedJson (R"({"start": 1, "seconds": 3, "duration": 8, "name": "take"})");
    auto record = WorkspaceCloneReferences::write (clone(), WorkspaceCloneReferences::sectionWav (source, selection), folder);
    ASSERT_TRUE (WorkspaceCloneReferences::attachSource (record, source, parsedJson (R"({"start": 2, "seconds": 3, "duration": 8, "name": "take"})"), folder));
    store().put (record, processor->workspace.getClipId());

    locateCloneReference (*editor, chooser);
    EXPECT_EQ (shownAt.getFullPathName(), record["sourcePath"].toString());
    choose (juce::File (record["sourcePath"].toString()));
    EXPECT_EQ (message(), cloneMessage::selectionMismatch);
}

TEST_F (CloneLocateTest, AClipSwitchOrAClosedEditorMakeTheChoiceDoNothing)
{
    const auto record = savedThenMoved();

    locateCloneReference (*editor, chooser);
    {
        const std::scoped_lock held (processor->workspace.lock);
        processor->workspace.clipId = "another-clip";
    }
    const auto generation = store().intakeGeneration;
    choose (moved);
    EXPECT_EQ (store().intakeGeneration, generation);
    EXPECT_EQ (store().find (clone())["path"], record["path"]);

    // Back on the clip, the dialog opens; the editor closes before the choice.
    {
        const std::scoped_lock held (processor->workspace.lock);
        processor->workspace.clipId = store().draftClipId;
    }
    locateCloneReference (*editor, chooser);
    ASSERT_NE (pending, nullptr);
    auto callback = std::move (pending);
    editor.reset();
    callback (moved);
    test::settleBackgroundWork();
    EXPECT_EQ (store().intakeGeneration, generation);
}

//==============================================================================
// The pure rules.

TEST (CloneReferenceRules, UsableOnlyForTheSameIdentityStrictlyBeforeExpiry)
{
    const juce::String part = R"("name": "Me", "duration": 7.5, "localId": "7c9e6679-7425-40de-944b-e07fc1f90ae7")";
    const auto clone = parsedJson ((R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", )" + part + "}").toRawUTF8());
    const auto uploaded = parsedJson ((R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950f", "expires_at": "2030-01-01T00:00:00Z", )" + part + "}").toRawUTF8());
    const auto expiry = juce::Time::fromISO8601 ("2030-01-01T00:00:00Z").toMilliseconds();

    EXPECT_TRUE (cloneReferenceUsable (clone, uploaded, expiry - 1));
    EXPECT_FALSE (cloneReferenceUsable (clone, uploaded, expiry)) << "expiring now renews";

    auto foreign = uploaded.clone();
    foreign.getDynamicObject()->setProperty ("localId", "8c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_FALSE (cloneReferenceUsable (clone, foreign, expiry - 1)) << "another identity renews";

    auto noExpiry = uploaded.clone();
    noExpiry.getDynamicObject()->removeProperty ("expires_at");
    EXPECT_FALSE (cloneReferenceUsable (clone, noExpiry, expiry - 1));

    EXPECT_EQ (uploadedCloneSettings (clone, uploaded)["id"].toString(), "0f8fad5b-d9cb-469f-a165-70867728950f");
    EXPECT_EQ (uploadedCloneSettings (clone, foreign)["id"].toString(), "0f8fad5b-d9cb-469f-a165-70867728950e");
}

TEST (CloneReferenceRules, TheUploadGenerationMustBeQuotedAsAWholeNumber)
{
    EXPECT_TRUE (cloneUploadCurrent (parsedJson (R"({"uploadGeneration": 3})"), 3));
    for (const auto* text : { R"({"uploadGeneration": 3.0})", R"({"uploadGeneration": "3"})", R"({"uploadGeneration": -1})", R"({})" })
        EXPECT_FALSE (cloneUploadCurrent (parsedJson (text), 3)) << text;

    EXPECT_TRUE (cloneConfirmation (parsedJson (R"({"consent": {"accepted": true, "version": "2026-10-08"}})")));
    EXPECT_FALSE (cloneConfirmation (parsedJson (R"({"consent": {"accepted": "true", "version": "2026-10-08"}})")));
    EXPECT_FALSE (cloneConfirmation (parsedJson (R"({"consent": {"accepted": true, "version": "2026-10-09"}})")));
}
} // namespace
} // namespace teqo
