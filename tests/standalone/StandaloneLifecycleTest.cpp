#include "standalone/StandaloneLifecycle.h"
#include "tests/standalone/FakeSessionHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using teqo::StandaloneLifecycle;
using teqo::StandaloneSessions;
using teqo::test::FakeSessionHost;
using teqo::test::sessions::blobOf;
using teqo::test::sessions::stateTree;

struct LifecycleFixture : testing::Test
{
    StandaloneLifecycle::Actions actions()
    {
        return { [this] { journal.push_back ("stop"); },
                 [this] { journal.push_back ("store state"); },
                 [this] { journal.push_back ("show window"); },
                 [this] { journal.push_back ("window to front"); } };
    }

    // Starts with a real controller over a fake processor; with unsaved changes a quit asks, and
    // the question is journaled and answered by the test.
    void startWithBody (const juce::String& commandLine = {}, bool unsaved = false)
    {
        auto fake = std::make_unique<FakeSessionHost>();
        host = fake.get();
        StandaloneSessions::Options options;
        options.mediaFolder = teqo::test::temporaryHome().getChildFile ("media");
        options.prompt = [this] (const juce::String&, std::function<void (int)> reply)
        {
            journal.push_back ("quit asked");
            promptReply = std::move (reply);
        };

        auto body = std::make_unique<StandaloneSessions::Impl> (std::move (fake), nullptr, window, options);

        if (unsaved)
            host->change ("voice", "Unsaved");

        lifecycle.finishStartUp (std::make_unique<StandaloneSessions> (std::move (body)), commandLine);
    }

    // Answers the open question: Don't Save (the program may quit) or Cancel.
    void answerQuit (bool mayQuit) { std::exchange (promptReply, {}) (mayQuit ? 1 : 2); }

    // A session file whose state names it, so that the opened one can be told apart.
    juce::File sessionFile (const juce::String& name)
    {
        auto file = teqo::test::temporaryHome().getChildFile (name);
        EXPECT_TRUE (teqo::StandaloneSessionFile::save (file, blobOf (stateTree ({ { "voice", name } })), [] { return true; }).wasOk());
        return file;
    }

    // The name of the session file opened since start-up, once the open has ended.
    juce::String opened()
    {
        auto* body = lifecycle.getSessions() != nullptr ? lifecycle.getSessions()->getBody() : nullptr;

        if (body == nullptr || ! teqo::test::runMessageLoopUntil ([&] { return host->loads > 0 && ! body->isOperationRunning(); }, 20000))
            return {};

        return host->state["voice"].toString();
    }

    juce::DocumentWindow window { "getTEQO", juce::Colours::black, 0, false };
    std::vector<juce::String> journal;
    FakeSessionHost* host = nullptr;
    std::function<void (int)> promptReply;
    StandaloneLifecycle lifecycle { actions() };
};

TEST_F (LifecycleFixture, ASecondQuitWhileOneIsPendingDoesNothing)
{
    startWithBody ({}, true);
    journal.clear();

    lifecycle.systemRequestedQuit();
    lifecycle.systemRequestedQuit();
    EXPECT_EQ (journal, (std::vector<juce::String> { "quit asked" }));
    EXPECT_TRUE (lifecycle.isQuitPending());

    answerQuit (true);
    EXPECT_EQ (journal, (std::vector<juce::String> { "quit asked", "stop" }));
    EXPECT_FALSE (lifecycle.isQuitPending());
}

TEST_F (LifecycleFixture, ARefusedQuitKeepsRunningAndAllowsANewOne)
{
    startWithBody ({}, true);
    journal.clear();

    lifecycle.systemRequestedQuit();
    answerQuit (false);
    EXPECT_FALSE (lifecycle.isQuitPending());

    lifecycle.systemRequestedQuit();
    EXPECT_EQ (journal, (std::vector<juce::String> { "quit asked", "quit asked" }));
}

TEST_F (LifecycleFixture, AControllerWithoutBodyQuitsAtOnce)
{
    lifecycle.finishStartUp (std::make_unique<StandaloneSessions> (nullptr), {});
    journal.clear();

    lifecycle.systemRequestedQuit();
    EXPECT_EQ (journal, (std::vector<juce::String> { "stop" }));
    EXPECT_FALSE (lifecycle.isQuitPending());
}

