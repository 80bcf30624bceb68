#include "tests/web/view/EditorTestSupport.h"

#include "editor/EditorSession.h"
#include "editor/StandaloneAudioSettingsHook.h"
#include "editor/StandaloneMonitoringDevices.h"
#include "editor/WarmResume.h"
#include "tests/commands/transfer/TransferFakes.h"
#include "tests/support/FakeService.h"
#include "commands/CommandPayload.h"
#include "commands/WorkspaceCommandPage.h"

#include <sys/stat.h>

namespace
{
using teqo::test::EditorHarness;
using teqo::test::runMessageLoopUntil;
using Wrapper = juce::AudioProcessor::WrapperType;

int modeOf (const juce::File& file)
{
    struct stat status {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 07777) : -1;
}

void writeSession (const std::string& bytes, int mode)
{
    const auto file = teqo::storedSessionFile();
    file.getParentDirectory().createDirectory();
    ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    // The framework deletes a file that it is asked to fill with nothing.
    if (bytes.empty())
        file.create();
    else
        file.replaceWithData (bytes.data(), bytes.size());
    ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode);
}

// A transfer running in the editor: each over a host of the test's, which an editor's real
// clone state and plug-in wrapper would refuse.
void beginAudioImport (AudioPluginAudioProcessorEditor& editor)
{
    static teqo::test::FakeAudioImportHost host;
    editor.audioImporter = std::make_unique<teqo::WorkspaceAudioImport> (host);
    auto* begin = new juce::DynamicObject();
    begin->setProperty ("action", "importAudioBegin");
    begin->setProperty ("id", "import-1");
    begin->setProperty ("size", 10);
    begin->setProperty ("name", "take.wav");
    editor.audioImporter->receiveWorkspaceAudio (teqo::CommandPayload (juce::var (begin)));
    ASSERT_EQ (editor.audioImporter->transferId(), "import-1");
}

void beginReferenceTransfer (AudioPluginAudioProcessorEditor& editor)
{
    static teqo::test::FakeCloneReferenceHost host;
    host.busy = false;
    editor.referenceTransfer = std::make_unique<teqo::CloneReferenceTransfer> (host);
    const auto begin = juce::JSON::fromString (juce::String (R"({"action": "cloneReferenceBegin", "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
        "uploadGeneration": )") + juce::String ((juce::int64) host.generation) + R"(, "name": "a.wav", "size": 10,
        "consent": {"accepted": true, "version": "2026-10-08"}})");
    editor.referenceTransfer->receiveCloneReference (teqo::CommandPayload (begin));
    ASSERT_TRUE (editor.referenceTransfer->transferId().isNotEmpty());
}

// The processor's sign-in page waits for the service to confirm a restored session.
bool checking (EditorHarness& h)
{
    const auto& signIn = h.processor->account.accountState().signIn;
    return signIn.busy && signIn.action == "checking";
}

class PluginEditor : public ::testing::Test
{
protected:
    void SetUp() override { TEQO_REQUIRE_DISPLAY(); }
};

//==============================================================================
TEST_F (PluginEditor, StartsSignedInOnlyFromAWholeSavedSessionAndMakesItPrivate)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> file; // none: no file; "/": a folder in its place
        bool signedIn;
    };

    const Case cases[] {
        { "name, separator, token", "bob\x1ftok", true },
        { "nothing after the separator", "bob\x1f", false },
        { "no separator", "bobtok", false },
        { "an empty file", "", false },
        { "two separators", "a\x1f" "b\x1f" "c", false },
        { "a folder", "/", false },
        { "a line end after the token", "bob\x1ftok\n", false },
        { "a broken UTF-8 sequence", "bob\x1ftok\xc3", false },
        { "no file", std::nullopt, false },
    };

    const auto prepare = [] (const Case& c)
    {
        if (c.file == std::string ("/"))
            teqo::storedSessionFile().createDirectory();
        else if (c.file.has_value())
            writeSession (*c.file, 0644);
    };

    // What the editor reads at its start, for every case: an editor with a web view each would
    // spend most of a minute on a loaded machine saying the same.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const teqo::test::ScopedTemporaryHome home;
        prepare (c);

        const auto session = teqo::EditorSeams::standard().readSavedSession();
        EXPECT_EQ (session.has_value(), c.signedIn);
        EXPECT_EQ (session.has_value() ? session->accessToken : juce::String(), c.signedIn ? "tok" : "");

        if (c.file.has_value() && c.file != std::string ("/"))
        {
            EXPECT_EQ (modeOf (teqo::storedSessionFile()), 0600);
            EXPECT_EQ (modeOf (teqo::storedSessionFile().getParentDirectory()), 0700);
        }
    }

    // And an editor over a whole session and over a broken one.
    for (const auto& c : { cases[0], cases[4] })
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        h.seams.readSavedSession = teqo::EditorSeams::standard().readSavedSession;
        prepare (c);

        auto& editor = h.open();
        EXPECT_EQ (editor.signedIn(), c.signedIn);
        EXPECT_EQ (editor.signedInToken(), c.signedIn ? "tok" : "");
        EXPECT_EQ (h.processor->accessToken(), c.signedIn ? "tok" : "");
        // The processor has no account yet: a saved session is shown as being checked, anything
        // else leaves the plain sign-in page without a word.
        EXPECT_EQ (*h.log, c.signedIn ? juce::StringArray ({ "sign-in page", "signed-in interface" }) : juce::StringArray ({ "sign-in page" }));
        EXPECT_EQ (checking (h), c.signedIn);
        EXPECT_TRUE (editor.notice.isEmpty());
        EXPECT_EQ (modeOf (teqo::storedSessionFile()), 0600);
    }
}

