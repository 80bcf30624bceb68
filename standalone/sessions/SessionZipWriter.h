#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace teqo
{
// Writes a ZIP archive front to back onto a byte sink, one entry at a time, without holding an
// entry in memory: stored entries have their CRC-32 and size given up front (taken when they were
// hashed) and their bytes streamed after the header; deflated ones are the small texts. The form
// is the plain one every reader takes: version needed 10, UTF-8 names (flag bit 11), method 0 or
// 8, DOS time and date in local time, 32-bit sizes, no extra fields, no data descriptors, no
// ZIP64, no comment. One thread; any thread but the audio thread.
class SessionZipWriter
{
public:
    // Appends bytes to the archive; false when they were not all written.
    using Sink = std::function<bool (const void* data, std::size_t size)>;

    explicit SessionZipWriter (Sink sinkToUse);

    // Begins a stored entry whose bytes follow through writeEntryData.
    bool beginStoredEntry (const juce::String& name, juce::uint32 crc, juce::int64 size, juce::Time time);
    bool writeEntryData (const void* data, std::size_t size);

    // Ends the stored entry; false when its bytes did not add up to the size it was begun with.
    bool endStoredEntry();

    // Writes a whole entry compressed with deflate at `level`.
    bool addDeflatedEntry (const juce::String& name, const void* data, std::size_t size, int level, juce::Time time);

    // Writes the central directory and the end record.
    bool finish();

    // Bytes written so far.
    juce::int64 position() const noexcept { return written; }

private:
    struct Entry
    {
        juce::MemoryBlock name;
        juce::uint16 method = 0;
        juce::uint16 time = 0;
        juce::uint16 date = 0;
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0;
        juce::int64 size = 0;
        juce::int64 headerOffset = 0;
    };

    bool put (const void* data, std::size_t size);
    bool putHeader (const Entry& entry, bool central);

    Sink sink;
    std::vector<Entry> entries;
    juce::int64 written = 0;
    juce::int64 streamed = 0;
    bool inStoredEntry = false;
    bool failed = false;
};
} // namespace teqo
