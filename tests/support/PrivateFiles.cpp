#include "tests/support/PrivateFiles.h"

#include <atomic>
#include <thread>

namespace teqo::test
{
int fileMode (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

FolderWatch watchFileModesWhile (const juce::File& folder, const std::function<void()>& work)
{
    std::atomic<bool> working { true };
    std::atomic<int> seen { 0 }, exposed { 0 };

    std::thread watcher ([&]
    {
        while (working)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            {
                const auto mode = fileMode (entry.getFile());

                if (mode < 0)
                    continue; // replaced between listing and looking

                ++seen;

                if ((mode & 077) != 0)
                    ++exposed;
            }
        }
    });

    work();
    working = false;
    watcher.join();
    return { seen.load(), exposed.load() };
}
} // namespace teqo::test