TEST_F (PluginEditor, TheProcessorsAccountWinsOverTheFileAndAnotherTokenIsChecked)
{
    {
        EditorHarness h;
        h.processor->setAccountAccess ("alice", "processor-token");
        h.savedSession = teqo::SavedSession { "bob", "file-token" };
        auto& editor = h.open();

        EXPECT_EQ (editor.session.userName, "alice");
        EXPECT_EQ (editor.signedInToken(), "processor-token");
        EXPECT_FALSE (checking (h));
        EXPECT_FALSE (h.log->contains ("sign-in page"));
        EXPECT_TRUE (h.log->contains ("signed-in interface"));
    }
    {
        EditorHarness h;
        h.savedSession = teqo::SavedSession { "bob", "file-token" };
        auto& editor = h.open();

        // Signed in and building the signed-in interface, while the service confirms the token.
        EXPECT_TRUE (editor.signedIn());
        EXPECT_EQ (*h.log, juce::StringArray ({ "sign-in page", "signed-in interface" }));
        EXPECT_TRUE (checking (h));
        EXPECT_EQ (h.processor->accessToken(), "file-token");
        EXPECT_FALSE (editor.signedInWithProcessorAccount());
    }
}

TEST_F (PluginEditor, AnotherAccountsPolicyAndLimitDoNotOutliveItsToken)
{
    struct Case
    {
        const char* name;
        std::optional<teqo::SavedSession> saved;
        bool kept;
    };

    for (const auto& c : { Case { "a saved session of another account", teqo::SavedSession { "bob", "file-token" }, false },
                           Case { "no saved session", std::nullopt, false },
                           Case { "the saved session of the same token", teqo::SavedSession { "bob", "old-token" }, true } })
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        // An earlier editor's restore that the service never confirmed left its token and policy.
        h.processor->setAccessToken ("old-token");
        h.processor->account.accountState().processingPolicy = juce::JSON::parse (R"({"max_recording_seconds": 300})");
        h.processor->recordingLimitSeconds = 300;
        h.savedSession = c.saved;
        h.open();

        EXPECT_EQ (h.processor->account.accountState().processingPolicy.isObject(), c.kept);
        EXPECT_EQ (h.processor->recordingLimitSeconds.load(), c.kept ? 300 : 90);
    }
}

TEST_F (PluginEditor, ASignInPageWithAnOutcomeIsShownAgainWithoutReadingTheFile)
{
    const std::pair<const char*, std::function<void (teqo::SignInState&)>> outcomes[] {
        { "sign-up", [] (teqo::SignInState& s) { s.draft = juce::JSON::parse (R"({"view": "signup"})"); } },
        { "reset", [] (teqo::SignInState& s) { s.draft = juce::JSON::parse (R"({"view": "reset"})"); } },
        { "a message", [] (teqo::SignInState& s) { s.message = "Wrong password."; } },
        { "success", [] (teqo::SignInState& s) { s.success = true; } },
        { "busy signing in", [] (teqo::SignInState& s) { s.busy = true; s.action = "signin"; } },
    };

    for (const auto& [name, outcome] : outcomes)
    {
        EditorHarness h;
        auto reads = 0;
        h.seams.readSavedSession = [&reads] { ++reads; return std::optional<teqo::SavedSession> ({ "bob", "tok" }); };
        outcome (h.processor->account.accountState().signIn);
        auto& editor = h.open();

        EXPECT_FALSE (editor.signedIn()) << name;
        EXPECT_EQ (reads, 0) << name;
        EXPECT_EQ (*h.log, juce::StringArray ({ "sign-in page" })) << name;
    }
}

//==============================================================================
// The editor with the account's own sign-in seams: the sign-in page and the access state are
// the real ones.
void useTheAccountsSignIn (EditorHarness& h)
{
    const auto standard = teqo::EditorSeams::standard();
    h.seams.readSavedSession = standard.readSavedSession;
    h.seams.showLoginUi = standard.showLoginUi;
    h.seams.updateWorkspaceAccess = standard.updateWorkspaceAccess;
    h.seams.detachSignInPage = standard.detachSignInPage;
}

