#include "tests/support/TestSupport.h"
#include "tests/support/WebEngineProcesses.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A child of the process `parentPid` with `flag` among its arguments, or 0.
pid_t childWith (pid_t parentPid, const char* flag)
{
    for (const auto child : teqo::test::childrenOf (parentPid))
    {
        auto commandLine = teqo::test::procFileOf (child, "cmdline");
        std::replace (commandLine.begin(), commandLine.end(), '\0', ' ');

        if (commandLine.find (flag) != std::string::npos)
            return child;
    }

    return 0;
}

// The child of `parentPid` with `flag` among its arguments once it shows, or 0 after a minute. A
// child just forked runs its parent's program, with the parent's command line, until it has
// called exec; on a slow machine that takes a while.
pid_t waitForChildWith (pid_t parentPid, const char* flag)
{
    pid_t child = 0;
    teqo::test::runMessageLoopUntil ([&]
    {
        child = childWith (parentPid, flag);
        return child != 0;
    }, 60000);
    return child;
}

constexpr const char* webEngineFlag = "--juce-gtkwebkitfork-child";

// True once `signal` waits for the process: sent to it while it is stopped.
bool signalPending (pid_t pid, int signal)
{
    std::istringstream status (teqo::test::procFileOf (pid, "status"));
    const auto bit = 1ull << (signal - 1);

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("ShdPnd:", 0) == 0 || line.rfind ("SigPnd:", 0) == 0)
            if ((std::stoull (line.substr (line.find (':') + 1), nullptr, 16) & bit) != 0)
                return true;

    return false;
}

// The framework closes a page by asking its engine process to quit and, when that takes longer
// than a second and a half, by SIGTERM; it then waits until the process has exited. One that
// the signal kills never has, and closing the page would hang for ever. The engine is held
// stopped, so that it cannot quit in time on any machine, until the framework's SIGTERM waits
// for it; a signal from outside while the page is open would race the framework's reader of the
// engine's pipe, which spins once the pipe ends.
TEST (WebEngineProcess, ExitsWhenTerminatedSoClosingThePageEnds)
{
    TEQO_REQUIRE_DISPLAY();

    // The view's constructor waits for the engine's first answer: the engine runs by now.
    auto view = std::make_unique<juce::WebBrowserComponent>();
    const auto child = childWith (::getpid(), webEngineFlag);
    ASSERT_NE (child, 0) << "the web view started no engine process";
    ASSERT_EQ (::kill (child, SIGSTOP), 0);

    std::atomic<bool> closed { false };
    std::thread resumer ([child, &closed]
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        while (! signalPending (child, SIGTERM) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        ::kill (child, SIGCONT);

        // A killed engine leaves the close waiting for ever: end the run with the verdict.
        const auto closeDeadline = juce::Time::getMillisecondCounter() + 60000;

        while (! closed.load() && juce::Time::getMillisecondCounter() < closeDeadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! closed.load())
        {
            std::cout << "FAILED: the engine process was killed by the signal instead of exiting, and closing the page hangs"
                      << std::endl;
            std::_Exit (1);
        }
    });

    // The view tells its engine to quit as it closes; that write must not end this process.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    view.reset();
    closed = true;
    std::signal (SIGPIPE, previous);
    resumer.join();

    EXPECT_EQ (::kill (child, 0), -1) << "the engine process is gone";
}
// True while the process exists and has not ended (an ended one may wait as a zombie for a
// parent that does not reap it).
bool running (pid_t pid)
{
    return ! teqo::test::hasEnded (pid);
}

// A program that dies with a page open (a crash, a kill) leaves its engine process without the
// pipe it reads; the framework's reader of that pipe then spins on a whole core for ever. The
// engine ends with the program instead.
TEST (WebEngineProcess, EndsWhenTheProgramThatStartedItDies)
{
    TEQO_REQUIRE_DISPLAY();

    juce::ChildProcess holder;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (holder.start (juce::StringArray { self, "--hold-a-page" }, 0));

    const auto holderPid = waitForChildWith (::getpid(), "--hold-a-page");
    ASSERT_NE (holderPid, 0);
    const auto engine = waitForChildWith (holderPid, webEngineFlag);
    ASSERT_NE (engine, 0) << "the program opened no page";
    ASSERT_TRUE (holder.kill());

    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([engine] { return ! running (engine); }, 60000))
        << "the engine process outlived its program";

    if (running (engine))
        ::kill (engine, SIGKILL);
}
} // namespace
