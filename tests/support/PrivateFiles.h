#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <functional>

namespace teqo::test
{
// The permission bits of a file or folder; -1 when it does not exist.
int fileMode (const juce::File& file);

// Sets the process's umask for the guard's life.
class ScopedUmask
{
public:
    explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
    ~ScopedUmask() { ::umask (previous); }

    ScopedUmask (const ScopedUmask&) = delete;
    ScopedUmask& operator= (const ScopedUmask&) = delete;

private:
    mode_t previous;
};

// What a watcher saw of the files in a folder while some work wrote there: how many it looked
// at, and how many of those others could read or write.
struct FolderWatch
{
    int seen = 0;
    int exposed = 0;
};

// Runs `work` while another thread keeps looking at the modes of every file in `folder`
// (temporary files included) and counts what it saw.
FolderWatch watchFileModesWhile (const juce::File& folder, const std::function<void()>& work);
} // namespace teqo::test
