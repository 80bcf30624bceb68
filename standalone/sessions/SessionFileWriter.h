#pragma once

#include "utilities/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace teqo
{
// Writes a session file through the checked atomic writer, in pieces large enough for the
// archive's many small headers: a crash at any moment leaves the old target or the new one, and a
// writer destroyed without a successful commit leaves the target alone. The rename is the only
// way the target is replaced: when it fails, the target stays as it was.
// One thread; any thread but the audio thread.
class SessionFileWriter
{
public:
    explicit SessionFileWriter (const juce::File& target);

    // Appends the bytes; false, and every later call fails too, when they were not all written.
    bool write (const void* data, std::size_t size);

    // Hands what is buffered to the file; false on failure.
    bool flush();

    // Flushes to the disk, renames over the target and flushes the folder.
    juce::Result commit();

    // ok until something failed; then the failure, a full sentence.
    const juce::Result& status() const noexcept { return opening.failed() ? opening : file.status(); }

    // Bytes written so far (buffered ones included).
    juce::int64 size() const noexcept { return written; }

    // The temporary file while it exists; an empty path otherwise.
    juce::File temporaryFile() const { return file.temporaryFile(); }

    static constexpr const char* cannotWrite = "Could not write the session. Check the destination and free disk space.";
    static constexpr const char* cannotReplace = "Could not replace the session file. Your previous saved file is unchanged.";

    SessionFileWriter (const SessionFileWriter&) = delete;
    SessionFileWriter& operator= (const SessionFileWriter&) = delete;

private:
    AtomicFileWriter file;
    juce::Result opening = juce::Result::ok();
    juce::HeapBlock<char> buffer;
    std::size_t buffered = 0;
    juce::int64 written = 0;
};
} // namespace teqo
