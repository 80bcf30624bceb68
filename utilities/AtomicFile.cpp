#include "utilities/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace teqo
{
namespace
{
constexpr std::size_t copyPieceBytes = 65536;
// Room left in a file name (255 bytes) for the dot, the random part and the extension.
constexpr std::size_t longestNamePartBytes = 150;

mode_t fileMode (FileAccess access)
{
    return access == FileAccess::ownerOnly ? S_IRUSR | S_IWUSR : S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
}

mode_t folderMode (FileAccess access)
{
    return access == FileAccess::ownerOnly ? S_IRWXU : S_IRWXU | S_IRWXG | S_IRWXO;
}

juce::String systemError (int error)
{
    return juce::String (std::generic_category().message (error));
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

// Creates the folder and every missing folder above it with the given mode. Folders that exist
// are left as they are.
bool createFolders (const juce::File& folder, FileAccess access, int& error)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    if (parent != folder && ! createFolders (parent, access, error))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), folderMode (access)) != 0 && errno != EEXIST)
    {
        error = errno;
        return false;
    }

    // A umask can only take bits away; an owner-only folder must keep the owner's own.
    if (access == FileAccess::ownerOnly && ::chmod (folder.getFullPathName().toRawUTF8(), folderMode (access)) != 0)
    {
        error = errno;
        return false;
    }

    if (! folder.isDirectory())
    {
        error = ENOTDIR;
        return false;
    }

    return true;
}

// The start of the target's name, short enough that the temporary file's name stays legal.
juce::String namePart (const juce::String& name)
{
    auto part = name;

    while (part.getNumBytesAsUTF8() > longestNamePartBytes)
        part = part.dropLastCharacters (1);

    return part;
}

int openNew (const juce::File& file, FileAccess access)
{
    int descriptor;

    // The mode is given at creation, so a private file is never readable by others, not even
    // for an instant; a umask can only take bits away from it.
    do
        descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             fileMode (access));
    while (descriptor < 0 && errno == EINTR);

    return descriptor;
}

// Flushes a folder's entries (the rename) to the disk. File systems that cannot flush a folder
// say EINVAL; nothing more can be done there.
int flushFolder (const juce::File& folder)
{
    const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
        return errno;

    const auto result = ::fsync (descriptor) == 0 || errno == EINVAL ? 0 : errno;
    ::close (descriptor);
    return result;
}
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile, FileAccess access)
    : target (targetFile)
{
    if (target == juce::File())
    {
        fail ("Could not write a file: no file was named.");
        return;
    }

    if (target.isDirectory())
    {
        fail ("Could not write " + quoted (target) + ": a folder of that name is in the way.");
        return;
    }

    const auto folder = target.getParentDirectory();
    int error = 0;

    if (! createFolders (folder, access, error))
    {
        fail ("Could not create the folder " + quoted (folder) + ": " + systemError (error) + ".");
        return;
    }

    temporary = folder.getChildFile ("." + namePart (target.getFileName()) + "." + juce::Uuid().toString() + ".tmp");
    descriptor = openNew (temporary, access);

    if (descriptor < 0)
    {
        const auto why = errno;
        temporary = juce::File();
        fail ("Could not create a file in " + quoted (folder) + ": " + systemError (why) + ".");
        return;
    }

    // A file system that ignored the creation mode must not keep a private file readable.
    if (access == FileAccess::ownerOnly && ::fchmod (descriptor, fileMode (access)) != 0)
        fail ("Could not make " + quoted (target) + " private: " + systemError (errno) + ".");
}

AtomicFileWriter::~AtomicFileWriter()
{
    discardTemporary();
}

juce::File AtomicFileWriter::temporaryFile() const
{
    return committed ? juce::File() : temporary;
}

void AtomicFileWriter::fail (const juce::String& message)
{
    if (outcome.wasOk())
        outcome = juce::Result::fail (message);

    discardTemporary();
}

void AtomicFileWriter::discardTemporary()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }

    if (! committed && temporary != juce::File())
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        temporary = juce::File();
    }
}

bool AtomicFileWriter::write (const void* data, std::size_t size)
{
    return writeBytes (data, size, -1);
}

bool AtomicFileWriter::writeAt (std::int64_t offset, const void* data, std::size_t size)
{
    return writeBytes (data, size, juce::jmax ((std::int64_t) 0, offset));
}

bool AtomicFileWriter::writeBytes (const void* data, std::size_t size, std::int64_t offset)
{
    if (outcome.failed())
        return false;

    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = offset < 0 ? ::write (descriptor, bytes, size) : ::pwrite (descriptor, bytes, size, (off_t) offset);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            // A write that takes nothing without an error has hit the end of the space.
            fail ("Could not write " + quoted (target) + ": " + systemError (written < 0 ? errno : ENOSPC) + ".");
            return false;
        }

        bytes += written;
        size -= (std::size_t) written;

        if (offset >= 0)
            offset += written;
    }

    return true;
}

juce::Result AtomicFileWriter::commit()
{
    if (outcome.failed())
        return outcome;

    if (::fsync (descriptor) != 0)
    {
        fail ("Could not write " + quoted (target) + " to the disk: " + systemError (errno) + ".");
        return outcome;
    }

    const auto closed = ::close (descriptor);
    descriptor = -1;

    if (closed != 0)
    {
        fail ("Could not write " + quoted (target) + " to the disk: " + systemError (errno) + ".");
        return outcome;
    }

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        fail ("Could not replace " + quoted (target) + ": " + systemError (errno) + ".");
        return outcome;
    }

    committed = true;

    if (const auto error = flushFolder (target.getParentDirectory()); error != 0)
        outcome = juce::Result::fail ("Could not write the folder of " + quoted (target) + " to the disk: " + systemError (error) + ".");

    return outcome;
}

juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size, FileAccess access)
{
    AtomicFileWriter writer (target, access);
    writer.write (data, size);
    return writer.commit();
}

juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& content, FileAccess access)
{
    return writeFileAtomically (target, content.getData(), content.getSize(), access);
}

juce::Result writeTextFileAtomically (const juce::File& target, const juce::String& text, FileAccess access)
{
    return writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), access);
}

juce::Result copyFileAtomically (const juce::File& source, const juce::File& target, FileAccess access)
{
    int input;

    do
        input = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    while (input < 0 && errno == EINTR);

    if (input < 0)
        return juce::Result::fail ("Could not open " + quoted (source) + ": " + systemError (errno) + ".");

    AtomicFileWriter writer (target, access);
    juce::HeapBlock<char> piece (copyPieceBytes);
    auto readError = 0;

    while (writer.status().wasOk())
    {
        const auto count = ::read (input, piece.get(), copyPieceBytes);

        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
        {
            readError = errno;
            break;
        }

        if (count == 0 || ! writer.write (piece.get(), (std::size_t) count))
            break;
    }

    ::close (input);

    if (readError != 0)
        return juce::Result::fail ("Could not read " + quoted (source) + ": " + systemError (readError) + ".");

    return writer.commit();
}
} // namespace teqo
