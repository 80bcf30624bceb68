#include "standalone/SharedSettingsFile.h"
#include "standalone/StandaloneApp.h"
#include "tests/support/TestSupport.h"
#include "utilities/NamedProcessLock.h"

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
    RunningProgram()
    {
        char* arguments[] = { const_cast<char*> (TEQO_STANDALONE_PROGRAM), nullptr };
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

int numberOfProgramWindows()
{
    const auto lines = juce::StringArray::fromLines (runTool ("xwininfo -root -tree"));
    return (int) std::count_if (lines.begin(), lines.end(), [] (const juce::String& line) { return line.contains ("\"getTEQO\""); });
}

// The absolute position of the program's window, from the tree line that ends in "+x+y".
std::optional<juce::Point<int>> programWindowPosition()
{
    for (const auto& line : juce::StringArray::fromLines (runTool ("xwininfo -root -tree")))
    {
        if (! line.contains ("\"getTEQO\""))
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

    // A position off every display: the program moves its window onto the display, and only its
    // own save at quit can put that position into the file.
    const juce::Point<int> offScreen { 5000, 5000 };
    {
        juce::PropertiesFile seed (teqo::StandaloneApp::settingsOptions());
        seed.setValue ("windowX", offScreen.x);
        seed.setValue ("windowY", offScreen.y);
        ASSERT_TRUE (seed.save());
    }

    std::optional<juce::Point<int>> placed;

    for (int run = 0; run < 2; ++run)
    {
        RunningProgram program;
        ASSERT_TRUE (program.started);
        // The window exists, unmapped, at the desktop's corner for a moment before it is placed.
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
        {
            const auto position = programWindowPosition();
            return position.has_value() && *position != juce::Point<int>() && (run == 0 || position == placed);
        }, 30000)) << "run " << run;

        if (run == 0)
            placed = programWindowPosition();

        EXPECT_NE (placed, std::optional<juce::Point<int>> (offScreen));
        EXPECT_EQ (program.terminate(), std::optional<int> (0)) << "run " << run;
        EXPECT_EQ (savedValue ("windowX"), juce::String (placed->x)) << "run " << run;
        EXPECT_EQ (savedValue ("windowY"), juce::String (placed->y)) << "run " << run;
        EXPECT_GT (savedValue ("filterState").length(), 16) << "the processor state is saved at quit";
    }
}

TEST (StandaloneProgramRuns, EachCopySavesOnlyWhatItChanged)
{
    TEQO_REQUIRE_DISPLAY();

    {
        juce::PropertiesFile seed (teqo::StandaloneApp::settingsOptions());
        seed.setValue ("filterState", "seed");
        ASSERT_TRUE (seed.save());
    }

    RunningProgram first;
    std::optional<juce::Point<int>> firstPosition;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        firstPosition = programWindowPosition();
        return firstPosition.has_value() && *firstPosition != juce::Point<int>();
    }, 30000));

    // The second copy finds a position the first never read, and opens there.
    const juce::Point<int> secondPosition { 40, 60 };
    ASSERT_NE (firstPosition, std::optional<juce::Point<int>> (secondPosition));
    {
        const teqo::ScopedNamedProcessLock lock (teqo::SharedSettingsFile::lockName (teqo::StandaloneApp::settingsOptions().getDefaultFile()), 5000);
        ASSERT_TRUE (lock.isLocked());
        juce::PropertiesFile edit (teqo::StandaloneApp::settingsOptions());
        edit.setValue ("windowX", secondPosition.x);
        edit.setValue ("windowY", secondPosition.y);
        ASSERT_TRUE (edit.save());
    }

    RunningProgram second;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([] { return numberOfProgramWindows() >= 2; }, 30000));

    // The first copy's quit saves its own position and state over what the file held.
    ASSERT_EQ (first.terminate(), std::optional<int> (0));
    const auto savedByFirst = savedValue ("filterState");
    EXPECT_NE (savedByFirst, "seed");
    EXPECT_EQ (savedValue ("windowX"), juce::String (firstPosition->x));
    EXPECT_TRUE (second.isRunning());

    // The second copy's quit saves what it changed (its own state, with a clip of its own) and
    // leaves the position it never changed as the first copy saved it, instead of putting back
    // the one it read.
    EXPECT_EQ (second.terminate(), std::optional<int> (0));
    EXPECT_EQ (savedValue ("windowX"), juce::String (firstPosition->x));
    EXPECT_EQ (savedValue ("windowY"), juce::String (firstPosition->y));
    EXPECT_NE (savedValue ("filterState"), savedByFirst);
    EXPECT_NE (savedValue ("filterState"), "seed");
}
} // namespace
