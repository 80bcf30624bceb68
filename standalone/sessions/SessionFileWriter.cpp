#include "standalone/sessions/SessionFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
constexpr std::size_t bufferBytes = 1 << 18;

// The system's text for the error, as a sentence.
juce::String systemError (int error)
{
    auto text = juce::String (std::strerror (error)).trim();
    return text.endsWithChar ('.') ? text : text + ".";
}

bool syncFolder (const juce::File& folder)
{
    const auto handle = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (handle < 0)
        return false;

    const auto synced = ::fsync (handle) == 0;
    ::close (handle);
    return synced;
}
} // namespace

SessionFileWriter::SessionFileWriter (const juce::File& targetFile)
    : target (targetFile), buffer (bufferBytes)
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt)
    {
        temporary = folder.getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString() + ".tmp");
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
        fail (cannotWrite);
}

SessionFileWriter::~SessionFileWriter()
{
    discard();
}

void SessionFileWriter::fail (const juce::String& message)
{
    if (outcome.wasOk())
        outcome = juce::Result::fail (message);
}

void SessionFileWriter::discard()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
        ::unlink (temporary.getFullPathName().toRawUTF8());
    }
}

bool SessionFileWriter::writeThrough (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto done = ::write (descriptor, bytes, size);

        if (done < 0 && errno == EINTR)
            continue;

        if (done <= 0)
        {
            fail (systemError (done < 0 ? errno : ENOSPC));
            return false;
        }

        bytes += done;
        size -= (std::size_t) done;
    }

    return true;
}

bool SessionFileWriter::write (const void* data, std::size_t size)
{
    if (outcome.failed() || descriptor < 0)
        return false;

    written += (juce::int64) size;

    if (buffered + size <= bufferBytes)
    {
        std::memcpy (buffer.get() + buffered, data, size);
        buffered += size;
        return true;
    }

    return flush() && writeThrough (data, size);
}

bool SessionFileWriter::flush()
{
    if (outcome.failed() || descriptor < 0)
        return false;

    const auto pending = std::exchange (buffered, (std::size_t) 0);
    return writeThrough (buffer.get(), pending);
}

juce::Result SessionFileWriter::commit()
{
    if (! flush())
        return outcome;

    if (::fsync (descriptor) != 0)
    {
        fail (systemError (errno));
        return outcome;
    }

    if (::close (std::exchange (descriptor, -1)) != 0)
    {
        fail (systemError (errno));
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return outcome;
    }

    // Rename only: a copy in its place would leave neither file whole after a crash.
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        fail (cannotReplace);
        return outcome;
    }

    // The rename itself is on the disk only once its folder is.
    syncFolder (target.getParentDirectory());
    return outcome;
}
} // namespace teqo
