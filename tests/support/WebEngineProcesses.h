#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace teqo::test
{
// What a file of /proc holds (it reports a size of 0, so it is read to its end); empty when the
// process has gone or may not be read. A process can end between the open and the read, which
// then fails with ESRCH: a stream would throw there, so this reads the descriptor itself.
inline std::string procFileAt (const std::string& path)
{
    const auto descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return {};

    std::string contents;
    char block[4096];

    for (;;)
    {
        const auto got = ::read (descriptor, block, sizeof (block));

        if (got > 0)
        {
            contents.append (block, (size_t) got);
            continue;
        }

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            contents.clear();

        break;
    }

    ::close (descriptor);
    return contents;
}

inline std::string procFileOf (pid_t pid, const char* name)
{
    return procFileAt ("/proc/" + std::to_string (pid) + "/" + name);
}

// The fields of a stat file of /proc after the command's name, which may hold blanks: the state
// first, then the parent; empty when the process or thread has gone.
inline std::vector<std::string> statFieldsIn (const std::string& stat)
{
    const auto end = stat.rfind (')');

    if (end == std::string::npos)
        return {};

    std::istringstream stream (stat.substr (end + 1));
    return { std::istream_iterator<std::string> (stream), std::istream_iterator<std::string>() };
}

// Those of /proc/<pid>/stat.
inline std::vector<std::string> statFieldsOf (pid_t pid)
{
    return statFieldsIn (procFileOf (pid, "stat"));
}

// The processes whose parent is `parent`, in the order /proc lists them.
inline std::vector<pid_t> childrenOf (pid_t parent)
{
    std::vector<pid_t> children;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();
        const auto fields = pid > 0 ? statFieldsOf (pid) : std::vector<std::string>();

        if (fields.size() >= 2 && std::stol (fields[1]) == parent)
            children.push_back (pid);
    }

    return children;
}

// The web engine processes that the framework started for the process `parent`.
inline std::vector<pid_t> webEnginesOf (pid_t parent)
{
    auto engines = childrenOf (parent);

    engines.erase (std::remove_if (engines.begin(), engines.end(), [] (pid_t child)
    {
        return procFileOf (child, "cmdline").find ("--juce-gtkwebkitfork-child") == std::string::npos;
    }), engines.end());

    return engines;
}

// True once the process has ended, whether or not its parent has reaped it yet.
inline bool hasEnded (pid_t pid)
{
    const auto fields = statFieldsOf (pid);
    return fields.empty() || fields[0] == "Z" || fields[0] == "X";
}

// The processor time that a process or thread has used so far, in seconds, from the fields of
// its stat file.
inline double processorSecondsIn (const std::vector<std::string>& statFields)
{
    // utime and stime, the 14th and 15th fields of the whole line.
    if (statFields.size() < 13)
        return 0.0;

    return (double) (std::stoll (statFields[11]) + std::stoll (statFields[12])) / (double) ::sysconf (_SC_CLK_TCK);
}

// The processor time that the process's threads have used so far, in seconds.
inline double processorSecondsOf (pid_t pid)
{
    return processorSecondsIn (statFieldsOf (pid));
}

// The processor time that each running thread of the process has used so far, in seconds.
inline std::map<pid_t, double> threadProcessorSecondsOf (pid_t pid)
{
    std::map<pid_t, double> threads;
    const auto tasks = juce::File ("/proc/" + juce::String (pid) + "/task");

    for (const auto& entry : juce::RangedDirectoryIterator (tasks, false, "*", juce::File::findDirectories))
    {
        const auto thread = entry.getFile().getFileName();
        const auto fields = statFieldsIn (procFileOf (pid, ("task/" + thread + "/stat").toRawUTF8()));

        if (! fields.empty())
            threads[(pid_t) thread.getIntValue()] = processorSecondsIn (fields);
    }

    return threads;
}
} // namespace teqo::test