TEST_F (PluginEditor, TheAccountsSignInShowsItsPageChecksASavedSessionAndTakesASignIn)
{
    {
        SCOPED_TRACE ("no saved session");
        EditorHarness h;
        useTheAccountsSignIn (h);
        auto& editor = h.open();

        ASSERT_NE (editor.loginPage, nullptr);
        EXPECT_EQ (editor.loginPage->getParentComponent(), &editor);
        EXPECT_TRUE (editor.loginPage->isVisible());
        EXPECT_TRUE (editor.connectionCard().isAwaitingSignIn());
        EXPECT_FALSE (editor.signInState().busy);

        // A sign-in from the page: the editor and the processor take the account, the page goes
        // and the session is saved privately for the next start.
        editor.acceptWorkspaceLogin ("bob", "new-token", "user-1");
        EXPECT_TRUE (editor.signedInWithProcessorAccount());
        EXPECT_EQ (editor.account().userId, "user-1");
        EXPECT_EQ (editor.loginPage, nullptr);
        EXPECT_EQ (h.processor->accessToken(), "new-token");
        ASSERT_TRUE (teqo::readStoredSession().has_value());
        EXPECT_EQ (teqo::readStoredSession()->accessToken, "new-token");
        EXPECT_EQ (modeOf (teqo::storedSessionFile()), 0600);
    }
    {
        SCOPED_TRACE ("a saved session the processor does not hold");
        EditorHarness h;
        useTheAccountsSignIn (h);
        writeSession ("bob\x1ftok", 0600);
        auto& editor = h.open();

        EXPECT_TRUE (editor.signedIn());
        EXPECT_EQ (editor.signInState().action, "checking");
        EXPECT_TRUE (editor.signInState().busy);
        EXPECT_NE (editor.loginPage, nullptr);
        EXPECT_FALSE (editor.signedInWithProcessorAccount());
    }
}

TEST_F (PluginEditor, OpensAtTheSavedSizeAndWritesItBack)
{
    {
        EditorHarness h (Wrapper::wrapperType_Standalone);
        auto& editor = h.open();
        EXPECT_EQ (editor.getBounds().getWidth(), 975);
        EXPECT_EQ (editor.getHeight(), 905);
        EXPECT_EQ (juce::JSON::toString (teqo::editorPreferences::readPreferences (teqo::editorPreferences::preferencesFile()), true),
                   R"({"sizeID": 2})");
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 829);
        EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 1235);
    }
    {
        EditorHarness h (Wrapper::wrapperType_VST3);
        teqo::editorPreferences::setPreference (teqo::editorPreferences::preferencesFile(), "sizeID", 1);
        auto& editor = h.open();
        EXPECT_EQ (editor.getWidth(), 829);
        EXPECT_EQ (editor.getHeight(), 752);
        EXPECT_EQ (editor.sizeId, 1);
    }
}

TEST_F (PluginEditor, TakesThePreviousEditorsSizeWithinItsLimitsAndKeepsOnlyALastingNotice)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    h.processor->parkedWorkspace.presentation
        = juce::JSON::parse (R"({"width": 3000, "height": 100, "notice": "Audio import was interrupted. Drop the file again.", "premium": true})");
    auto& editor = h.open();

    EXPECT_EQ (editor.getWidth(), 2400);
    EXPECT_EQ (editor.getHeight(), 832);
    EXPECT_EQ (editor.notice, "Audio import was interrupted. Drop the file again.");
    EXPECT_TRUE (editor.session.premium);
}

//==============================================================================
// The matrix of a closing editor and the next one, one test per case: each opens two editors
// with a web view each, which side by side with the other tests take seconds on a loaded machine.
struct ParkingCase
{
    const char* name;
    std::function<void (EditorHarness&)> beforeClose;
    std::function<void (EditorHarness&)> betweenEditors;
    bool parked;
    bool reclaimed;
    bool samePresentation;
};

void PrintTo (const ParkingCase& c, std::ostream* os) { *os << c.name; }

const auto nothing = [] (EditorHarness&) {};

const ParkingCase parkingCases[] {
    { "NothingChanged", nothing, nothing, true, true, true },
    { "SignedOutBeforeClosing", [] (EditorHarness& h) { h.editor->session.account.signedIn = false; }, nothing, false, false, false },
    { "NotPresented", [] (EditorHarness& h) { h.editor->pageHost->presented = false; }, nothing, false, false, false },
    { "NoEditorReuse", [] (EditorHarness& h) { h.editor->pageHost->pageReusesEditor = false; }, nothing, false, false, false },
    { "WorkspaceNotOpen", [] (EditorHarness& h) { h.editor->reveal.workspaceRevealed = false; }, nothing, false, false, false },
    { "AnAudioImport", [] (EditorHarness& h) { beginAudioImport (*h.editor); }, nothing, false, false, false },
    { "AReferenceTransfer", [] (EditorHarness& h) { beginReferenceTransfer (*h.editor); }, nothing, false, false, false },
    { "AnotherClip", nothing,
      [] (EditorHarness& h)
      {
          const std::scoped_lock lock (h.processor->workspace.lock);
          h.processor->workspace.clipId = "another clip";
      },
      true, true, false },
    { "AProcessingJobStarted", nothing, [] (EditorHarness& h) { h.processor->processing = true; }, true, true, false },
    { "AStateLoad", nothing, [] (EditorHarness& h) { h.processor->stateGeneration.fetch_add (1); }, true, false, false },
    { "AnotherAccount", nothing, [] (EditorHarness& h) { h.signIn ("alice", "other"); }, true, false, false },
    { "TheSynchronisersFirstTickLoadsAState", nothing,
      [] (EditorHarness& h)
      {
          h.seams.araSynchroniser = [&h] (AudioPluginAudioProcessor& p)
          {
              return std::make_unique<teqo::test::RecordingAraSynchroniser> (h.log, p, true);
          };
      },
      true, false, false },
};

