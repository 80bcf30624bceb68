#include "utilities/PrivateFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
constexpr mode_t privateMode = S_IRUSR | S_IWUSR;

int openNewPrivateFile (const juce::File& file)
{
    // The mode is given at creation, so the file is never readable by others, not even for
    // an instant; a umask can only take bits away from it.
    int descriptor;

    do
        descriptor = ::open (file.getFullPathName().toRawUTF8(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             privateMode);
    while (descriptor < 0 && errno == EINTR);

    return descriptor;
}

bool writeAll (int descriptor, const juce::MemoryBlock& content)
{
    auto* bytes = static_cast<const char*> (content.getData());
    auto remaining = content.getSize();

    while (remaining > 0)
    {
        const auto written = ::write (descriptor, bytes, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        remaining -= (size_t) written;
    }

    return true;
}

struct OpenPrivateFile
{
    juce::File file;
    int descriptor = -1;
};

// A new file with a unique name, open for writing, mode 0600. fchmod guards against a file
// system that ignored the creation mode: a file that cannot be made private is not kept.
OpenPrivateFile openPrivateTemporary (const juce::File& folder, const juce::String& prefix)
{
    OpenPrivateFile result { folder.getChildFile (prefix + juce::Uuid().toString() + ".tmp") };
    result.descriptor = openNewPrivateFile (result.file);

    if (result.descriptor >= 0 && ::fchmod (result.descriptor, privateMode) != 0)
    {
        ::close (result.descriptor);
        result.file.deleteFile();
        result.descriptor = -1;
    }

    return result;
}
// Makes a missing folder, and its missing parents, readable by the owner only (0700) whatever
// the umask; a folder that exists keeps its mode.
bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    if (folder.getParentDirectory() == folder || ! makePrivateFolder (folder.getParentDirectory()))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) == 0 || (errno == EEXIST && folder.isDirectory());
}
} // namespace

juce::File createPrivateTemporaryFile (const juce::File& folder, const juce::String& prefix)
{
    auto created = openPrivateTemporary (folder, prefix);

    if (created.descriptor < 0)
        return {};

    ::close (created.descriptor);
    return created.file;
}

bool replacePrivateFile (const juce::File& target, const juce::MemoryBlock& content)
{
    const auto folder = target.getParentDirectory();

    if (! makePrivateFolder (folder))
        return false;

    auto temporary = openPrivateTemporary (folder, "." + target.getFileName() + ".");

    if (temporary.descriptor < 0)
        return false;

    const auto written = writeAll (temporary.descriptor, content) && ::fsync (temporary.descriptor) == 0;
    const auto closed = ::close (temporary.descriptor) == 0;

    if (written && closed
        && std::rename (temporary.file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.file.deleteFile();
    return false;
}
} // namespace teqo
