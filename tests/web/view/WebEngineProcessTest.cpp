#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What a file of /proc holds: the framework's readers take its size, which /proc reports as 0.
std::string procFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The web engine process the framework started for this process, or 0.
pid_t webEngineChild()
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();

        if (pid <= 0)
            continue;

        // Fields after the command's name, which may hold spaces: state, then the parent.
        const auto stat = procFile (entry.getFile().getChildFile ("stat"));
        std::istringstream fields (stat.substr (stat.rfind (')') + 1));
        std::string state;
        pid_t parent = 0;

        if (stat.rfind (')') == std::string::npos || ! (fields >> state >> parent) || parent != ::getpid())
            continue;

        auto commandLine = procFile (entry.getFile().getChildFile ("cmdline"));
        std::replace (commandLine.begin(), commandLine.end(), '\0', ' ');

        if (commandLine.find ("--juce-gtkwebkitfork-child") != std::string::npos)
            return pid;
    }

    return 0;
}

// The framework closes a page by asking its engine process to quit and, when that takes longer
// than a second and a half, by SIGTERM; it then waits until the process has exited. One that
// the signal kills never has, and closing the page would hang for ever.
TEST (WebEngineProcess, ExitsWhenTerminatedSoClosingThePageEnds)
{
    TEQO_REQUIRE_DISPLAY();

    auto view = std::make_unique<juce::WebBrowserComponent>();
    const auto child = webEngineChild();
    ASSERT_NE (child, 0) << "the web view started no engine process";

    ASSERT_EQ (::kill (child, SIGTERM), 0);
    siginfo_t ended {};
    ASSERT_EQ (::waitid (P_PID, (id_t) child, &ended, WEXITED | WNOWAIT), 0);

    if (ended.si_code != CLD_EXITED)
    {
        // Closing the view now would never return: leave it to the end of the run.
        view.release();
        FAIL() << "the engine process was killed by the signal (code " << ended.si_code << ") instead of exiting";
    }

    // The view tells its gone process to quit as it closes; that write must not end this one.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    view.reset();
    std::signal (SIGPIPE, previous);
}
} // namespace
