#include "tests/support/ChildTestProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace teqo::test
{
namespace
{
constexpr const char* reportPrefix = "TEQO-CHILD-REPORT:";
constexpr const char* completedLine = "TEQO-CHILD-COMPLETED";
} // namespace

ChildTestRun runChildTest (const juce::String& testName, const std::vector<std::pair<juce::String, juce::String>>& environment,
                           int timeoutMilliseconds, const juce::String& argumentZero)
{
    ChildTestRun run;
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();

    juce::StringArray arguments { argumentZero.isNotEmpty() ? argumentZero : self, "--gtest_filter=" + testName,
                                  "--gtest_also_run_disabled_tests", "--gtest_brief=1" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));
    argv.push_back (nullptr);

    // This process's environment with the given variables put in, without touching this one's.
    juce::StringArray variables;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text { juce::CharPointer_UTF8 (*entry) };
        auto replaced = false;
        for (const auto& added : environment)
            replaced = replaced || text.startsWith (added.first + "=");
        if (! replaced)
            variables.add (text);
    }
    for (const auto& [name, value] : environment)
        variables.add (name + "=" + value);

    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back (const_cast<char*> (variable.toRawUTF8()));
    envp.push_back (nullptr);

    int output[2];
    if (::pipe2 (output, O_CLOEXEC) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    pid_t pid = 0;
    const auto spawned = ::posix_spawn (&pid, self.toRawUTF8(), &actions, nullptr, argv.data(), envp.data()) == 0;
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (output[1]);

    if (! spawned)
    {
        ::close (output[0]);
        return run;
    }

    // The output is read as it comes, so a talkative child never blocks on a full pipe; the
    // read ends when the child closes its output at its end, or is killed at the time-out.
    juce::String text;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    auto killed = false;

    for (;;)
    {
        const auto remaining = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (remaining <= 0)
        {
            ::kill (pid, SIGKILL);
            killed = true;
            break;
        }

        pollfd ready { output[0], POLLIN, 0 };

        if (::poll (&ready, 1, remaining) < 0 && errno != EINTR)
            break;

        if ((ready.revents & (POLLIN | POLLHUP)) == 0)
            continue;

        char buffer[4096];
        const auto count = ::read (output[0], buffer, sizeof (buffer));

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            break;

        text += juce::String::fromUTF8 (buffer, (int) count);
    }

    ::close (output[0]);
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

    run.ended = ! killed;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.startsWith (reportPrefix))
            run.reports.add (line.fromFirstOccurrenceOf (reportPrefix, false, false));
        else if (line == completedLine)
            run.completed = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    return run;
}

void reportToParent (const juce::String& line)
{
    std::printf ("\n%s%s\n", reportPrefix, line.replace ("\n", " ").toRawUTF8());
    std::fflush (stdout);
}

void completeChildTest()
{
    std::printf ("\n%s\n", completedLine);
    std::fflush (stdout);
}

void limitFileSizes (std::uint64_t bytes)
{
    std::signal (SIGXFSZ, SIG_IGN);
    const rlimit limit { (rlim_t) bytes, (rlim_t) bytes };
    ::setrlimit (RLIMIT_FSIZE, &limit);
}

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
  #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
  #else
    return false;
  #endif
#else
    return false;
#endif
}

bool limitAddressSpaceGrowth (std::uint64_t bytes)
{
    if (underSanitizer())
        return false;

    auto* statm = std::fopen ("/proc/self/statm", "r");

    if (statm == nullptr)
        return false;

    unsigned long pages = 0;
    const auto read = std::fscanf (statm, "%lu", &pages) == 1;
    std::fclose (statm);

    if (! read)
        return false;

    const auto current = (std::uint64_t) pages * (std::uint64_t) ::sysconf (_SC_PAGESIZE);
    const rlimit limit { (rlim_t) (current + bytes), (rlim_t) (current + bytes) };
    return ::setrlimit (RLIMIT_AS, &limit) == 0;
}

//==============================================================================
OtherUserProcess::OtherUserProcess (const std::function<bool()>& hold)
{
    if (::geteuid() != 0)
        return;

    int ready[2], release[2];

    if (::pipe2 (ready, O_CLOEXEC) != 0)
        return;

    if (::pipe2 (release, O_CLOEXEC) != 0)
    {
        ::close (ready[0]);
        ::close (ready[1]);
        return;
    }

    pid = ::fork();

    if (pid == 0)
    {
        // Only calls that are safe after a fork of a threaded process from here on.
        ::close (ready[0]);
        ::close (release[1]);
        const char answer = ::setgid (otherUserId) == 0 && ::setuid (otherUserId) == 0 && hold() ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (ready[1], &answer, 1);
        char ignored;
        [[maybe_unused]] const auto read = ::read (release[0], &ignored, 1);
        ::_exit (0);
    }

    ::close (ready[1]);
    ::close (release[0]);
    releaseDescriptor = release[1];

    if (pid > 0)
    {
        char answer = 'n';
        while (::read (ready[0], &answer, 1) < 0 && errno == EINTR) {}
        holding = answer == 'y';
    }

    ::close (ready[0]);
}

OtherUserProcess::~OtherUserProcess()
{
    if (releaseDescriptor >= 0)
        ::close (releaseDescriptor);

    if (pid > 0)
        while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
}
} // namespace teqo::test
