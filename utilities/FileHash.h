#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace teqo
{
// SHA-256 through OpenSSL, several times faster here than the framework's own. One object per
// digest; any thread.
class Sha256
{
public:
    Sha256();
    ~Sha256();

    // Adds bytes; false once anything failed.
    bool update (const void* data, std::size_t size);

    // The digest as 64 lower-case hexadecimal digits; none when something failed.
    std::optional<juce::String> finish();

    Sha256 (const Sha256&) = delete;
    Sha256& operator= (const Sha256&) = delete;

private:
    struct Context;
    std::unique_ptr<Context> context;
    bool failed = false;
};

// The lower-case hexadecimal SHA-256 of bytes in memory. Any thread.
juce::String sha256Hex (const void* data, std::size_t size);

// The CRC-32 of the ZIP format (zlib's), continued from `crc`. Any thread.
juce::uint32 crc32Of (juce::uint32 crc, const void* data, std::size_t size) noexcept;

// What one reading of a file gave: its SHA-256, its CRC-32 when asked for, and how many bytes
// were read.
struct FileDigest
{
    juce::String sha256;
    juce::uint32 crc32 = 0;
    juce::int64 size = 0;
};

// Reads a file through (a symbolic link is followed, so the bytes are its target's) and digests
// what was read; none when it cannot be opened or read, or `cancelled` holds before the end.
// Any thread but the audio thread.
std::optional<FileDigest> digestFile (const juce::File& file, bool withCrc, const std::function<bool()>& cancelled = {});

// The lower-case hexadecimal SHA-256 of a file, read in pieces; none when the file cannot be
// read or `cancelled` holds before the end. Any thread but the audio thread.
std::optional<juce::String> regularFileHash (const juce::File& file, const std::function<bool()>& cancelled);
} // namespace teqo
