#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace teqo
{
// The one way the program creates or replaces a file. The bytes go to a new hidden file beside
// the target; every write is checked, the file is flushed to the disk, moved over the target
// and the folder flushed too. A reader sees the old file or the new one, never a part, and a
// failure (a full disk, a quota, a vanished folder) leaves the old file as it was, removes the
// temporary file and says what went wrong.

// Who may read a file the program writes.
enum class FileAccess
{
    shared,   // 0666 and folders 0777, less the process's umask: the user's documents
    ownerOnly // 0600 and folders 0700 whatever the umask: secrets and identities of this user
};

// Writes one file through a temporary file beside it. Create it, write, then commit; a writer
// destroyed without a successful commit removes its temporary file and leaves the target alone.
// One thread at a time; any thread but the audio thread. Callers serialise writers of one file.
class AtomicFileWriter
{
public:
    // Creates the target's folder when it is missing (every missing level with the access's
    // folder mode) and a new temporary file in it.
    AtomicFileWriter (const juce::File& target, FileAccess access);
    ~AtomicFileWriter();

    // Appends the bytes; false, and every later call fails too, when they were not all written.
    bool write (const void* data, std::size_t size);

    // Writes the bytes at this offset of the temporary file (a header filled in at the end);
    // what follows the last byte written so far grows the file. False as write.
    bool writeAt (std::int64_t offset, const void* data, std::size_t size);

    // Flushes the temporary file, moves it over the target and flushes the folder. Fails with
    // the first failure of this writer when one happened before.
    juce::Result commit();

    // ok until something failed; then the failure.
    const juce::Result& status() const noexcept { return outcome; }

    // The temporary file while it exists (for tests that look at it); an empty path otherwise.
    juce::File temporaryFile() const;

    AtomicFileWriter (const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator= (const AtomicFileWriter&) = delete;

private:
    const juce::File target;
    juce::File temporary;
    int descriptor = -1;
    bool committed = false;
    juce::Result outcome = juce::Result::ok();

    void fail (const juce::String& message);
    // Appends at the end when offset is negative, else writes at the offset.
    bool writeBytes (const void* data, std::size_t size, std::int64_t offset);
    void discardTemporary();
};

// Replaces the target with exactly these bytes. Any thread but the audio thread.
juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size,
                                  FileAccess access = FileAccess::shared);
juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& content,
                                  FileAccess access = FileAccess::shared);

// Replaces the target with the text's UTF-8 bytes, unchanged (no line-end rewriting, no byte
// order mark). Any thread but the audio thread.
juce::Result writeTextFileAtomically (const juce::File& target, const juce::String& text,
                                      FileAccess access = FileAccess::shared);

// Replaces the target with a copy of the source, streamed in pieces with every read and write
// checked; a source that cannot be read whole fails like a full disk. Any thread but the audio
// thread.
juce::Result copyFileAtomically (const juce::File& source, const juce::File& target,
                                 FileAccess access = FileAccess::shared);
} // namespace teqo
