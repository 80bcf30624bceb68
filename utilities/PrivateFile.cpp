#include "utilities/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace teqo
{
bool replacePrivateFile (const juce::File& target, const juce::MemoryBlock& content)
{
    return writeFileAtomically (target, content, FileAccess::ownerOnly).wasOk();
}

juce::File createPrivateTemporaryFile (const juce::String& extension, const juce::MemoryBlock& content)
{
    // Only a plain extension: a name from outside never steers the path.
    const auto suffix = extension.isEmpty() ? juce::String()
                      : (extension.startsWithChar ('.') ? extension : "." + extension);

    if (suffix.length() > 32 || suffix.substring (1).containsAnyOf ("/\\.") || ! suffix.substring (1).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"))
        return {};

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto file = folder.getChildFile ("teqo-" + juce::Uuid().toString() + suffix);
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            return {};
        }

        auto remaining = content.getSize();
        const auto* data = static_cast<const char*> (content.getData());
        bool written = true;

        while (remaining > 0)
        {
            const auto count = ::write (descriptor, data, remaining);

            if (count < 0 && errno == EINTR)
                continue;

            if (count <= 0)
            {
                written = false;
                break;
            }

            data += count;
            remaining -= (size_t) count;
        }

        written = (::close (descriptor) == 0) && written;

        if (! written)
        {
            ::unlink (file.getFullPathName().toRawUTF8());
            return {};
        }

        return file;
    }

    return {};
}
} // namespace teqo
