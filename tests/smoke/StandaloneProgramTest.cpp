#include "standalone/SharedSettingsFile.h"
#include "standalone/StandaloneApp.h"
#include "standalone/sessions/StandaloneSessionFile.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebEngineProcesses.h"
#include "utilities/NamedProcessLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
juce::String runTool (const juce::String& commandLine)
{
    juce::ChildProcess tool;
    return tool.start (commandLine) ? tool.readAllProcessOutput() : juce::String();
}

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

    // A program already started as this child process.
    explicit RunningProgram (pid_t child) : started (child > 0), pid (child) {}

    ~RunningProgram()
    {
        if (started && ! exitStatus.has_value())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning() { return started && ! exitStatus.has_value() && ! reap(); }

    pid_t processId() const { return pid; }

    // Sends SIGTERM and waits for the program to end; says how it ended ("exited with status 0"
    // for a clean end). A program still running after 20 s has its threads' stacks in the answer,
    // so that a failure explains itself.
    juce::String terminate()
    {
        ::kill (pid, SIGTERM);

        if (! teqo::test::runMessageLoopUntil ([this] { return reap(); }, 20000))
        {
            juce::ChildProcess debugger;
            const juce::StringArray command { "timeout", "120", "gdb", "-batch", "-p", juce::String (pid), "-ex", "thread apply all bt 30" };
            return "still running 20 s after SIGTERM; its threads:\n"
                 + (debugger.start (command) ? debugger.readAllProcessOutput() : juce::String ("(no debugger)"));
        }

        if (WIFEXITED (*exitStatus))
            return "exited with status " + juce::String (WEXITSTATUS (*exitStatus));

        return "ended by signal " + juce::String (WTERMSIG (*exitStatus)) + (WCOREDUMP (*exitStatus) ? " (core dumped)" : "");
    }

    // The exit code, once the program has ended by itself.
    std::optional<int> exitCode()
    {
        return reap() && WIFEXITED (*exitStatus) ? std::optional<int> (WEXITSTATUS (*exitStatus)) : std::nullopt;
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

// A window of the program itself; the web engine's windows carry the class "GetTEQO".
bool isProgramWindow (const juce::String& treeLine)
{
    return treeLine.contains ("(\"getTEQO\" \"getTEQO\")");
}

int numberOfProgramWindows()
{
    const auto lines = juce::StringArray::fromLines (runTool ("xwininfo -root -tree"));
    return (int) std::count_if (lines.begin(), lines.end(), isProgramWindow);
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
        if (! isProgramWindow (line))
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
        EXPECT_EQ (program.terminate(), "exited with status 0") << "run " << run;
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

    // The second copy opens a session, and with it saves its state before the first copy quits.
    const auto session = teqo::test::temporaryHome().getChildFile ("Second Copy.teqosession");
    juce::MemoryBlock sessionState;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("TeqoParameters"), sessionState);
    ASSERT_TRUE (teqo::StandaloneSessionFile::save (session, sessionState, [] { return true; }).wasOk());

    RunningProgram second (session.getFullPathName());
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([] { return numberOfProgramWindows() >= 2; }, 30000));
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([] { return savedValue ("standaloneSessionDocument").contains ("Second Copy"); }, 30000));

    // The first copy's quit saves its own position and state over what the file held.
    ASSERT_EQ (first.terminate(), "exited with status 0");
    const auto savedByFirst = savedValue ("filterState");
    EXPECT_NE (savedByFirst, "seed");
    EXPECT_FALSE (savedValue ("standaloneSessionDocument").contains ("Second Copy"));
    EXPECT_EQ (savedValue ("windowX"), juce::String (firstPosition->x));
    EXPECT_TRUE (second.isRunning());

    // The second copy's quit stores the state it ends with (a clip of its own), with the record of
    // its session, over the first copy's, though it saved them before; and it leaves the position
    // it never changed as the first copy saved it, instead of putting back the one it read.
    EXPECT_EQ (second.terminate(), "exited with status 0");
    EXPECT_EQ (savedValue ("windowX"), juce::String (firstPosition->x));
    EXPECT_EQ (savedValue ("windowY"), juce::String (firstPosition->y));
    EXPECT_NE (savedValue ("filterState"), savedByFirst);
    EXPECT_NE (savedValue ("filterState"), "seed");
    EXPECT_TRUE (savedValue ("standaloneSessionDocument").contains ("Second Copy"));
}