class PluginEditorParking : public PluginEditor, public ::testing::WithParamInterface<ParkingCase> {};

TEST_P (PluginEditorParking, ParksAndReclaimsThePageOnlyWhenNothingItShowsChanged)
{
    const auto& c = GetParam();
    EditorHarness h;
    h.signIn();
    h.open();
    h.presentPage();
    c.beforeClose (h);

    const juce::Component::SafePointer<PluginWorkspaceComponent> firstHost (h.editor->pageHost.get());
    const auto presentationId = firstHost->getPresentationId();
    h.close();

    EXPECT_EQ (h.processor->parkedWorkspace.host != nullptr, c.parked);
    EXPECT_EQ (firstHost != nullptr, c.parked);

    c.betweenEditors (h);
    auto& next = h.open();

    EXPECT_EQ (next.pageHost.get() == firstHost.getComponent() && firstHost != nullptr, c.reclaimed);
    EXPECT_EQ (next.pageHost->getPresentationId() == presentationId, c.samePresentation);
    EXPECT_EQ (next.reveal.workspaceRevealed, c.samePresentation);
    EXPECT_TRUE (next.pageHost->isEditorBound());
    EXPECT_TRUE (next.pageHost->onLoadStateChanged != nullptr);
    EXPECT_TRUE (next.pageHost->onWorkspaceArea != nullptr);
    EXPECT_TRUE (next.pageHost->onPresentationReset != nullptr);

    // Whatever happened, the slot is empty and only the presentation stays parked.
    EXPECT_EQ (h.processor->parkedWorkspace.host, nullptr);
    EXPECT_TRUE (h.processor->parkedWorkspace.accessToken.isEmpty());
    EXPECT_TRUE (h.processor->parkedWorkspace.warmResumeKey.isEmpty());
    EXPECT_TRUE (h.processor->parkedWorkspace.presentation.isObject());
}

INSTANTIATE_TEST_SUITE_P (Cases, PluginEditorParking, ::testing::ValuesIn (parkingCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (PluginEditor, AnInterruptedImportIsTheNextEditorsNotice)
{
    EditorHarness h;
    h.signIn();
    h.open();
    h.editor->notice = "File is too long. Choose audio of 90 seconds or less.";
    beginAudioImport (*h.editor);
    h.close();
    EXPECT_EQ (h.processor->parkedWorkspace.presentation["notice"].toString(), teqo::warmResume::interruptedImportNotice);

    h.open();
    EXPECT_EQ (h.editor->notice, teqo::warmResume::interruptedImportNotice);
}

//==============================================================================
// A page that reloads or is signed out never sends the rest of a file it was dropping: the
// transfer ends with the presentation, and its bytes with it.
TEST_F (PluginEditor, AReloadedOrSignedOutPageAbandonsItsAudioImport)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    h.signIn();
    auto& editor = h.openOnPresentedPage();

    beginAudioImport (editor);
    editor.pageHost->resetPresentation();
    EXPECT_TRUE (editor.audioImporter->transferId().isEmpty()) << "a reload";

    beginAudioImport (editor);
    h.signIn ("", "");
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&editor] { return editor.audioImporter->transferId().isEmpty(); }))
        << "a sign-out";
}

//==============================================================================
TEST_F (PluginEditor, ClosesInItsOrderAndLeavesThePresentationForTheNextEditor)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    h.seams.araSynchroniser = [&h] (AudioPluginAudioProcessor& p) { return std::make_unique<teqo::test::RecordingAraSynchroniser> (h.log, p, false); };
    const auto editsBefore = h.processor->undoHistory->size();

    auto& editor = h.openOnPresentedPage();
    editor.notice = "File is too long. Choose audio of 90 seconds or less.";
    editor.billing->pendingCheckoutProduct = "price_1";
    h.processor->workspaceWebEditGesture (true);
    h.processor->sourceTuning.standaloneGlobalTuning = 0.25f;
    h.processor->monitorEnabled = true;
    const auto monitoringGeneration = h.processor->monitoringRequestGeneration.load();
    h.log->clearQuick();

    h.close();

    EXPECT_EQ (*h.log, juce::StringArray ({ "watcher deleted after the editor closed", "transition dismissed", "sign-in page detached",
                                            "drawer presentation", "ara flush", "ara release", "drawer deleted",
                                            "transition deleted" }));

    // The page's drag is recorded once, and nothing stays open.
    EXPECT_EQ (h.processor->undoHistory->size(), editsBefore + 1);
    EXPECT_EQ (h.processor->workspaceEditDepth, 0);
    EXPECT_FALSE (h.processor->workspaceSliderGesture);

    EXPECT_FALSE (h.processor->monitorEnabled.load());
    EXPECT_GT (h.processor->monitoringRequestGeneration.load(), monitoringGeneration);

    const auto presentation = h.processor->parkedWorkspace.presentation;
    EXPECT_EQ (juce::JSON::toString (presentation, true),
               R"({"width": 975, "height": 905, "notice": "", "premium": false, )"
               R"("drawer": {"open": true, "page": "settings", "scroll": 40, "utility": "", "plans": ""}, )"
               R"("pendingPlan": "price_1", "account": "bob"})");

    // The parked page has no hook left into the closed editor.
    ASSERT_NE (h.processor->parkedWorkspace.host, nullptr);
    EXPECT_TRUE (h.processor->parkedWorkspace.host->onLoadStateChanged == nullptr);
    EXPECT_EQ (h.processor->takeView, nullptr);
    EXPECT_EQ (h.processor->processButton, nullptr);
}

