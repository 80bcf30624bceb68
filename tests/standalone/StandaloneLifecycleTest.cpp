#include "standalone/StandaloneLifecycle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using teqo::StandaloneLifecycle;
using teqo::StandaloneSessions;

// A session controller body that records what it is asked and answers when told to.
struct FakeSessionsBody final : public StandaloneSessions::Impl
{
    explicit FakeSessionsBody (std::vector<juce::String>& journalToUse) : journal (journalToUse) {}

    void quit (std::function<void (bool)> completion) override
    {
        journal.push_back ("quit asked");
        pendingQuit = std::move (completion);
    }

    void open (const juce::File& file, std::function<void (bool, const juce::String&)>) override
    {
        journal.push_back ("open " + file.getFileName());
    }

    void answerQuit (bool mayQuit) { std::exchange (pendingQuit, {}) (mayQuit); }

    std::vector<juce::String>& journal;
    std::function<void (bool)> pendingQuit;
};

struct LifecycleFixture : testing::Test
{
    StandaloneLifecycle::Actions actions()
    {
        return { [this] { journal.push_back ("stop"); },
                 [this] { journal.push_back ("store state"); },
                 [this] { journal.push_back ("show window"); },
                 [this] { journal.push_back ("window to front"); } };
    }

    // Starts with a controller whose body is the fake; returns the body.
    FakeSessionsBody& startWithBody (const juce::String& commandLine = {})
    {
        auto body = std::make_unique<FakeSessionsBody> (journal);
        auto& fake = *body;
        lifecycle.finishStartUp (std::make_unique<StandaloneSessions> (std::move (body)), commandLine);
        return fake;
    }

    juce::File sessionFile (const juce::String& name)
    {
        auto file = teqo::test::temporaryHome().getChildFile (name);
        file.replaceWithText ("session");
        return file;
    }

    std::vector<juce::String> journal;
    StandaloneLifecycle lifecycle { actions() };
};

TEST_F (LifecycleFixture, ASecondQuitWhileOneIsPendingDoesNothing)
{
    auto& body = startWithBody();
    journal.clear();

    lifecycle.systemRequestedQuit();
    lifecycle.systemRequestedQuit();
    EXPECT_EQ (journal, (std::vector<juce::String> { "quit asked" }));
    EXPECT_TRUE (lifecycle.isQuitPending());

    body.answerQuit (true);
    EXPECT_EQ (journal, (std::vector<juce::String> { "quit asked", "stop" }));
    EXPECT_FALSE (lifecycle.isQuitPending());
}

TEST_F (LifecycleFixture, ARefusedQuitKeepsRunningAndAllowsANewOne)
{
    auto& body = startWithBody();
    journal.clear();

    lifecycle.systemRequestedQuit();
    body.answerQuit (false);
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
    EXPECT_EQ (journal, (std::vector<juce::String> { "show window", "open later.teqosession" }));
}

TEST_F (LifecycleFixture, TheCommandLineOpensWhenNothingWasHandedOver)
{
    const auto onCommandLine = sessionFile ("command line.teqosession");
    startWithBody ("-NSDocumentRevisionsDebugMode YES " + onCommandLine.getFullPathName().quoted());
    EXPECT_EQ (journal, (std::vector<juce::String> { "show window", "open command line.teqosession" }));
}

TEST_F (LifecycleFixture, AHandOverWhileRunningOpensAndBringsTheWindowForward)
{
    startWithBody();
    journal.clear();

    lifecycle.anotherInstanceStarted (sessionFile ("dropped.teqosession").getFullPathName());
    lifecycle.anotherInstanceStarted ("/no/such/file.teqosession");
    EXPECT_EQ (journal, (std::vector<juce::String> { "open dropped.teqosession", "window to front" }));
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
    sessions.open (juce::File ("/tmp/a.teqosession"), [&] (bool opened, const juce::String& text) { EXPECT_FALSE (opened); message = text; });
    EXPECT_EQ (message, StandaloneSessions::standaloneOnly);
}
} // namespace
