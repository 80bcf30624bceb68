#include "editor/EditorSession.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
constexpr mode_t othersMask = S_IRWXG | S_IRWXO;

// Changes the mode of a folder or regular file at `path` (never through a link) when it lets
// others in.
void tighten (const juce::File& path, bool folder, mode_t mode)
{
    const auto flags = O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY | O_RDONLY : O_RDONLY | O_NONBLOCK);
    int descriptor;

    do
        descriptor = ::open (path.getFullPathName().toRawUTF8(), flags);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return;

    struct stat status {};

    if (::fstat (descriptor, &status) == 0 && (folder ? S_ISDIR (status.st_mode) : S_ISREG (status.st_mode))
        && (status.st_mode & othersMask) != 0)
        ::fchmod (descriptor, mode);

    ::close (descriptor);
}
} // namespace

void makeSessionPrivate (const juce::File& sessionFile)
{
    tighten (sessionFile.getParentDirectory(), true, S_IRWXU);
    tighten (sessionFile, false, S_IRUSR | S_IWUSR);
}
} // namespace teqo