TEST_F (PluginEditor, AReplyArrivingAfterTheEditorClosedIsDropped)
{
    EditorHarness h;
    h.signIn();
    auto& editor = h.open();

    auto applied = 0;
    teqo::postToEditor (editor.selfPointer(), [&applied] (AudioPluginAudioProcessorEditor&) { ++applied; });
    h.close();
    ASSERT_TRUE (teqo::test::deliverPostedMessages());

    EXPECT_EQ (applied, 0);
}

TEST_F (PluginEditor, TheNewestEditorIsTheOneTheProcessorTellsAboutTakes)
{
    EditorHarness h;
    auto first = std::make_unique<AudioPluginAudioProcessorEditor> (*h.processor, h.seams);
    EXPECT_EQ (h.processor->takeView, first.get());
    EXPECT_EQ (h.processor->processButton, first.get());

    auto second = std::make_unique<AudioPluginAudioProcessorEditor> (*h.processor, h.seams);
    first.reset();
    EXPECT_EQ (h.processor->takeView, second.get());
    EXPECT_EQ (h.processor->processButton, second.get());

    second.reset();
    EXPECT_EQ (h.processor->takeView, nullptr);
    EXPECT_EQ (h.processor->processButton, nullptr);
}

TEST_F (PluginEditor, TheStartsRecoveryStorageNoticeBecomesTheEditorsNotice)
{
    // The real editor, as the wrappers make it; its page goes to a service that has none.
    teqo::test::FakeService service;
    const teqo::test::ScopedServiceEnvironment environment (service);
    teqo::test::ScopedTemporaryHome home;
    auto processor = teqo::test::processorWithSignedInTake (false);
    processor->setAccountAccess ("singer", "token");
    processor->audioRecoverySetting = juce::JSON::parse (R"({"enabled": true, "available_bytes": 0})");
    processor->checkInternetConnection = [] (std::function<void()> reachable, std::function<void (const juce::String&)>) { reachable(); };
    processor->startCloudJobThread = [] (juce::Thread& thread) { return dynamic_cast<teqo::UploadThread*> (&thread) != nullptr || thread.startThread(); };

    auto* editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->notice = "An older notice.";

    processor->startCloudProcessing (R"({"voice": "Alto", "username": "singer", "access_token": "token"})", "take");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->uploadThread != nullptr; }, 10000));
    EXPECT_EQ (editor->notice, "Recovery storage is full. New renders won't have seven-day recovery.");

    delete editor;
}

//==============================================================================
TEST_F (PluginEditor, TheTimerProbesOneAtATimeAndRefreshesTheAccountEveryThirtySeconds)
{
    EditorHarness h;
    auto& editor = h.openOnPresentedPage();
    h.log->clearQuick();

    const auto tick = [&]
    {
        editor.timerCallback();
        h.now += AudioPluginAudioProcessorEditor::timerMilliseconds;
    };

    tick();
    EXPECT_EQ (*h.log, juce::StringArray ({ "probe", "timed account refresh" }));

    // The first probe is still out: no second one.
    for (int i = 0; i < 5; ++i)
        tick();

    EXPECT_EQ (h.log->size(), 2);

    h.processor->serviceConnection.finishProbe (h.probes.back(), true);
    tick();
    EXPECT_EQ (*h.log, juce::StringArray ({ "probe", "timed account refresh", "probe", "timed account refresh" }));

    // Nothing is asked of the service while a job runs.
    h.processor->serviceConnection.finishProbe (h.probes.back(), true);
    h.processor->processing = true;
    h.log->clearQuick();

    for (int i = 0; i < 7; ++i)
        tick();

    EXPECT_TRUE (h.log->isEmpty());
}

TEST_F (PluginEditor, TheTimerRetriesAPageThatNeverCameUpAndClearsAnExpiredImportWarning)
{
    EditorHarness h;
    h.signIn();
    auto accessChecks = 0;
    h.seams.updateWorkspaceAccess = [&accessChecks] (AudioPluginAudioProcessorEditor&) { ++accessChecks; };
    auto& editor = h.open();
    h.processor->processing = true;

    editor.notice = "File is too long. Choose audio of 90 seconds or less.";
    h.processor->processingNotice = "File is too long. Choose audio of 90 seconds or less.";
    editor.importWarningExpiry = h.now + 1.0;
    accessChecks = 0;

    editor.timerCallback();
    EXPECT_EQ (accessChecks, 1);
    EXPECT_EQ (editor.notice, "File is too long. Choose audio of 90 seconds or less.");

    h.now += 5000.0;
    editor.timerCallback();
    EXPECT_TRUE (editor.notice.isEmpty());
    EXPECT_TRUE (h.processor->processingNotice.isEmpty());
    EXPECT_EQ (editor.importWarningExpiry, 0.0);
}

