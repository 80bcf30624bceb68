#include "standalone/StandaloneSessions.h"

#include "processor/PluginProcessor.h"
#include "standalone/sessions/ProcessorSessionHost.h"
#include "standalone/sessions/SessionDigest.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/standalone/FakeSessionHost.h"
#include "tests/support/TestSupport.h"
#include "theme/WorkspacePrompt.h"
#include "utilities/FileHash.h"

#include <gtest/gtest.h>

namespace
{
using teqo::StandaloneSessionFile;
using teqo::StandaloneSessions;
using teqo::test::FakeSessionHost;
using teqo::test::runMessageLoopUntil;
using teqo::test::sessions::blobOf;
using teqo::test::sessions::sparseFile;
using teqo::test::sessions::stateTree;
using Impl = StandaloneSessions::Impl;

// Settings in memory.
struct MemorySettings final : public juce::PropertySet {};

// One controller over a fake processor, with every prompt, chooser, alert and the clock in the
// test's hands.
struct SessionController : testing::Test
{
    juce::DocumentWindow window { "getTEQO", juce::Colours::black, 0, false };
    MemorySettings settings;
    juce::File folder = teqo::test::temporaryHome().getChildFile ("work");
    juce::int64 now = 1'700'000'000'000;

    // What the controller asked for, and how to answer.
    juce::StringArray promptNames;
    std::function<void (int)> promptReply;
    std::vector<juce::MessageBoxOptions> asked;
    std::function<void (int)> askReply;
    std::vector<StandaloneSessions::Options::FileRequest> requests;
    std::function<void (const juce::File&)> chooserReply;
    juce::StringArray alerts;

    FakeSessionHost* host = nullptr;
    std::unique_ptr<Impl> controller;

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { controller.reset(); }

    StandaloneSessions::Options options()
    {
        StandaloneSessions::Options o;
        o.mediaFolder = folder.getChildFile ("media");
        o.prompt = [this] (const juce::String& name, std::function<void (int)> reply)
        {
            promptNames.add (name);
            promptReply = std::move (reply);
        };
        o.ask = [this] (const juce::MessageBoxOptions& question, std::function<void (int)> reply)
        {
            asked.push_back (question);
            askReply = std::move (reply);
        };
        o.chooseFile = [this] (const StandaloneSessions::Options::FileRequest& request, std::function<void (const juce::File&)> reply)
        {
            requests.push_back (request);
            chooserReply = std::move (reply);
        };
        o.alert = [this] (const juce::String& title, const juce::String& text) { alerts.add (title + ": " + text); };
        o.now = [this] { return now; };
        return o;
    }

    Impl& make (const std::function<void (FakeSessionHost&)>& prepare = {})
    {
        auto fake = std::make_unique<FakeSessionHost>();
        host = fake.get();

        if (prepare != nullptr)
            prepare (*fake);

        controller = std::make_unique<Impl> (std::move (fake), &settings, window, options());
        return *controller;
    }

    juce::var published() const { return host->document; }
    juce::var record() { return juce::JSON::parse (settings.getValue (Impl::documentKey)); }

    bool finished() { return runMessageLoopUntil ([this] { return ! controller->isOperationRunning(); }, 30000); }

    // A session file holding this state.
    juce::File sessionFile (const juce::String& name, const juce::ValueTree& tree)
    {
        const auto file = folder.getChildFile (name + StandaloneSessions::fileExtension);
        EXPECT_TRUE (StandaloneSessionFile::save (file, blobOf (tree), [] { return true; }).wasOk());
        return file;
    }

    void storeRecord (const juce::String& file, const juce::String& digest, bool dirty, bool discard)
    {
        settings.setValue (Impl::documentKey, juce::JSON::toString (juce::JSON::parse (
            "{\"file\": " + juce::JSON::toString (file) + ", \"savedDigest\": " + juce::JSON::toString (digest)
            + ", \"dirty\": " + (dirty ? "true" : "false") + ", \"discard\": " + (discard ? "true" : "false") + "}")));
    }

