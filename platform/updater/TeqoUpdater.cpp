// TeqoUpdater: the updater program that ships beside getTEQO and in the plug-in bundle's
// Contents/Resources. The program and the plug-in start it through their update client:
//
//   TeqoUpdater [--teqo-detach] --bootstrap --host-executable PATH
//   TeqoUpdater [--teqo-detach] --report-events
//
// With "--teqo-detach" it forks at once: the parent ends with status 0, so the host's
// update thread is free again, and the child leaves the host's session.
//
// This platform has no download channel yet, so the updater installs nothing. Bootstrapping
// takes the update state folder's updater lock (one updater at a time), acknowledges a
// "check-now" request and stays until the host executable no longer runs, the moment at
// which an update would replace its files. Reporting lists the waiting event files on the
// standard output and moves them to "events/reported".
//
// The program is small and uses only the C++ and POSIX libraries.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int usageStatus = 2;
constexpr unsigned hostPollMicroseconds = 250000;

struct Options
{
    bool detach = false;
    bool bootstrap = false;
    bool reportEvents = false;
    std::string hostExecutable;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int index = 1; index < argc; ++index)
    {
        const std::string argument = argv[index];

        if (argument == "--teqo-detach")
            options.detach = true;
        else if (argument == "--bootstrap")
            options.bootstrap = true;
        else if (argument == "--report-events")
            options.reportEvents = true;
        else if (argument == "--host-executable" && index + 1 < argc)
            options.hostExecutable = argv[++index];
        else
            return false;
    }

    if (options.bootstrap == options.reportEvents)
        return false;

    return ! options.bootstrap || ! options.hostExecutable.empty();
}

fs::path stateFolder()
{
    const char* home = std::getenv ("HOME");
    return fs::path (home != nullptr && *home != 0 ? home : "/") / ".config" / "Teqo" / "Updates";
}

// True while any process runs the given executable (compared after resolving links).
bool executableRuns (const fs::path& executable)
{
    std::error_code error;
    const auto wanted = fs::canonical (executable, error);

    if (error)
        return false;

    auto* proc = ::opendir ("/proc");

    if (proc == nullptr)
        return false;

    bool found = false;

    while (auto* entry = ::readdir (proc))
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;

        char target[4096];
        const auto link = std::string ("/proc/") + entry->d_name + "/exe";
        const auto length = ::readlink (link.c_str(), target, sizeof (target) - 1);

        if (length > 0 && fs::path (std::string (target, (size_t) length)) == wanted)
        {
            found = true;
            break;
        }
    }

    ::closedir (proc);
    return found;
}

int bootstrap (const Options& options)
{
    const auto folder = stateFolder();
    std::error_code error;
    fs::create_directories (folder, error);

    const auto lockPath = (folder / "updater.lock").string();
    const auto lock = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);

    // Another updater is already at work for this user: it sees the same request.
    if (lock < 0 || ::flock (lock, LOCK_EX | LOCK_NB) != 0)
        return 0;

    fs::remove (folder / "check-now", error);

    while (executableRuns (options.hostExecutable))
        ::usleep (hostPollMicroseconds);

    ::close (lock);
    return 0;
}

int reportEvents()
{
    const auto events = stateFolder() / "events";
    const auto reported = events / "reported";
    std::error_code error;
    std::vector<fs::path> waiting;

    for (const auto& entry : fs::directory_iterator (events, error))
        if (entry.is_regular_file (error) && entry.path().extension() == ".json")
            waiting.push_back (entry.path());

    if (waiting.empty())
        return 0;

    fs::create_directories (reported, error);

    for (const auto& event : waiting)
    {
        std::printf ("%s\n", event.filename().c_str());
        fs::rename (event, reported / event.filename(), error);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "Usage: TeqoUpdater [--teqo-detach] --bootstrap --host-executable PATH\n"
                              "       TeqoUpdater [--teqo-detach] --report-events\n");
        return usageStatus;
    }

    if (options.detach)
    {
        const auto child = ::fork();

        if (child < 0)
        {
            std::fprintf (stderr, "TeqoUpdater could not detach: %s\n", std::strerror (errno));
            return 1;
        }

        if (child > 0)
            return 0;

        ::setsid();
    }

    return options.bootstrap ? bootstrap (options) : reportEvents();
}
