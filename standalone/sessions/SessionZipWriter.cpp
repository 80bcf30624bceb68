#include "standalone/sessions/SessionZipWriter.h"

#include "utilities/FileHash.h"

namespace teqo
{
namespace
{
constexpr juce::uint32 localSignature = 0x04034b50;
constexpr juce::uint32 centralSignature = 0x02014b50;
constexpr juce::uint32 endSignature = 0x06054b50;
constexpr juce::uint16 versionNeeded = 10;
constexpr juce::uint16 versionMadeBy = 0x0014;
constexpr juce::uint16 utf8Names = 1 << 11;
constexpr std::size_t localHeaderBytes = 30;
constexpr std::size_t centralHeaderBytes = 46;
constexpr std::size_t endRecordBytes = 22;

void putShort (juce::MemoryOutputStream& out, juce::uint16 value) { out.writeShort ((short) value); }
void putInt (juce::MemoryOutputStream& out, juce::uint32 value) { out.writeInt ((int) value); }

// MS-DOS time and date (two-second steps) in local time; what lies outside 1980..2107 is held there.
std::pair<juce::uint16, juce::uint16> dosTimeAndDate (juce::Time t)
{
    const auto year = juce::jlimit (1980, 2107, t.getYear());
    const auto time = (juce::uint16) ((t.getSeconds() / 2) | (t.getMinutes() << 5) | (t.getHours() << 11));
    const auto date = (juce::uint16) (t.getDayOfMonth() | ((t.getMonth() + 1) << 5) | ((year - 1980) << 9));
    return { time, date };
}
} // namespace

SessionZipWriter::SessionZipWriter (Sink sinkToUse) : sink (std::move (sinkToUse)) {}

bool SessionZipWriter::put (const void* data, std::size_t size)
{
    if (failed || ! sink (data, size))
    {
        failed = true;
        return false;
    }

    written += (juce::int64) size;
    return true;
}

bool SessionZipWriter::putHeader (const Entry& entry, bool central)
{
    juce::MemoryOutputStream out (central ? centralHeaderBytes + entry.name.getSize() : localHeaderBytes + entry.name.getSize());
    putInt (out, central ? centralSignature : localSignature);

    if (central)
        putShort (out, versionMadeBy);

    putShort (out, versionNeeded);
    putShort (out, utf8Names);
    putShort (out, entry.method);
    putShort (out, entry.time);
    putShort (out, entry.date);
    putInt (out, entry.crc);
    putInt (out, (juce::uint32) entry.compressedSize);
    putInt (out, (juce::uint32) entry.size);
    putShort (out, (juce::uint16) entry.name.getSize());
    putShort (out, 0); // extra field

    if (central)
    {
        putShort (out, 0); // comment
        putShort (out, 0); // disk
        putShort (out, 0); // internal attributes
        putInt (out, 0);   // external attributes: a plain file
        putInt (out, (juce::uint32) entry.headerOffset);
    }

    out.write (entry.name.getData(), entry.name.getSize());
    return put (out.getData(), out.getDataSize());
}

bool SessionZipWriter::beginStoredEntry (const juce::String& name, juce::uint32 crc, juce::int64 size, juce::Time time)
{
    jassert (! inStoredEntry);

    Entry entry;
    entry.name = juce::MemoryBlock (name.toRawUTF8(), name.getNumBytesAsUTF8());
    std::tie (entry.time, entry.date) = dosTimeAndDate (time);
    entry.crc = crc;
    entry.compressedSize = size;
    entry.size = size;
    entry.headerOffset = written;
    entries.push_back (std::move (entry));

    inStoredEntry = true;
    streamed = 0;
    return putHeader (entries.back(), false);
}

bool SessionZipWriter::writeEntryData (const void* data, std::size_t size)
{
    jassert (inStoredEntry);
    streamed += (juce::int64) size;
    return put (data, size);
}

bool SessionZipWriter::endStoredEntry()
{
    inStoredEntry = false;

    if (streamed != entries.back().size)
        failed = true;

    return ! failed;
}

bool SessionZipWriter::addDeflatedEntry (const juce::String& name, const void* data, std::size_t size, int level, juce::Time time)
{
    juce::MemoryBlock compressed;

    {
        juce::MemoryOutputStream out (compressed, false);
        juce::GZIPCompressorOutputStream deflate (out, level, juce::GZIPCompressorOutputStream::windowBitsRaw);

        if (! deflate.write (data, size))
            return failed = true, false;

        deflate.flush();
    }

    Entry entry;
    entry.name = juce::MemoryBlock (name.toRawUTF8(), name.getNumBytesAsUTF8());
    entry.method = 8;
    std::tie (entry.time, entry.date) = dosTimeAndDate (time);
    entry.crc = crc32Of (0, data, size);
    entry.compressedSize = (juce::int64) compressed.getSize();
    entry.size = (juce::int64) size;
    entry.headerOffset = written;
    entries.push_back (std::move (entry));

    return putHeader (entries.back(), false) && put (compressed.getData(), compressed.getSize());
}

bool SessionZipWriter::finish()
{
    const auto directoryStart = written;

    for (const auto& entry : entries)
        if (! putHeader (entry, true))
            return false;

    juce::MemoryOutputStream out (endRecordBytes);
    putInt (out, endSignature);
    putShort (out, 0);
    putShort (out, 0);
    putShort (out, (juce::uint16) entries.size());
    putShort (out, (juce::uint16) entries.size());
    putInt (out, (juce::uint32) (written - directoryStart));
    putInt (out, (juce::uint32) directoryStart);
    putShort (out, 0); // comment
    return put (out.getData(), out.getDataSize());
}
} // namespace teqo