TEST_F (LifecycleFixture, WithoutControllerAnOpenPromptEndsWithZeroAndTheQuitFollowsLater)
{
    TEQO_REQUIRE_DISPLAY();

    juce::Component prompt;
    std::optional<int> promptResult;
    prompt.addToDesktop (0);
    prompt.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int result) { promptResult = result; }));

    lifecycle.systemRequestedQuit();
    EXPECT_EQ (journal, (std::vector<juce::String> { "store state" })) << "the event loop keeps running for now";

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return journal.size() >= 3; }, 2000));
    EXPECT_EQ (promptResult, std::optional<int> (0));
    EXPECT_EQ (journal, (std::vector<juce::String> { "store state", "store state", "stop" }));
    prompt.removeFromDesktop();
}

TEST_F (LifecycleFixture, WithoutControllerOrPromptTheStateIsStoredThenTheLoopStops)
{
    lifecycle.systemRequestedQuit();
    EXPECT_EQ (journal, (std::vector<juce::String> { "store state", "stop" }));
}

TEST_F (LifecycleFixture, AnEarlyHandOverOpensAfterTheWindowShowsAndWinsOverTheCommandLine)
{
    const auto early = sessionFile ("early.teqosession");
    const auto later = sessionFile ("later.teqosession");
    const auto onCommandLine = sessionFile ("command line.teqosession");

    lifecycle.anotherInstanceStarted (early.getFullPathName());
    lifecycle.anotherInstanceStarted (later.getFullPathName().quoted());
    EXPECT_TRUE (journal.empty()) << "nothing opens before the controller exists";

    startWithBody (onCommandLine.getFullPathName().quoted());
    EXPECT_EQ (journal, (std::vector<juce::String> { "show window" }));
    EXPECT_EQ (opened(), "later.teqosession");
}

TEST_F (LifecycleFixture, TheCommandLineOpensWhenNothingWasHandedOver)
{
    const auto onCommandLine = sessionFile ("command line.teqosession");
    startWithBody ("-NSDocumentRevisionsDebugMode YES " + onCommandLine.getFullPathName().quoted());
    EXPECT_EQ (journal, (std::vector<juce::String> { "show window" }));
    EXPECT_EQ (opened(), "command line.teqosession");
}

TEST_F (LifecycleFixture, AHandOverWhileRunningOpensAndBringsTheWindowForward)
{
    startWithBody();
    journal.clear();

    lifecycle.anotherInstanceStarted (sessionFile ("dropped.teqosession").getFullPathName());
    lifecycle.anotherInstanceStarted ("/no/such/file.teqosession");
    EXPECT_EQ (journal, (std::vector<juce::String> { "window to front" }));
    EXPECT_EQ (opened(), "dropped.teqosession");
}

//==============================================================================
struct CommandLineCase
{
    const char* name;
    const char* commandLine; // "$HOME" stands for the test's home folder
    const char* expectedFile; // relative to the home folder; empty for none
};

void PrintTo (const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<CommandLineCase> commandLineCases {
    { "PlainPath", "$HOME/a.teqosession", "a.teqosession" },
    { "QuotedPathWithBlanks", "\"$HOME/my song.teqosession\"", "my song.teqosession" },
    { "FirstSuitableWins", "-flag $HOME/missing.teqosession $HOME/notes.txt $HOME/a.teqosession", "a.teqosession" },
    { "HomeRelative", "~/a.teqosession", "a.teqosession" },
    { "RelativePathIgnored", "a.teqosession", "" },
    { "FolderIgnored", "$HOME/folder.teqosession", "" },
    { "Empty", "", "" },
};

class SessionCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P (SessionCommandLine, FindsTheSessionFile)
{
    const auto home = teqo::test::temporaryHome();
    home.getChildFile ("a.teqosession").replaceWithText ("x");
    home.getChildFile ("my song.teqosession").replaceWithText ("x");
    home.getChildFile ("notes.txt").replaceWithText ("x");
    home.getChildFile ("folder.teqosession").createDirectory();

    const auto commandLine = juce::String (GetParam().commandLine).replace ("$HOME", home.getFullPathName());
    const juce::String expected = *GetParam().expectedFile != 0 ? home.getChildFile (GetParam().expectedFile).getFullPathName() : juce::String();
    EXPECT_EQ (StandaloneSessions::fileFromCommandLine (commandLine), expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionCommandLine, testing::ValuesIn (commandLineCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StandaloneSessionsWithoutBody, ReportsThatSessionsNeedTheStandaloneProgram)
{
    StandaloneSessions sessions (nullptr);
    juce::String message;
    sessions.open (juce::File ("/tmp/a.teqosession"), [&] (juce::Result result) { message = result.getErrorMessage(); });
    EXPECT_EQ (message, StandaloneSessions::standaloneOnly);
}
} // namespace