//==============================================================================
TEST_F (PluginEditor, UndoRedoAndTheMaintenanceKeys)
{
    EditorHarness h;
    auto& editor = h.open();
    using Mods = juce::ModifierKeys;

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('z', Mods::ctrlModifier, 0)));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('Z', Mods::ctrlModifier | Mods::shiftModifier, 0)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('z', Mods::ctrlModifier | Mods::altModifier, 0)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (' ', 0, 0)));

    // A plain J is not the editor's.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('J', 0, 0)));
    EXPECT_EQ (editor.maintenancePrompt, nullptr);

    const auto askAndAnswer = [&] (int answer)
    {
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('J', Mods::ctrlModifier | Mods::shiftModifier, 0)));
        ASSERT_NE (editor.maintenancePrompt, nullptr);
        editor.maintenancePrompt->exitModalState (answer);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.maintenancePrompt == nullptr; }));
    };

    askAndAnswer (0);
    EXPECT_FALSE (h.log->contains ("cookies cleared"));

    askAndAnswer (1);
    EXPECT_TRUE (h.log->contains ("cookies cleared"));
}

TEST_F (PluginEditor, ClearingCookiesGivesThePageAFreshWebView)
{
    EditorHarness h;
    h.seams.clearOwnWebCookies = teqo::EditorSeams::standard().clearOwnWebCookies;
    auto& editor = h.open();
    const juce::Component::SafePointer<PluginWorkspaceComponent> before (editor.pageHost.get());

    h.seams.clearOwnWebCookies (editor);
    EXPECT_EQ (before, nullptr);
    ASSERT_NE (editor.pageHost, nullptr);
    EXPECT_EQ (editor.pageHost->getParentComponent(), &editor);
    EXPECT_TRUE (editor.pageHost->onLoadStateChanged != nullptr);
}

TEST_F (PluginEditor, TheCommandsAndTheAccessStateSeeTheCurrentHostAndNothingOnceTheEditorHasGone)
{
    EditorHarness h;
    h.seams.clearOwnWebCookies = teqo::EditorSeams::standard().clearOwnWebCookies;
    auto& editor = h.open();
    editor.pageHost->documentId = "first";
    ASSERT_NE (editor.commandPage(), nullptr);
    EXPECT_EQ (editor.commandPage()->documentId(), "first");

    // A fresh host for the page: the commands and the access state read the new one.
    h.seams.clearOwnWebCookies (editor);
    editor.pageHost->documentId = "second";
    editor.pageHost->presented = true;
    EXPECT_EQ (editor.commandPage()->documentId(), "second");
    ASSERT_NE (editor.workspacePage(), nullptr);
    EXPECT_TRUE (editor.workspacePage()->isPagePresented());

    const auto pointer = editor.callbackPointer();
    EXPECT_EQ (pointer(), static_cast<teqo::WorkspaceCommandEditor*> (&editor));
    h.close();
    EXPECT_EQ (pointer(), nullptr);
}

//==============================================================================
TEST_F (PluginEditor, HidingTheStripFadesItsSnapshotAndSwitchesMonitoringOff)
{
    struct Case
    {
        const char* name;
        bool bluetooth;
        bool requested;
        bool monitoringAfter;
    };

    const Case cases[] {
        { "monitoring on a wired route", false, false, false },
        { "monitoring over Bluetooth", true, false, true },
        { "a request pending over Bluetooth", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h (Wrapper::wrapperType_Standalone);
        auto& editor = h.openOnPresentedPage();
        h.showPageView ("discover");
        ASSERT_EQ (editor.stripHeight, 232);
        EXPECT_TRUE (editor.visualiser.isVisible());
        EXPECT_EQ (editor.pageHost->getHeight(), 905 - 232);

        h.processor->monitorEnabled = true;
        h.processor->monitorRouteBlocked = c.bluetooth;
        h.processor->standaloneMonitoringRequested = c.requested;
        h.transition().capturing = true;
        h.log->clearQuick();
        h.showPageView ("home");

        EXPECT_EQ (editor.stripHeight, 0);
        EXPECT_FALSE (editor.visualiser.isVisible());
        EXPECT_EQ (editor.pageHost->getHeight(), 905);
        EXPECT_EQ (h.processor->monitorEnabled.load(), c.monitoringAfter);
        EXPECT_FALSE (h.processor->standaloneMonitoringRequested.load());
        EXPECT_TRUE (h.log->contains ("snapshot of 0 673 975 232"));
        ASSERT_NE (editor.frameCallback, nullptr);

        // Held 200 ms, then faded over 180 ms.
        h.frameAfter (100.0);
        EXPECT_TRUE (h.transition().alphaSteps.isEmpty());
        h.frameAfter (100.0);
        h.frameAfter (90.0);
        EXPECT_EQ (h.transition().alphaSteps, juce::Array<int> { 32 });
        h.frameAfter (90.0);
        EXPECT_EQ (editor.frameCallback, nullptr);
        EXPECT_FALSE (h.transition().holdsSnapshot());
    }
}

TEST_F (PluginEditor, ThePagesViewportReadinessEndsTheHoldEarlyWithTheQuickFade)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& editor = h.openOnPresentedPage();
    h.showPageView ("discover");
    h.transition().capturing = true;
    h.showPageView ("home");
    ASSERT_NE (editor.frameCallback, nullptr);

    h.now += 50.0;
    editor.pageHost->onViewportReady (true);
    h.frameAfter (75.0);
    EXPECT_EQ (h.transition().alphaSteps.getLast(), 128);
    h.frameAfter (75.0);
    EXPECT_EQ (editor.frameCallback, nullptr);
}