//==============================================================================
// The system's certificate bundle that the web engine trusts, and where the program sees it.
constexpr const char* systemBundle = "/etc/ssl/certs/ca-certificates.crt";

// The exit code of a start that could not give the program the test authority.
constexpr int cannotIsolate = 90;

// Starts the standalone program so that its web engine trusts the fake service's test authority:
// in a mount namespace of its own (in a user namespace of its own when not root), the system
// bundle is covered by a copy with the test authority added. Nothing outside the program sees the
// change. Every process it starts carries `marker` in its environment.
pid_t startTrustingTestAuthority (const teqo::test::FakeService& service, const juce::String& marker)
{
    const auto bundle = teqo::test::temporaryHome().getChildFile ("trusted-bundle.pem");
    bundle.replaceWithText (juce::File (systemBundle).loadFileAsString() + "\n" + service.caFile().loadFileAsString());

    std::vector<std::string> variables {
        "TEQO_WEB_URL=" + service.baseUrl().toStdString(), "TEQO_API_URL=" + service.baseUrl().toStdString(),
        "TEQO_CA_FILE=" + service.caFile().getFullPathName().toStdString(), marker.toStdString()
    };

    for (auto** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back (*variable);

    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    const auto uidMap = "0 " + std::to_string (::getuid()) + " 1";
    const auto gidMap = "0 " + std::to_string (::getgid()) + " 1";
    const auto bundlePath = bundle.getFullPathName().toStdString();
    const auto ownUser = ::geteuid() != 0;
    char* arguments[] = { const_cast<char*> (TEQO_STANDALONE_PROGRAM), nullptr };

    // Between fork and exec only system calls: the test process has threads.
    const auto pid = ::fork();

    if (pid != 0)
        return pid;

    const auto writeFile = [] (const char* path, const std::string& text)
    {
        const auto descriptor = ::open (path, O_WRONLY | O_CLOEXEC);
        const auto written = descriptor >= 0 && ::write (descriptor, text.data(), text.size()) == (ssize_t) text.size();
        if (descriptor >= 0)
            ::close (descriptor);
        return written;
    };

    if (::unshare (ownUser ? CLONE_NEWUSER | CLONE_NEWNS : CLONE_NEWNS) != 0)
        ::_exit (cannotIsolate);

    if (ownUser && ! (writeFile ("/proc/self/setgroups", "deny") && writeFile ("/proc/self/uid_map", uidMap)
                      && writeFile ("/proc/self/gid_map", gidMap)))
        ::_exit (cannotIsolate);

    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount (bundlePath.c_str(), systemBundle, nullptr, MS_BIND, nullptr) != 0)
        ::_exit (cannotIsolate);

    ::execve (TEQO_STANDALONE_PROGRAM, arguments, envp.data());
    ::_exit (127);
}

// The processes whose environment holds the marker.
std::vector<int> processesMarkedWith (const juce::String& marker)
{
    std::vector<int> found;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto id = entry.getFileName().getIntValue();

        if (id <= 0)
            continue;

        const auto environment = teqo::test::procFileAt (entry.getChildFile ("environ").getFullPathName().toStdString());
        juce::StringArray variables;

        for (size_t start = 0; start < environment.size();)
        {
            const auto end = std::min (environment.find ('\0', start), environment.size());
            variables.add (juce::String::fromUTF8 (environment.data() + start, (int) (end - start)));
            start = end + 1;
        }

        if (variables.contains (marker))
            found.push_back (id);
    }

    return found;
}

