#pragma once

#include "standalone/sessions/StandaloneSessionFile.h"
#include "tests/support/AudioTestFiles.h"
#include "utilities/FileHash.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

// Saved states, media files and hand-made ZIP archives for the session tests, the session
// benchmarks and the seeds of the session fuzz targets. Free of the test framework.
namespace teqo::test::sessions
{
using Properties = std::initializer_list<std::pair<const char*, juce::var>>;

// A state tree of the saved type with these properties.
inline juce::ValueTree stateTree (Properties properties = {})
{
    juce::ValueTree tree ("TeqoParameters");

    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    return tree;
}

// A take's own state: its clip id in "workspace", and the given properties.
inline juce::ValueTree takeState (const juce::String& clipId, Properties properties = {})
{
    auto tree = stateTree (properties);
    tree.setProperty ("workspace", "{\"clipId\": " + juce::JSON::toString (clipId) + "}", nullptr);
    return tree;
}

// The "state" text of a take.
inline juce::String stateText (const juce::ValueTree& nested)
{
    return StandaloneSessionFile::encode (nested).toBase64Encoding();
}

// A "clip" child for a take with this id and state.
inline juce::ValueTree clip (const juce::String& id, const juce::ValueTree& nested, double start = 0.0, double duration = 1.0)
{
    juce::ValueTree take ("clip");
    take.setProperty ("id", id, nullptr);
    take.setProperty ("start", start, nullptr);
    take.setProperty ("duration", duration, nullptr);
    take.setProperty ("state", stateText (nested), nullptr);
    return take;
}

// Gives the tree a timeline holding these takes.
inline juce::ValueTree& withTakes (juce::ValueTree& tree, const std::vector<juce::ValueTree>& takes)
{
    juce::ValueTree timeline ("capturedClips");
    timeline.setProperty ("version", 2, nullptr);

    for (const auto& take : takes)
        timeline.appendChild (take, nullptr);

    tree.appendChild (timeline, nullptr);
    return tree;
}

inline juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    return StandaloneSessionFile::encode (tree);
}

// A short mono 16-bit WAV file whose samples depend on `seed`, so two seeds give two media.
inline juce::File writeWav (const juce::File& file, int seed, int frames = 441)
{
    const auto signal = makeBuffer (1, frames, [seed] (int, int frame) { return (float) ((frame * 13 + seed * 7) % 64 - 32) / 64.0f; });
    const auto bytes = encodeAudio ("wav", signal, 44100.0, 16);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// A sparse file of `size` bytes that starts with `first` (so files of one size differ).
inline juce::File sparseFile (const juce::File& file, juce::int64 size, char first = 1)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (size > 0)
        out.write (&first, 1);

    out.flush();
    ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size);
    return file;
}

// One entry of a hand-made archive: its name and bytes, deflated or stored, with the sizes the
// headers claim (the true ones unless given) and optionally marked as a symbolic link.
struct RawEntry
{
    RawEntry (juce::String entryName, juce::MemoryBlock bytes, bool deflated = false,
              std::optional<juce::uint32> claimed = std::nullopt, bool isLink = false)
        : name (std::move (entryName)), data (std::move (bytes)), deflate (deflated), claimedSize (claimed), link (isLink)
    {
    }

    juce::String name;
    juce::MemoryBlock data;
    bool deflate = false;
    std::optional<juce::uint32> claimedSize;
    bool link = false;
};

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A ZIP archive written byte by byte, so that it can lie in any way a test needs.
inline juce::MemoryBlock rawZip (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out;
    std::vector<std::pair<juce::int64, juce::MemoryBlock>> stored;

    const auto header = [&out] (const RawEntry& entry, const juce::MemoryBlock& data, bool central, juce::int64 offset)
    {
        out.writeInt (central ? 0x02014b50 : 0x04034b50);

        if (central)
            out.writeShort (entry.link ? 0x0314 : 0x0014);

        out.writeShort (10);
        out.writeShort (1 << 11);
        out.writeShort (entry.deflate ? 8 : 0);
        out.writeShort (0);
        out.writeShort (0x21);
        out.writeInt ((int) crc32Of (0, entry.data.getData(), entry.data.getSize()));
        out.writeInt ((int) data.getSize());
        out.writeInt ((int) entry.claimedSize.value_or ((juce::uint32) entry.data.getSize()));
        out.writeShort ((short) entry.name.getNumBytesAsUTF8());
        out.writeShort (0);

        if (central)
        {
            out.writeShort (0);
            out.writeShort (0);
            out.writeShort (0);
            out.writeInt (entry.link ? (int) 0xA1ED0000 : 0);
            out.writeInt ((int) offset);
        }

        out.write (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8());
    };

    for (const auto& entry : entries)
    {
        juce::MemoryBlock data;

        if (entry.deflate)
        {
            juce::MemoryOutputStream compressed (data, false);
            juce::GZIPCompressorOutputStream deflate (compressed, 6, juce::GZIPCompressorOutputStream::windowBitsRaw);
            deflate.write (entry.data.getData(), entry.data.getSize());
            deflate.flush();
        }
        else
        {
            data = entry.data;
        }

        stored.emplace_back (out.getPosition(), data);
        header (entry, data, false, 0);
        out.write (data.getData(), data.getSize());
    }

    const auto directory = out.getPosition();

    for (size_t i = 0; i < entries.size(); ++i)
        header (entries[i], stored[i].second, true, stored[i].first);

    const auto end = out.getPosition();
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) (end - directory));
    out.writeInt ((int) directory);
    out.writeShort (0);
    return out.getMemoryBlock();
}

// A media entry named by its bytes.
inline RawEntry mediaEntry (const juce::MemoryBlock& bytes, const juce::String& extension = "wav")
{
    return { "media/" + sha256Hex (bytes.getData(), bytes.getSize()) + "." + extension, bytes };
}

// The manifest of a state text and media entries, as a save writes it.
inline juce::String manifestFor (const juce::MemoryBlock& state, const std::vector<RawEntry>& media)
{
    juce::Array<juce::var> list;

    for (const auto& entry : media)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", entry.name);
        object->setProperty ("sha256", entry.name.substring (6, 70));
        object->setProperty ("size", (juce::int64) entry.data.getSize());
        list.add (juce::var (object.release()));
    }

    auto manifest = std::make_unique<juce::DynamicObject>();
    manifest->setProperty ("format", "teqo-session");
    manifest->setProperty ("version", 1);
    manifest->setProperty ("stateSha256", sha256Hex (state.getData(), state.getSize()));
    manifest->setProperty ("media", list);
    return juce::JSON::toString (juce::var (manifest.release()), false);
}

// The XML text of a state tree as a save writes it.
inline juce::MemoryBlock xmlOf (const juce::ValueTree& tree)
{
    return bytesOf (tree.createXml()->toString());
}

// A whole session archive around a state text and media, in the order a save writes them.
inline juce::MemoryBlock sessionArchive (const juce::MemoryBlock& state, const std::vector<RawEntry>& media)
{
    auto entries = media;
    entries.push_back ({ "state.xml", state, true });
    entries.push_back ({ "manifest.json", bytesOf (manifestFor (state, media)), true });
    return rawZip (entries);
}
} // namespace teqo::test::sessions