TEST_F (PluginEditor, RecordingKeepsTheStripWhateverThePageShows)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& editor = h.openOnPresentedPage();
    h.processor->recordData = true;
    h.showPageView ("home");

    EXPECT_EQ (editor.stripHeight, 232);
    EXPECT_TRUE (editor.visualiser.isVisible());
    EXPECT_EQ (editor.workspaceArea(), juce::Rectangle<int> (0, 0, 975, 673));
}

//==============================================================================
// The page itself: warm resume keeps the page instance and its presentation.
TEST_F (PluginEditor, RebuildingTheEditorKeepsThePagesPresentation)
{
    EditorHarness h;
    h.signIn();
    h.seams.updateWorkspaceAccess = teqo::EditorSeams::standard().updateWorkspaceAccess;

    juce::Component window;
    window.setBounds (0, 0, 1000, 900);
    window.addToDesktop (0);
    window.setVisible (true);

    auto& first = h.open();
    window.addAndMakeVisible (first);
    auto& page = *first.pageHost;

    ASSERT_TRUE (teqo::test::waitForPage (page, [] (const juce::var& result) { return result.toString() == "object"; },
                                          "typeof window.teqoTestPage"));
    teqo::test::evaluateInPage (page, "teqoTestPage.ready()");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.ready; }, teqo::test::pageTimeoutMilliseconds));
    ASSERT_TRUE (teqo::test::waitForPage (page, [] (const juce::var& count) { return (int) count > 0; },
                                          "JSON.parse(teqoTestPage.received()).filter(e => e.event === 'teqoWorkspaceState').length"));
    teqo::test::evaluateInPage (page, "teqoTestPage.presented()");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first.reveal.workspaceRevealed; }, teqo::test::pageTimeoutMilliseconds));

    const auto presentationId = page.getPresentationId();
    const auto documentId = teqo::test::evaluateInPage (page, "teqoTestPage.documentId").toString();
    window.removeChildComponent (&first);
    h.close();
    ASSERT_NE (h.processor->parkedWorkspace.host, nullptr);

    auto& second = h.open();
    window.addAndMakeVisible (second);

    ASSERT_EQ (second.pageHost.get(), &page);
    EXPECT_EQ (page.getPresentationId(), presentationId);
    EXPECT_TRUE (page.presented);
    EXPECT_EQ (teqo::test::evaluateInPage (page, "teqoTestPage.documentId").toString(), documentId);
    EXPECT_TRUE (teqo::test::waitForPage (page, [] (const juce::var& active) { return active.toString() == "true"; },
                                          "String(JSON.parse(teqoTestPage.received()).filter(e => e.event === 'teqoWorkspaceActive').pop()?.payload)"));

    window.removeChildComponent (&second);
    h.close();
}

//==============================================================================
TEST_F (PluginEditor, ThePageAndTheDrawerReceiveTheStateObjectBuiltFromTheEditor)
{
    EditorHarness h;
    auto& signedOut = h.open();

    // Signed out the page gets nothing, while the drawer still gets the whole object.
    EXPECT_TRUE (signedOut.workspacePageState().isVoid());
    EXPECT_TRUE (h.drawer().getState().isObject());
    h.close();

    auto& editor = h.openOnPresentedPage();
    const auto state = editor.workspacePageState();
    ASSERT_TRUE (state.isObject());

    for (const auto* key : { "version", "account", "accountTransactions", "accountProfile", "processingPolicy" })
        EXPECT_TRUE (state.hasProperty (key)) << key;

    EXPECT_TRUE (h.drawer().getState().hasProperty ("accountTransactions"));
}

TEST_F (PluginEditor, ThePersonalVoiceListIsLoadedOnceAndReachesThePage)
{
    teqo::test::FakeService service;
    service.on ("POST", "/models/list",
                teqo::test::FakeReply::json (juce::JSON::parse (R"({"status": "success", "models": [{"modelName": "Alto", "modelId": 7, "private": true}]})")));
    const teqo::test::ScopedServiceEnvironment environment (service);
    EditorHarness h;
    auto& editor = h.openOnPresentedPage();

    const auto listedModels = [&editor]
    {
        const auto state = editor.workspacePageState();
        const auto* models = state["catalog"]["models"].getArray();
        return models != nullptr ? models->size() : 0;
    };

    ASSERT_TRUE (runMessageLoopUntil ([&] { return listedModels() == 1; }, 60000)) << "the account's list never reached the page";

    // Every later state is built from the list loaded for this account, without asking again.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (listedModels(), 1);

    auto listRequests = 0;
    for (const auto& request : service.requests())
        listRequests += request.method == "POST" && request.path == "/models/list" ? 1 : 0;

    EXPECT_EQ (listRequests, 1);
}

