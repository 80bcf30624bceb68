#include "standalone/StandaloneApp.h"
#include "standalone/sessions/StandaloneSessionFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
// One run of the built standalone program, with the test's temporary HOME.
class RunningProgram
{
public:
    explicit RunningProgram (const juce::String& argument = {})
    {
        char* arguments[] = { const_cast<char*> (TEQO_STANDALONE_PROGRAM), const_cast<char*> (argument.toRawUTF8()), nullptr };

        if (argument.isEmpty())
            arguments[1] = nullptr;

        started = ::posix_spawn (&pid, TEQO_STANDALONE_PROGRAM, nullptr, nullptr, arguments, environ) == 0;
    }

    ~RunningProgram()
    {
        if (started && ! exitStatus.has_value())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning() { return started && ! exitStatus.has_value() && ! reap(); }

    // Sends SIGTERM and waits for the program to end; the exit status, if it ended normally.
    std::optional<int> terminate()
    {
        ::kill (pid, SIGTERM);

        if (! teqo::test::runMessageLoopUntil ([this] { return reap(); }, 20000))
            return std::nullopt;

        return WIFEXITED (*exitStatus) ? std::optional<int> (WEXITSTATUS (*exitStatus)) : std::nullopt;
    }

    bool started = false;

private:
    bool reap()
    {
        int status = 0;

        if (exitStatus.has_value())
            return true;

        if (::waitpid (pid, &status, WNOHANG) != pid)
            return false;

        exitStatus = status;
        return true;
    }

    pid_t pid = 0;
    std::optional<int> exitStatus;
};

juce::String runTool (const juce::String& commandLine)
{
    juce::ChildProcess tool;
    return tool.start (commandLine) ? tool.readAllProcessOutput() : juce::String();
}

// A line of the window tree that names a window of the program: "getTEQO", or "getTEQO - " and
// the session's name once the session controller titles it.
bool namesProgramWindow (const juce::String& line)
{
    return line.contains ("\"getTEQO\"") || line.contains ("\"getTEQO - ");
}

int numberOfProgramWindows()
{
    const auto lines = juce::StringArray::fromLines (runTool ("xwininfo -root -tree"));
    return (int) std::count_if (lines.begin(), lines.end(), namesProgramWindow);
}

bool aWindowIsTitled (const juce::String& title)
{
    return runTool ("xwininfo -root -tree").contains ("\"" + title + "\"");
}

// The absolute position of the program's window, from the tree line that ends in "+x+y".
std::optional<juce::Point<int>> programWindowPosition()
{
    for (const auto& line : juce::StringArray::fromLines (runTool ("xwininfo -root -tree")))
    {
        if (! namesProgramWindow (line))
            continue;

        const auto corner = juce::StringArray::fromTokens (line.trim(), " ", "").strings.getLast();
        const auto parts = juce::StringArray::fromTokens (corner, "+", "");

        if (parts.size() == 3)
            return juce::Point<int> { parts[1].getIntValue(), parts[2].getIntValue() };
    }

    return std::nullopt;
}

juce::String savedValue (const juce::String& key)
{
    juce::PropertiesFile settings (teqo::StandaloneApp::settingsOptions());
    return settings.getValue (key, "<missing>");
}

TEST (StandaloneProgramRuns, ReopensWhereItWasLeftAndSavesItsStateOnSigterm)
{
    TEQO_REQUIRE_DISPLAY();

    {
        juce::PropertiesFile seed (teqo::StandaloneApp::settingsOptions());
        seed.setValue ("windowX", 140);
        seed.setValue ("windowY", 160);
        ASSERT_TRUE (seed.save());
    }

    for (int run = 0; run < 2; ++run)
    {
        RunningProgram program;
        ASSERT_TRUE (program.started);
        // The window exists, unmapped, at the desktop's corner for a moment before it is placed.
        const std::optional<juce::Point<int>> savedPosition ({ 140, 160 });
        teqo::test::runMessageLoopUntil ([&] { return programWindowPosition() == savedPosition; }, 30000);
        EXPECT_EQ (programWindowPosition(), savedPosition) << "run " << run;

        EXPECT_EQ (program.terminate(), std::optional<int> (0)) << "run " << run;
        EXPECT_EQ (savedValue ("windowX"), "140");
        EXPECT_EQ (savedValue ("windowY"), "160");
        EXPECT_GT (savedValue ("filterState").length(), 16) << "the processor state is saved at quit";
    }
}

TEST (StandaloneProgramRuns, TheStateOfTheCopyThatQuitOutlivesTheOtherCopysSaves)
{
    TEQO_REQUIRE_DISPLAY();

    {
        juce::PropertiesFile seed (teqo::StandaloneApp::settingsOptions());
        seed.setValue ("filterState", "seed");
        ASSERT_TRUE (seed.save());
    }

    RunningProgram first;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([] { return numberOfProgramWindows() >= 1; }, 30000));
    RunningProgram second;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([] { return numberOfProgramWindows() >= 2; }, 30000));

    ASSERT_EQ (first.terminate(), std::optional<int> (0));
    const auto savedByFirst = savedValue ("filterState");
    EXPECT_NE (savedByFirst, "seed");

    // Longer than the settings' save delay: any timed save of the second copy has happened.
    teqo::test::runMessageLoopFor (4000);
    EXPECT_TRUE (second.isRunning());
    EXPECT_EQ (savedValue ("filterState"), savedByFirst);

    EXPECT_EQ (second.terminate(), std::optional<int> (0));
}
// A session named on the command line is opened once the window shows, and titles it; a clean
// session lets a termination signal end the program at once.
TEST (StandaloneProgramRuns, OpensTheSessionOnItsCommandLineAndEndsCleanlyOnSigterm)
{
    TEQO_REQUIRE_DISPLAY();

    const auto session = teqo::test::temporaryHome().getChildFile ("My Song.teqosession");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("TeqoParameters"), state);
    ASSERT_TRUE (teqo::StandaloneSessionFile::save (session, state, [] { return true; }).wasOk());

    RunningProgram program (session.getFullPathName());
    ASSERT_TRUE (program.started);
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([] { return aWindowIsTitled ("getTEQO - My Song"); }, 30000))
        << runTool ("xwininfo -root -tree");

    EXPECT_EQ (program.terminate(), std::optional<int> (0));
    EXPECT_TRUE (savedValue ("standaloneSessionDocument").contains ("My Song.teqosession"));
}
} // namespace