    // Saves the session under this name through Save As.
    void saveAs (const juce::File& file)
    {
        controller->dispatch (juce::JSON::parse (R"({"command": "saveAs"})"));
        ASSERT_NE (chooserReply, nullptr);
        std::exchange (chooserReply, {}) (file);
        ASSERT_TRUE (finished());
    }
};

//==============================================================================
struct SessionStartCase
{
    const char* name;
    std::function<void (SessionController&, FakeSessionHost&)> prepare;
    const char* title;
    bool dirty;
};

void PrintTo (const SessionStartCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SessionStartCase> startCases {
    { "EmptyWorkspaceIsACleanUntitledSession", [] (auto&, auto&) {}, "getTEQO - Untitled session", false },
    { "RestoredTakesAreUnsavedWork", [] (auto&, auto& host) { host.takes = 1; }, "getTEQO - Untitled session", true },
    { "RestoredClipAudioIsUnsavedWork", [] (auto&, auto& host) { host.clipSource = true; }, "getTEQO - Untitled session", true },
    { "RestoredBackingIsUnsavedWork", [] (auto&, auto& host) { host.backing = juce::JSON::parse (R"({"id": "b"})"); },
      "getTEQO - Untitled session", true },
    { "AStoredFileThatIsGoneStaysTheDocument", [] (auto& test, auto& host)
      { test.storeRecord ("/nowhere/Old Song.teqosession", teqo::sessionDigest (blobOf (host.state)), false, false); },
      "getTEQO - Old Song", false },
    { "ARelativeStoredFileIsIgnored", [] (auto& test, auto& host)
      { test.storeRecord ("Old Song.teqosession", teqo::sessionDigest (blobOf (host.state)), false, false); },
      "getTEQO - Untitled session", false },
    { "ABrokenRecordReadsAsNone", [] (auto& test, auto&) { test.settings.setValue (Impl::documentKey, "{\"file\": [1,"); },
      "getTEQO - Untitled session", false },
    { "AStoredDirtySessionStaysDirty", [] (auto& test, auto&) { test.storeRecord ("/nowhere/a.teqosession", "0000", true, false); },
      "getTEQO - a", true },
};

class SessionStartUp : public SessionController, public testing::WithParamInterface<SessionStartCase> {};

TEST_P (SessionStartUp, PublishesTheStoredOrRestoredDocument)
{
    make ([this] (FakeSessionHost& fake) { GetParam().prepare (*this, fake); });

    EXPECT_EQ (window.getName(), GetParam().title);
    EXPECT_EQ (published()["name"].toString(), juce::String (GetParam().title).fromFirstOccurrenceOf ("getTEQO - ", false, false));
    EXPECT_EQ ((bool) published()["dirty"], GetParam().dirty);
    EXPECT_FALSE (controller->isOperationRunning()) << "nothing to reopen";

    // Unsaved work stays unsaved even when nothing changes.
    controller->updateDirty();
    EXPECT_EQ ((bool) published()["dirty"], GetParam().dirty);
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionStartUp, testing::ValuesIn (startCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SessionController, RecoveredUnsavedWorkIsCheckpointedWithItsMarker)
{
    make ([] (FakeSessionHost& fake) { fake.takes = 2; });
    controller->timerCallback();
    EXPECT_EQ (record()["savedDigest"].toString(), Impl::recoveredUnsaved);
    EXPECT_TRUE ((bool) record()["dirty"]);
    EXPECT_EQ (settings.getValue (Impl::stateKey), blobOf (host->state).toBase64Encoding());
}

TEST_F (SessionController, ReadsTwelveRecentSessionsAndIdentifiesThemByTheirText)
{
    juce::Array<juce::var> stored { "relative.teqosession", 7, "/s/0.teqosession", "/s/0.teqosession" };

    for (int i = 1; i < 15; ++i)
        stored.add ("/s/" + juce::String (i) + ".teqosession");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    stored.set (14, "~/same.teqosession");
    stored.set (15, home + "/same.teqosession");
    settings.setValue (Impl::recentKey, juce::JSON::toString (stored));
    make();

    const auto* recent = published()["recent"].getArray();
    ASSERT_NE (recent, nullptr);
    ASSERT_EQ (recent->size(), 12);
    EXPECT_EQ ((*recent)[0]["name"].toString(), "0");
    EXPECT_EQ ((*recent)[11]["name"].toString(), "same");
    EXPECT_FALSE ((bool) (*recent)[0]["available"]);

    const auto idOf = [] (const juce::String& text) { return teqo::sha256Hex (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    EXPECT_EQ ((*recent)[11]["id"].toString(), idOf ("~/same.teqosession"));
    EXPECT_NE (idOf ("~/same.teqosession"), idOf (home + "/same.teqosession")) << "one file, two texts, two ids";
}

TEST_F (SessionController, ADiscardedSessionIsResetThenItsFileOpened)
{
    const auto saved = stateTree ({ { "voice", "Saved" } });
    const auto file = sessionFile ("Song", saved);
    storeRecord (file.getFullPathName(), "0000", true, true);

    std::vector<juce::ValueTree> loadedStates;
    make ([&] (FakeSessionHost& fake)
    {
        fake.state = stateTree ({ { "voice", "Unsaved" } });
        fake.onLoad = [&] (FakeSessionHost& h) { loadedStates.push_back (h.state.createCopy()); };
    });

    ASSERT_TRUE (finished());
    ASSERT_EQ (loadedStates.size(), 2u);
    EXPECT_EQ (loadedStates[0].getNumChildren(), 3) << "the reset holds the three parameters only";
    EXPECT_EQ (loadedStates[0].getChild (2)["id"].toString(), "blend");
    EXPECT_EQ (host->state["voice"].toString(), "Saved");
    EXPECT_EQ (window.getName(), "getTEQO - Song");
    EXPECT_FALSE ((bool) published()["dirty"]);
    EXPECT_FALSE ((bool) record()["discard"]);
}

//==============================================================================
TEST_F (SessionController, ChecksPointsADirtySessionOnlyAfterThirtySecondsAndNeverWhileRecording)
{
    make ([] (FakeSessionHost& fake) { fake.takes = 1; });
    const auto savesAfter = [this] (juce::int64 at)
    {
        now = at;
        const auto before = host->saves;
        controller->timerCallback();
        return host->saves - before;
    };

    const auto start = now;
    EXPECT_EQ (savesAfter (start), 1) << "the first eligible tick";
    EXPECT_EQ (savesAfter (start + 30'000), 0);
    EXPECT_EQ (savesAfter (start + 30'001), 1);

    host->isRecording = true;
    host->change ("voice", "Tenor");
    settings.removeValue (Impl::stateKey);
    EXPECT_EQ (savesAfter (start + 120'000), 0) << "no digest and no checkpoint while recording";
    EXPECT_FALSE (settings.containsKey (Impl::stateKey));

    host->isRecording = false;
    EXPECT_EQ (savesAfter (start + 120'001), 2) << "the digest, then the checkpoint";
    EXPECT_TRUE (settings.containsKey (Impl::stateKey));
}

TEST_F (SessionController, AChangeOnlyTheDigestLeavesOutKeepsTheSessionClean)
{
    make();
    host->change ("standaloneTimelinePosition", 12.0);
    controller->timerCallback();
    EXPECT_FALSE ((bool) published()["dirty"]);

    host->change ("voice", "Tenor");
    controller->timerCallback();
    EXPECT_TRUE ((bool) published()["dirty"]);
}

TEST_F (SessionController, AnOpenEditIsLeftOpenByTheTickAndClosedByAnOperation)
{
    make();
    host->edit = true;
    host->change ("voice", "Tenor");
    now += 60'000;
    controller->timerCallback();
    EXPECT_EQ (host->editsClosed, 0);
    EXPECT_FALSE ((bool) published()["dirty"]) << "refreshed once the edit ends";

    saveAs (folder.getChildFile ("a.teqosession"));
    EXPECT_EQ (host->editsClosed, 1);
    EXPECT_FALSE ((bool) published()["dirty"]);
}

//==============================================================================
TEST_F (SessionController, ASaveIntoANewFileNamesTheSessionAndRemembersIt)
{
    make();
    const auto file = folder.getChildFile ("First Song.teqosession");
    saveAs (file);

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (window.getName(), "getTEQO - First Song");
    EXPECT_FALSE ((bool) published()["dirty"]);
    EXPECT_EQ (published()["recent"][0]["name"].toString(), "First Song");
    EXPECT_EQ (record()["file"].toString(), file.getFullPathName());
    EXPECT_EQ (record()["savedDigest"].toString(), teqo::sessionDigest (blobOf (host->state)));
    EXPECT_EQ (host->playbackStops, 1);
}

TEST_F (SessionController, AWorkspaceChangedWhileSavingStaysDirty)
{
    make();
    controller->dispatch (juce::JSON::parse (R"({"command": "saveAs"})"));
    std::exchange (chooserReply, {}) (folder.getChildFile ("a.teqosession"));
    EXPECT_TRUE ((bool) published()["busy"]);
    ASSERT_NE (controller->getBlocker(), nullptr);
    EXPECT_EQ (controller->getBlocker()->getTitle(), juce::String (L"Saving session\u2026"));

    host->change ("voice", "Changed meanwhile");
    ASSERT_TRUE (finished());
    EXPECT_TRUE ((bool) published()["dirty"]);
    EXPECT_EQ (controller->getBlocker(), nullptr);
    EXPECT_FALSE ((bool) published()["busy"]);
}

TEST_F (SessionController, AnOpenAskedForDuringASaveFollowsIt)
{
    const auto other = sessionFile ("Other", stateTree ({ { "voice", "Other" } }));
    make();
    controller->dispatch (juce::JSON::parse (R"({"command": "saveAs"})"));
    std::exchange (chooserReply, {}) (folder.getChildFile ("a.teqosession"));
    controller->openFile (folder.getChildFile ("first request.teqosession"), {});
    controller->openFile (other, {});

    ASSERT_TRUE (runMessageLoopUntil ([this] { return host->loads == 1 && ! controller->isOperationRunning(); }, 30000));
    EXPECT_EQ (window.getName(), "getTEQO - Other");
    EXPECT_EQ (host->state["voice"].toString(), "Other");
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("; ");
}

TEST_F (SessionController, QuittingDuringASaveCancelsItWithoutAnAlertThenAsks)
{
    make();
    saveAs (folder.getChildFile ("a.teqosession"));

    // Two media large enough that the stop arrives while the save still runs.
    const auto first = sparseFile (folder.getChildFile ("first.raw"), 64 << 20, 1);
    const auto second = sparseFile (folder.getChildFile ("second.raw"), 64 << 20, 2);
    host->change ("workspace", "{\"localClips\": [{\"sourcePath\": " + juce::JSON::toString (first.getFullPathName())
                                   + "}, {\"sourcePath\": " + juce::JSON::toString (second.getFullPathName()) + "}]}");
    controller->dispatch (juce::JSON::parse (R"({"command": "save"})"));
    ASSERT_TRUE (controller->isOperationRunning());

    std::optional<bool> mayQuit;
    controller->quit ([&] (bool answer) { mayQuit = answer; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! promptNames.isEmpty() || mayQuit.has_value(); }, 30000));

    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("; ");
    EXPECT_EQ (promptNames, juce::StringArray ({ "a" })) << "the session is still dirty";
    EXPECT_TRUE (published()["message"].toString().isNotEmpty());

    std::exchange (promptReply, {}) (2);
    EXPECT_EQ (mayQuit, std::optional<bool> (false));
}

TEST_F (SessionController, DontSaveAtQuitReopensTheSavedVersionAtTheNextStart)
{
    make ([] (FakeSessionHost& fake) { fake.state = stateTree ({ { "voice", "Saved" } }); });
    saveAs (folder.getChildFile ("Song.teqosession"));
    host->change ("voice", "Unsaved");

    std::optional<bool> mayQuit;
    controller->quit ([&] (bool answer) { mayQuit = answer; });
    ASSERT_EQ (promptNames, juce::StringArray ({ "Song" }));
    std::exchange (promptReply, {}) (1);
    EXPECT_EQ (mayQuit, std::optional<bool> (true));
    EXPECT_TRUE ((bool) record()["discard"]);
    controller.reset();

    // The next start restores "filterState" first, as the program does.
    juce::MemoryBlock restored;
    restored.fromBase64Encoding (settings.getValue (Impl::stateKey));
    make ([&] (FakeSessionHost& fake) { fake.state = StandaloneSessionFile::decode (restored); });
    EXPECT_EQ (StandaloneSessionFile::decode (restored)["voice"].toString(), "Unsaved");
    ASSERT_TRUE (finished());
    EXPECT_EQ (host->state["voice"].toString(), "Saved");
    EXPECT_EQ (window.getName(), "getTEQO - Song");
    EXPECT_FALSE ((bool) published()["dirty"]);
}

TEST_F (SessionController, ACorruptFileChosenInOpenChangesNothing)
{
    make();
    saveAs (folder.getChildFile ("Song.teqosession"));
    const auto corrupt = folder.getChildFile ("Corrupt.teqosession");
    corrupt.replaceWithText ("not a session");
    const auto recentBefore = juce::JSON::toString (published()["recent"]);
    const auto stateBefore = host->state.createCopy();

    controller->dispatch (juce::JSON::parse (R"({"command": "open"})"));
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests.back().title, "Open TEQO session");
    EXPECT_FALSE (requests.back().save);
    EXPECT_EQ (requests.back().start, folder.getChildFile ("Song.teqosession"));
    std::exchange (chooserReply, {}) (corrupt);
    ASSERT_TRUE (finished());

    EXPECT_EQ (host->loads, 0);
    EXPECT_TRUE (host->state.isEquivalentTo (stateBefore));
    EXPECT_EQ (window.getName(), "getTEQO - Song");
    EXPECT_EQ (juce::JSON::toString (published()["recent"]), recentBefore);
    EXPECT_EQ (published()["message"].toString(), "This session is incomplete.");
    EXPECT_EQ (alerts, juce::StringArray ({ "Session could not be opened: This session is incomplete." }));
}

TEST_F (SessionController, AnOpenWaitsForItsBackingTrackAndStaysDirtyWhenTheTrackFailsToLoad)
{
    const auto withBacking = stateTree ({ { "voice", "Song" }, { "standaloneBackingTrack", R"({"id": "b", "name": "Beat"})" } });
    const auto file = sessionFile ("Song", withBacking);

    for (const auto loads : { true, false })
    {
        SCOPED_TRACE (loads ? "the track loads" : "the track fails");
        controller.reset();
        settings.clear();
        alerts.clear();
        make ([loads] (FakeSessionHost& fake)
        {
            fake.onLoad = [loads] (FakeSessionHost& h)
            {
                if (! h.state.hasProperty ("standaloneBackingTrack"))
                    return;

                h.loading = true;
                h.pollsUntilLoaded = 2;
                h.backing = juce::JSON::parse (loads ? R"({"id": "b"})" : R"({"message": "Could not read this audio file. Choose a supported audio format."})");
                // The processor writes the track back as its own state once loaded.
                h.state.setProperty ("standaloneBackingTrack", loads ? R"({"id":"b","name":"Beat","loaded":true})" : "null", nullptr);
            };
        });

        controller->openFile (file, {});
        ASSERT_TRUE (finished());
        EXPECT_TRUE ((bool) published()["busy"]);
        ASSERT_NE (controller->getBlocker(), nullptr);
        EXPECT_EQ (controller->getBlocker()->getTitle(), juce::String (L"Opening session\u2026"));

        controller->timerCallback();
        EXPECT_NE (controller->getBlocker(), nullptr) << "still loading";
        controller->timerCallback();

        EXPECT_EQ (controller->getBlocker(), nullptr);
        EXPECT_FALSE ((bool) published()["busy"]);
        EXPECT_EQ (window.getName(), "getTEQO - Song");
        EXPECT_EQ ((bool) published()["dirty"], ! loads);
        EXPECT_EQ (published()["message"].toString(), loads ? "" : "Could not read this audio file. Choose a supported audio format.");
        EXPECT_TRUE (alerts.isEmpty());
    }
}

TEST_F (SessionController, QuitIsRefusedWhileAQuestionIsOpenAndFinishesATakeFirst)
{
    make();
    controller->dispatch (juce::JSON::parse (R"({"command": "open"})"));
    std::optional<bool> mayQuit;
    controller->quit ([&] (bool answer) { mayQuit = answer; });
    EXPECT_EQ (mayQuit, std::optional<bool> (false)) << "the chooser is open";
    std::exchange (chooserReply, {}) ({});

    host->isCapturing = true;
    mayQuit.reset();
    controller->quit ([&] (bool answer) { mayQuit = answer; });
    EXPECT_EQ (host->captureFinishes, 1);
    EXPECT_EQ (promptNames, juce::StringArray ({ "Untitled session" })) << "the finished take is unsaved work";
    EXPECT_FALSE (mayQuit.has_value());
}

//==============================================================================
struct SessionCommandCase
{
    const char* name;
    const char* command;
    std::function<void (SessionController&)> prepare;
    std::function<void (SessionController&)> check;
};

void PrintTo (const SessionCommandCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SessionCommandCase> commandCases {
    { "NewOnACleanSessionResetsAtOnce", R"({"command": "new"})", {}, [] (auto& t)
      {
          EXPECT_EQ (t.host->loads, 1);
          EXPECT_TRUE (t.promptNames.isEmpty());
      } },
    { "NewOnADirtySessionAsks", R"({"command": "new"})", [] (auto& t) { t.host->change ("voice", "Tenor"); }, [] (auto& t)
      {
          EXPECT_EQ (t.promptNames, juce::StringArray ({ "Untitled session" }));
          EXPECT_TRUE ((bool) t.published()["busy"]);
          std::exchange (t.promptReply, {}) (1);
          EXPECT_EQ (t.host->loads, 1);
          EXPECT_FALSE ((bool) t.published()["dirty"]);
      } },
    { "NewWhileProcessingSaysWhy", R"({"command": "new"})", [] (auto& t) { t.host->isProcessing = true; }, [] (auto& t)
      {
          EXPECT_EQ (t.host->loads, 0);
          EXPECT_EQ (t.published()["message"].toString(), "Finish recording, importing or processing before starting a new session.");
      } },
    { "OpenAsksForAFile", R"({"command": "open"})", {}, [] (auto& t)
      {
          ASSERT_EQ (t.requests.size(), 1u);
          EXPECT_FALSE (t.requests[0].save);
          EXPECT_EQ (t.requests[0].pattern, "*.teqosession");
      } },
    { "OpenWhileATakeWorksSaysWhy", R"({"command": "open"})", [] (auto& t) { t.host->takeJob = true; }, [] (auto& t)
      {
          EXPECT_TRUE (t.requests.empty());
          EXPECT_EQ (t.published()["message"].toString(), "Finish recording, importing or processing before opening another session.");
      } },
    { "SaveOfAnUntitledSessionAsksForAFile", R"({"command": "save"})", {}, [] (auto& t)
      {
          ASSERT_EQ (t.requests.size(), 1u);
          EXPECT_TRUE (t.requests[0].save);
          EXPECT_EQ (t.requests[0].title, "Save TEQO session");
          EXPECT_EQ (t.requests[0].start.getFileName(), "Untitled session.teqosession");
      } },
    { "SaveWhileABackingTrackLoadsDoesNothing", R"({"command": "save"})", [] (auto& t) { t.host->loading = true; }, [] (auto& t)
      {
          EXPECT_TRUE (t.requests.empty());
          EXPECT_FALSE (t.controller->canSave());
      } },
    { "SaveAsAsksForAFile", R"({"command": "saveAs"})", {}, [] (auto& t)
      {
          ASSERT_EQ (t.requests.size(), 1u);
          EXPECT_TRUE (t.requests[0].save);
      } },
    { "RecentWithAPublishedIdOpensIt", nullptr, [] (auto& t)
      {
          t.saveAs (t.folder.getChildFile ("Song.teqosession"));
          t.controller->dispatch (juce::JSON::parse (R"({"command": "recent", "id": ")" + t.published()["recent"][0]["id"].toString() + "\"}"));
      }, [] (auto& t)
      {
          EXPECT_TRUE (t.controller->isOperationRunning());
          ASSERT_TRUE (t.finished());
          EXPECT_EQ (t.host->loads, 1);
      } },
    { "RecentWithAnUnknownIdDoesNothing", R"({"command": "recent", "id": "0000"})", [] (auto& t) { t.saveAs (t.folder.getChildFile ("Song.teqosession")); },
      [] (auto& t) { EXPECT_FALSE (t.controller->isOperationRunning()); } },
    { "ClearRecentEmptiesTheList", R"({"command": "clearRecent"})", [] (auto& t) { t.saveAs (t.folder.getChildFile ("Song.teqosession")); },
      [] (auto& t)
      {
          EXPECT_EQ (t.published()["recent"].size(), 0);
          EXPECT_EQ (t.settings.getValue (Impl::recentKey).removeCharacters (" \r\n"), "[]");
      } },
    { "UnknownWordsAndShapesDoNothing", R"({"command": "Save"})", [] (auto& t)
      {
          for (const auto* other : { R"({"command": 5})", R"("save")", R"([])", R"({"command": "recent"})" })
              t.controller->dispatch (juce::JSON::parse (other));
      }, [] (auto& t)
      {
          EXPECT_TRUE (t.requests.empty());
          EXPECT_EQ (t.host->loads, 0);
          EXPECT_TRUE (t.promptNames.isEmpty());
      } },
};

class SessionCommandWords : public SessionController, public testing::WithParamInterface<SessionCommandCase> {};

TEST_P (SessionCommandWords, DoWhatTheyName)
{
    make();

    if (GetParam().prepare != nullptr)
        GetParam().prepare (*this);

    if (GetParam().command != nullptr)
        host->handler (juce::JSON::parse (GetParam().command));

    GetParam().check (*this);
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionCommandWords, testing::ValuesIn (commandCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SessionController, SaveAsGivesTheChosenNameTheSessionExtension)
{
    make();
    saveAs (folder.getChildFile ("Take.wav"));
    EXPECT_TRUE (folder.getChildFile ("Take.teqosession").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Take.wav").exists());
    EXPECT_EQ (window.getName(), "getTEQO - Take");
}

TEST_F (SessionController, ACancelledChooserOrOverwriteQuestionCancelsTheSave)
{
    make();
    const auto existing = sessionFile ("Existing", stateTree());
    juce::StringArray outcomes;
    const auto record = [&] (juce::Result result) { outcomes.add (result.wasOk() ? "ok" : result.getErrorMessage()); };

    controller->save (true, record);
    std::exchange (chooserReply, {}) ({});

    controller->save (true, record);
    std::exchange (chooserReply, {}) (existing);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].getTitle(), juce::String (L"Replace \u201cExisting.teqosession\u201d?"));
    EXPECT_EQ (asked[0].getMessage(), "A session with this name already exists.");
    std::exchange (askReply, {}) (1);

    controller->save (true, record);
    std::exchange (chooserReply, {}) (existing);
    std::exchange (askReply, {}) (0);
    ASSERT_TRUE (finished());

    EXPECT_EQ (outcomes, juce::StringArray ({ "Save cancelled.", "Save cancelled.", "ok" }));
    EXPECT_FALSE ((bool) published()["busy"]);
}

TEST_F (SessionController, SavingFromTheQuestionOfAnUntitledSessionCanBeCancelled)
{
    make();
    host->change ("voice", "Tenor");
    std::optional<bool> mayGoOn;
    controller->confirm ([&] (bool goOn) { mayGoOn = goOn; });
    std::exchange (promptReply, {}) (0);
    ASSERT_EQ (requests.size(), 1u) << "Save asks for a file";
    std::exchange (chooserReply, {}) ({});
    EXPECT_EQ (mayGoOn, std::optional<bool> (false));
    EXPECT_TRUE ((bool) published()["dirty"]);
}

TEST_F (SessionController, SaveIsRefusedWhileRecordingAndItsCommandsAreDisabled)
{
    make();
    host->isRecording = true;
    juce::String outcome;
    controller->save (false, [&] (juce::Result result) { outcome = result.getErrorMessage(); });
    EXPECT_EQ (outcome, "Finish recording or importing before saving.");

    for (const auto id : { Impl::newSessionCommand, Impl::openSessionCommand, Impl::saveSessionCommand, Impl::saveSessionAsCommand })
    {
        juce::ApplicationCommandInfo info (id);
        controller->getCommandInfo (id, info);
        EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0) << id;
        EXPECT_EQ (info.categoryName, "Session");
        EXPECT_EQ (info.defaultKeypresses.size(), 1);
    }
}

TEST_F (SessionController, TheFileMenuListsTheRecentSessions)
{
    make();
    saveAs (folder.getChildFile ("Song.teqosession"));
    saveAs (folder.getChildFile ("Gone.teqosession"));
    folder.getChildFile ("Gone.teqosession").deleteFile();

    EXPECT_EQ (controller->getMenuBarNames(), juce::StringArray ({ "File" }));

    const auto recentItems = [this]
    {
        juce::StringArray items;
        const auto menu = controller->getMenuForIndex (0, "File");

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    if (! sub.getItem().isSeparator)
                        items.add (sub.getItem().text + (sub.getItem().isEnabled ? "" : " (disabled)"));

        return items;
    };

    EXPECT_EQ (recentItems(), juce::StringArray ({ "Gone (disabled)", "Song", "Clear Recent Sessions" }));

    controller->menuItemSelected (Impl::clearRecentItem, 0);
    EXPECT_EQ (recentItems(), juce::StringArray ({ "Clear Recent Sessions (disabled)" }));
}

//==============================================================================
// On the real processor: a page slider drag of many commands while the tick runs is one edit.
TEST (SessionControllerOnTheProcessor, APageGestureWithTheTimerTickingIsOneUndoStep)
{
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    const auto editsBefore = processor->undoHistory->size();

    juce::DocumentWindow window ("getTEQO", juce::Colours::black, 0, false);
    juce::int64 now = 1'000'000;
    StandaloneSessions::Options options;
    options.mediaFolder = teqo::test::temporaryHome().getChildFile ("media");
    options.now = [&] { return now; };
    Impl controller (*processor, nullptr, window, options);

    processor->workspaceWebEditGesture (true);

    for (int command = 0; command < 40; ++command)
    {
        processor->beginWorkspaceEdit ("Change clip settings");
        processor->sourceTuning.standaloneGlobalTuning = 0.01f * (float) (command + 1);
        processor->endWorkspaceEdit();
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
        now += 40'000;
        controller.timerCallback();
    }

    processor->workspaceWebEditGesture (false);
    EXPECT_EQ (processor->undoHistory->size(), editsBefore + 1);

    controller.timerCallback();
    EXPECT_TRUE ((bool) processor->sessionDocument["dirty"]) << "the tick refreshes once the gesture has ended";
    EXPECT_NE (processor->sessionCommandHandler, nullptr);
}

// A take's job keeps running after another take becomes active: New must not restore over it,
// since the restore would destroy that take's worker and drop its job.
TEST (SessionControllerOnTheProcessor, NewIsRefusedWhileAnyTakesJobRuns)
{
    auto processor = teqo::test::timelineOwner (juce::AudioProcessor::wrapperType_Standalone);
    auto& timeline = teqo::test::timelineOf (*processor);
    auto& first = teqo::test::recordTake (*processor, 0.0, 1.0, 0.1f);
    auto& job = teqo::test::startClipJob (timeline, first, "job-a", 0.1f);
    teqo::test::recordTake (*processor, 2.0, 1.0, 0.2f);
    ASSERT_NE (timeline.activeClip(), &first);

    juce::DocumentWindow window ("getTEQO", juce::Colours::black, 0, false);
    StandaloneSessions::Options options;
    options.mediaFolder = teqo::test::temporaryHome().getChildFile ("media");
    Impl controller (*processor, nullptr, window, options);

    controller.dispatch (juce::JSON::parse (R"({"command": "new"})"));
    EXPECT_FALSE (controller.canReplace());
    EXPECT_EQ (processor->sessionDocument["message"].toString(), "Finish recording, importing or processing before starting a new session.");
    EXPECT_EQ (first.worker.get(), &job) << "the job's worker is kept";

    teqo::test::finishClipJob (job, "job-a", 0.3f);
    EXPECT_TRUE (controller.canReplace());
}

//==============================================================================
// The save-changes question as the program shows it, answered with keys.
TEST_F (SessionController, TheQuestionAnswersReturnCommandDAndEscape)
{
    TEQO_REQUIRE_DISPLAY();
    window.setBounds (100, 100, 800, 600);
    window.addToDesktop();
    window.setVisible (true);

    auto o = options();
    o.prompt = {};
    o.ask = {};
    auto fake = std::make_unique<FakeSessionHost>();
    host = fake.get();
    controller = std::make_unique<Impl> (std::move (fake), &settings, window, o);

    struct Key
    {
        juce::KeyPress key;
        int index;
    };

    for (const auto& [key, index] : { Key { juce::KeyPress (juce::KeyPress::returnKey), 0 },
                                      Key { juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0), 1 },
                                      Key { juce::KeyPress (juce::KeyPress::escapeKey), 2 } })
    {
        std::optional<int> answer;
        controller->showPrompt (juce::MessageBoxOptions()
                                    .withTitle (juce::String (L"Save changes to \u201cUntitled session\u201d?"))
                                    .withMessage ("Your changes will be lost if you don't save.")
                                    .withButton ("Save")
                                    .withButton (juce::String (L"Don\u2019t Save"))
                                    .withButton ("Cancel"),
                                [&] (int chosen) { answer = chosen; });

        auto* prompt = controller->getPrompt();
        ASSERT_NE (prompt, nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([prompt] { return prompt->getPeer() != nullptr; }));
        prompt->getPeer()->handleKeyPress (key);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return answer.has_value(); }, 3000)) << key.getTextDescription();
        EXPECT_EQ (answer, std::optional<int> (index)) << key.getTextDescription();
        EXPECT_EQ (controller->getPrompt(), nullptr);
    }

    controller.reset();
    window.removeFromDesktop();
}
} // namespace