TEST_F (PluginEditor, TheExportHooksReachTheExportActions)
{
    struct Case
    {
        const char* name;
        Wrapper wrapper;
        std::function<void (AudioPluginAudioProcessorEditor&)> press;
        const char* title;
        const char* fileName;
    };

    const Case cases[] {
        { "the card's clip export", Wrapper::wrapperType_VST3, [] (AudioPluginAudioProcessorEditor& e) { e.card.onExportClip(); },
          "Export selected clip", "TEQO result.wav" },
        { "the clip view's export button in the plug-in", Wrapper::wrapperType_VST3,
          [] (AudioPluginAudioProcessorEditor& e) { e.visualiser.onExport(); }, "Export selected clip", "TEQO result.wav" },
        { "the card's original export", Wrapper::wrapperType_VST3, [] (AudioPluginAudioProcessorEditor& e) { e.card.onExportOriginal(); },
          "Export original audio", "TEQO original.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h (c.wrapper);
        juce::StringArray dialogs;
        h.seams.saveDialog = [&dialogs] (AudioPluginAudioProcessorEditor&, const juce::String& title, const juce::String& fileName,
                                         std::function<void (const juce::File&)>) { dialogs.add (title + " / " + fileName); };
        auto& editor = h.openOnPresentedPage();
        h.processor->processedBuffer.setSize (1, 64);
        h.processor->processedAvailable = true;
        h.processor->recordBufferLen = 64;

        c.press (editor);

        EXPECT_EQ (dialogs, juce::StringArray (juce::String (c.title) + " / " + c.fileName));
    }
}

TEST_F (PluginEditor, TheStandaloneExportButtonOffersTheTimelineMenuWithoutATimeline)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    std::vector<teqo::ExportEditor::MenuItem> shown;
    h.seams.exportMenu = [&shown] (AudioPluginAudioProcessorEditor&, const std::vector<teqo::ExportEditor::MenuItem>& items,
                                   std::function<void (int)>) { shown = items; };
    auto& editor = h.openOnPresentedPage();

    editor.visualiser.onExport();

    // The capture timeline is not there to play or export, so neither item can be chosen.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0].text, "Export timeline");
    EXPECT_EQ (shown[1].text, "Export selected clip");
    EXPECT_FALSE (shown[0].enabled);
    EXPECT_FALSE (shown[1].enabled);
}

TEST_F (PluginEditor, TheStandaloneRouteWatcherReachesTheMonitoringRequests)
{
    std::function<void()> routeChanged;
    teqo::standaloneMonitoringDevicesFactory() = [&routeChanged] (AudioPluginAudioProcessor&, std::function<void()> onChange)
    {
        routeChanged = std::move (onChange);
        return std::make_unique<teqo::StandaloneMonitoringDevices>();
    };

    {
        EditorHarness h (Wrapper::wrapperType_Standalone);
        h.seams.makeRouteWatcher = teqo::EditorSeams::standard().makeRouteWatcher;
        auto& editor = h.openOnPresentedPage();
        ASSERT_NE (editor.routeWatcher, nullptr);
        ASSERT_NE (routeChanged, nullptr);

        h.processor->monitorRouteBlocked = true;
        routeChanged();
        EXPECT_EQ (editor.notice, teqo::bluetoothMonitoringNotice);

        h.processor->monitorRouteBlocked = false;
        routeChanged();
        EXPECT_TRUE (editor.notice.isEmpty());

        // A change that arrives once the editor has gone is dropped.
        h.close();
        routeChanged();
    }

    teqo::standaloneMonitoringDevicesFactory() = nullptr;
}
TEST_F (PluginEditor, TheDrawerMakesTheStandaloneAudioSettingsThatRefuseChangesDuringATake)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& editor = h.openOnPresentedPage();

    // Without the standalone program's factory (the plug-in) there is no panel.
    EXPECT_EQ (h.drawer().createAudioSettings(), nullptr);

    std::function<bool()> canChange;
    juce::AudioProcessor* madeFor = nullptr;
    teqo::standaloneAudioSettingsFactory() = [&] (juce::AudioProcessor& processor, std::function<bool()> allowed)
    {
        madeFor = &processor;
        canChange = std::move (allowed);
        struct Panel final : teqo::DrawerAudioSettings
        {
            void refreshAvailability() override {}
            int deviceTypeCount() override { return 1; }
            bool openDeviceHasControlPanel() override { return false; }
        };
        return std::make_unique<Panel>();
    };

    EXPECT_NE (h.drawer().createAudioSettings(), nullptr);
    EXPECT_EQ (madeFor, &editor.audioProcessor);
    ASSERT_NE (canChange, nullptr);
    EXPECT_TRUE (canChange());

    h.processor->recordData = true;
    EXPECT_FALSE (canChange());
    h.processor->recordData = false;
    h.processor->standaloneMonitoringRequested = true;
    EXPECT_FALSE (canChange());
    h.processor->standaloneMonitoringRequested = false;

    teqo::standaloneAudioSettingsFactory() = nullptr;
}
} // namespace