TEST (StandaloneProgramRuns, ShowsTheWorkspacePageAndQuitsLeavingNoWebProcess)
{
    TEQO_REQUIRE_DISPLAY();

    // The page reports that it runs, with the native side's bridge, by asking for one more path.
    teqo::test::FakeService service;
    service.on ("GET", "/plugin-workspace/workspace.html",
                teqo::test::FakeReply::text ("<!doctype html><html><body><script>"
                                             "fetch('/page-shown?bridge=' + window.__JUCE__.initialisationData.teqoWorkspaceBridgeVersion);"
                                             "</script></body></html>",
                                             200, "text/html"));
    service.on ("GET", "/page-shown", teqo::test::FakeReply::text ("ok"));

    const auto marker = "TEQO_SMOKE_RUN=" + juce::Uuid().toString();
    {
        RunningProgram program (startTrustingTestAuthority (service, marker));
        const auto couldNotIsolate = [&] { return program.exitCode() == cannotIsolate; };

        const auto shown = [&]
        {
            for (const auto& request : service.requests())
                if (request.path == "/page-shown")
                    return true;

            return couldNotIsolate();
        };

        ASSERT_TRUE (teqo::test::runMessageLoopUntil (shown, 60000)) << "the program never asked for its workspace page's path";

        if (couldNotIsolate())
            GTEST_SKIP() << "This system gives a test program no mount namespace for the test authority.";

        const auto requests = service.requests();
        EXPECT_TRUE (std::any_of (requests.begin(), requests.end(), [] (const auto& r) { return r.target == "/page-shown?bridge=1"; }));

        // The program and the web engine's processes carry the marker while the page shows.
        EXPECT_GE (processesMarkedWith (marker).size(), 3u);
        EXPECT_EQ (program.terminate(), "exited with status 0");
    }

    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processesMarkedWith (marker).empty(); }, 10000))
        << processesMarkedWith (marker).size() << " processes of the program are still running";

    for (const auto leftOver : processesMarkedWith (marker))
        ::kill (leftOver, SIGKILL);
}

// The process of the first web engine whose window shows in the program's window, or 0: a page
// that the program shows (the window of a page that the program covers is unmapped).
pid_t engineShownInTheProgramWindow()
{
    std::optional<int> programDepth;

    for (const auto& line : juce::StringArray::fromLines (runTool ("xwininfo -root -tree")))
    {
        const auto depth = line.length() - line.trimStart().length();
        const auto windowId = line.trim().upToFirstOccurrenceOf (" ", false, false);

        if (isProgramWindow (line))
            programDepth = depth;
        else if (programDepth.has_value() && depth <= *programDepth)
            programDepth.reset();
        else if (programDepth.has_value() && line.contains ("\"GetTEQO\")")
                 && runTool ("xwininfo -id " + windowId).contains ("Map State: IsViewable"))
            return (pid_t) runTool ("xprop -id " + windowId + " _NET_WM_PID")
                              .fromFirstOccurrenceOf ("=", false, false)
                              .getIntValue();
    }

    return 0;
}

// A web engine of the program that dies (a crash, a kill) with its page shown leaves the
// program quiet, and the program still quits cleanly on SIGTERM, ending every engine it started.
TEST (StandaloneProgramRuns, LosingAWebEngineLeavesItQuietAndAbleToQuit)
{
    TEQO_REQUIRE_DISPLAY();

    RunningProgram program;
    ASSERT_TRUE (program.started);
    pid_t engine = 0;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        engine = engineShownInTheProgramWindow();
        return engine != 0;
    }, 60000)) << "the program showed no page";

    ASSERT_EQ (::kill (engine, SIGKILL), 0);

    // Taken in: reaped by the program, no longer waiting as a zombie.
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([engine] { return teqo::test::statFieldsOf (engine).empty(); }, 20000))
        << "the program did not take in its ended engine";

    // A thread that spins takes a whole core. The program's message thread may take most of one
    // in this build, painting the card that covers the page while it loads again.
    const auto threadsBefore = teqo::test::threadProcessorSecondsOf (program.processId());
    teqo::test::runMessageLoopFor (2000);
    const auto threadsAfter = teqo::test::threadProcessorSecondsOf (program.processId());

    for (const auto& [thread, seconds] : threadsAfter)
        EXPECT_LT (seconds - (threadsBefore.contains (thread) ? threadsBefore.at (thread) : 0.0), 1.5)
            << "thread " << thread << " of the program spins";

    // The page shows again, from a new engine.
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([engine]
    {
        const auto shown = engineShownInTheProgramWindow();
        return shown != 0 && shown != engine;
    }, 60000)) << "the program showed its page no more";

    const auto engines = teqo::test::webEnginesOf (program.processId());
    EXPECT_EQ (program.terminate(), "exited with status 0");
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        return std::all_of (engines.begin(), engines.end(), teqo::test::hasEnded);
    }, 10000)) << "a web engine outlived the program";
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

    EXPECT_EQ (program.terminate(), "exited with status 0");
    EXPECT_TRUE (savedValue ("standaloneSessionDocument").contains ("My Song.teqosession"));
}
} // namespace
