// The session archive: saving a state with its media into one ZIP file, and loading one back.

#include "standalone/sessions/StandaloneSessionFile.h"

#include "cloud/SessionAudio.h"
#include "standalone/sessions/SessionFileWriter.h"
#include "standalone/sessions/SessionJson.h"
#include "standalone/sessions/SessionZipWriter.h"
#include "utilities/BoundedParsing.h"
#include "utilities/FileHash.h"
#include "workspace/ProcessorStateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <optional>
#include <set>

namespace teqo
{
namespace
{
namespace text
{
// Saving.
constexpr const char* cannotPrepare = "Could not prepare this session for saving.";
constexpr const char* saveCancelled = "Session save cancelled.";
constexpr const char* referenceMissing = "A session audio reference is missing.";
constexpr const char* pathInvalid = "A session audio path is invalid.";
constexpr const char* fileSize = "A session audio file is too large or empty.";
constexpr const char* tooMuchAudio = "Save a session with less than 2 GB of audio.";
constexpr const char* tooManyAudioFiles = "Save a session with no more than 4,096 audio files.";
constexpr const char* tooManySettings = "This session has too many saved settings.";
constexpr const char* tooLarge = "This session would be too large to open again. Save it with less audio.";
constexpr const char* audioChanged = "Session audio changed while saving. Please save again.";

// Loading.
constexpr const char* chooseFile = "Choose an available TEQO session file up to 2 GB.";
constexpr const char* tooManyFiles = "This session contains too many files.";
constexpr const char* archiveInvalid = "This session archive is invalid.";
constexpr const char* expands = "This session expands beyond the supported size.";
constexpr const char* incomplete = "This session is incomplete.";
constexpr const char* versionInvalid = "This session version or its settings are invalid.";
constexpr const char* notSession = "This is not a TEQO standalone session.";
constexpr const char* indexIncomplete = "This session's audio index is incomplete.";
constexpr const char* cannotStage = "Could not prepare local session audio.";
constexpr const char* openCancelled = "Session open cancelled.";
constexpr const char* entryInvalid = "A session audio entry is invalid.";
constexpr const char* cannotRead = "Could not read session audio.";
constexpr const char* shortCopy = "Session audio is incomplete or the disk is full.";
constexpr const char* copyStopped = "Session audio is damaged or opening was cancelled.";
constexpr const char* damaged = "Session audio is damaged.";
constexpr const char* cannotKeep = "Could not keep the session audio locally.";
constexpr const char* external = "A session audio reference is missing or external.";
constexpr const char* undecodable = "A session audio file cannot be decoded safely.";
} // namespace text

constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr int mediaCopyPieceBytes = 1 << 20;
constexpr int extractPieceBytes = 65'536;
constexpr int textCompression = 6;

juce::Result fail (const char* message) { return juce::Result::fail (message); }

// One medium of a save.
struct Asset
{
    juce::File file;
    juce::String name;
    juce::String sha256;
    juce::uint32 crc = 0;
    juce::int64 size = 0;
};

// The entry extension of a source file: its own, lower-cased, when that is 1 to 8 of a-z and
// 0-9, else "audio".
juce::String mediaExtension (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    const auto extension = dot >= 0 ? name.substring (dot + 1).toLowerCase() : juce::String();

    if (extension.isEmpty() || extension.length() > 8 || ! extension.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
        return "audio";

    return extension;
}

// Where the framework's archive reader will take the central directory to start: it looks for the
// end record in the last mebibyte the same way, 22 bytes at a time from the end, and reads
// everything from that place to the end of the file into memory at once. With no end record it
// starts at 0, so a large file that is no archive would be read whole. Empty when no end record
// is found.
std::optional<juce::int64> centralDirectoryStart (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    const auto length = in.getTotalLength();
    const auto lowest = juce::jmax ((juce::int64) 0, length - 1'048'576);
    const auto readFrom = juce::jmax ((juce::int64) 0, lowest - 22);
    juce::MemoryBlock tail;

    if (! in.setPosition (readFrom) || in.readIntoMemoryBlock (tail, (ssize_t) (length - readFrom)) != (size_t) (length - readFrom))
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (tail.getData());
    const auto at = [&] (juce::int64 position) { return bytes + (position - readFrom); };
    const auto word = [] (const unsigned char* b) { return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16) | ((juce::uint32) b[3] << 24); };
    unsigned char window[32] = {};

    for (auto position = length; position > lowest;)
    {
        position = juce::jmax ((juce::int64) 0, position - 22);
        std::memcpy (window + 22, window, 4);

        if (length - position < 22)
            return std::nullopt;

        std::memcpy (window, at (position), 22);

        for (int i = 0; i < 22; ++i)
        {
            if (word (window + i) != 0x06054b50)
                continue;

            if (length - (position + i) < 22)
                return std::nullopt;

            // The framework may step back 4 bytes for writers that point just past the first
            // header; that changes nothing here.
            return (juce::int64) word (at (position + i) + 16);
        }
    }

    return std::nullopt;
}

bool isWellFormedText (const juce::MemoryBlock& bytes)
{
    return isWellFormedUtf8 (bytes.getData(), bytes.getSize());
}

// The state text as a saved state blob, so that it is read by the same checked reader.
juce::MemoryBlock blobOfText (const juce::MemoryBlock& text)
{
    juce::MemoryBlock blob;

    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt ((int) binaryXmlMagic);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
    }

    return blob;
}

// The name of the XML document's root element.
juce::String rootElementName (const juce::MemoryBlock& text)
{
    const auto document = juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize());

    for (auto start = document.indexOfChar ('<'); start >= 0; start = document.indexOfChar (start + 1, '<'))
    {
        const auto next = document[start + 1];

        if (next == '?' || next == '!')
            continue;

        auto end = start + 1;

        while (end < document.length() && ! juce::CharacterFunctions::isWhitespace (document[end])
               && document[end] != '>' && document[end] != '/')
            ++end;

        return document.substring (start + 1, end);
    }

    return {};
}

// The staging folder of one load, removed with everything in it however the load ends.
struct StagingFolder
{
    ~StagingFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File folder;
};

bool hasSizeAndDigest (const juce::File& file, juce::int64 size, const juce::String& sha256)
{
    if (! file.existsAsFile() || file.getSize() != size)
        return false;

    const auto digest = digestFile (file, false);
    return digest.has_value() && digest->size == size && digest->sha256 == sha256;
}

// Reads a whole text entry of at most `limit` bytes; none when it is missing, too large,
// unreadable or of another length than its header says.
std::optional<juce::MemoryBlock> readEntry (juce::ZipFile& zip, const std::map<juce::String, int>& names,
                                            const char* name, juce::int64 limit)
{
    const auto found = names.find (name);

    if (found == names.end())
        return std::nullopt;

    const auto* entry = zip.getEntry (found->second);

    if (entry == nullptr || entry->uncompressedSize > limit)
        return std::nullopt;

    const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (found->second));

    if (stream == nullptr)
        return std::nullopt;

    juce::MemoryBlock bytes;
    const auto read = stream->readIntoMemoryBlock (bytes, (ssize_t) (limit + 1));

    if ((juce::int64) read != entry->uncompressedSize)
        return std::nullopt;

    return bytes;
}

// A new file written through its descriptor, without the flush to the disk that the framework's
// output stream makes: a medium placed before a crash is checked by size and digest when it is
// next used, and a session of thousands of media would otherwise wait for each one.
class StagedFile
{
public:
    explicit StagedFile (const juce::File& file)
        : descriptor (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
    }

    ~StagedFile() { close(); }

    bool openedOk() const noexcept { return descriptor >= 0; }

    bool write (const void* data, size_t size)
    {
        for (const auto* bytes = static_cast<const char*> (data); size > 0;)
        {
            const auto done = ::write (descriptor, bytes, size);

            if (done < 0 && errno == EINTR)
                continue;

            if (done <= 0)
                return false;

            bytes += done;
            size -= (size_t) done;
        }

        return true;
    }

    bool close()
    {
        return descriptor < 0 || ::close (std::exchange (descriptor, -1)) == 0;
    }

private:
    int descriptor = -1;
};

// Copies exactly `size` bytes of an entry into `target`, digesting them on the way.
juce::Result extractEntry (juce::ZipFile& zip, int index, const juce::File& target, juce::int64 size,
                           const juce::String& sha256, const StandaloneSessionFile::KeepGoing& keepGoing)
{
    const std::unique_ptr<juce::InputStream> input (zip.createStreamForEntry (index));
    StagedFile output (target);

    if (input == nullptr || ! output.openedOk())
        return fail (text::cannotRead);

    Sha256 digest;
    juce::HeapBlock<char> piece (extractPieceBytes);

    for (juce::int64 copied = 0; copied < size;)
    {
        if (! keepGoing())
            return fail (text::copyStopped);

        const auto wanted = (int) juce::jmin ((juce::int64) extractPieceBytes, size - copied);
        const auto read = input->read (piece.get(), wanted);

        if (read <= 0 || ! output.write (piece.get(), (size_t) read))
            return fail (text::shortCopy);

        digest.update (piece.get(), (size_t) read);
        copied += read;
    }

    if (! output.close())
        return fail (text::copyStopped);

    if (digest.finish().value_or (juce::String()) != sha256)
        return fail (text::damaged);

    return juce::Result::ok();
}

} // namespace

//==============================================================================
juce::MemoryBlock StandaloneSessionFile::encode (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;

    if (! tree.isValid())
        return blob;

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return blob;

    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt ((int) binaryXmlMagic);
        out.writeInt (0);
        xml->writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // As the framework's own writer: the text's length, without the closing zero.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (blob.getSize() - 9));
    return blob;
}

juce::ValueTree StandaloneSessionFile::decode (const juce::MemoryBlock& block)
{
    if ((juce::int64) block.getSize() > maxStateBlobBytes)
        return {};

    auto tree = processorState::decode (block.getData(), (int) block.getSize());
    return tree.has_value() ? *tree : juce::ValueTree();
}

std::optional<juce::MemoryBlock> StandaloneSessionFile::decodeStateText (const juce::String& stateText)
{
    const auto dot = stateText.indexOfChar ('.');

    if (dot < 1 || dot > 10)
        return std::nullopt;

    const auto count = stateText.substring (0, dot);

    if (! count.containsOnly ("0123456789"))
        return std::nullopt;

    const auto bytes = count.getLargeIntValue();
    const auto carried = (juce::int64) (stateText.length() - dot - 1) * 6 / 8;

    if (bytes < 1 || bytes > maxStateBlobBytes || bytes > carried)
        return std::nullopt;

    juce::MemoryBlock blob;

    if (! blob.fromBase64Encoding (stateText) || (juce::int64) blob.getSize() != bytes)
        return std::nullopt;

    return blob;
}

bool StandaloneSessionFile::validMediaName (const juce::String& name)
{
    if (! name.startsWith (mediaPrefix) || name.containsChar ('\\'))
        return false;

    const auto rest = name.substring (juce::String (mediaPrefix).length());
    const auto dot = rest.indexOfChar ('.');

    if (dot != 64 || ! rest.substring (0, 64).containsOnly ("0123456789abcdef"))
        return false;

    const auto extension = rest.substring (65);
    return extension.length() >= 1 && extension.length() <= 8 && extension.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789");
}

//==============================================================================
juce::Result StandaloneSessionFile::save (const juce::File& target, const juce::MemoryBlock& stateBlob, const KeepGoing& keepGoing)
{
    auto tree = decode (stateBlob);

    if (! tree.isValid())
        return fail (text::cannotPrepare);

    std::map<juce::String, Asset> byName;
    std::map<juce::String, Asset> byPath;
    juce::int64 total = 0;
    std::optional<juce::AudioFormatManager> formats;

    const PathCallback collect = [&] (juce::String& path, bool required) -> juce::Result
    {
        if (! keepGoing())
            return fail (text::saveCancelled);

        if (path.isEmpty())
            return juce::Result::ok();

        if (path.startsWith (referencePrefix))
            return byName.count (path.fromFirstOccurrenceOf (referencePrefix, false, false)) != 0 ? juce::Result::ok()
                                                                                                 : fail (text::referenceMissing);

        if (! path.startsWithChar ('/') && ! path.startsWithChar ('~'))
            return fail (text::pathInvalid);

        if (const auto known = byPath.find (path); known != byPath.end())
        {
            path = referencePrefix + known->second.name;
            return juce::Result::ok();
        }

        const juce::File file (path);

        if (! file.existsAsFile())
        {
            if (required)
                return juce::Result::fail ("Session audio is missing: " + file.getFileName() + ". Restore the audio before saving.");

            path.clear();
            return juce::Result::ok();
        }

        // The size first: a file that cannot be saved is not read at all.
        if (const auto size = file.getSize(); size < 1 || size > maxMediaFileBytes)
            return fail (text::fileSize);

        const auto digest = digestFile (file, true);

        if (! digest.has_value())
            return juce::Result::fail ("Session audio could not be read: " + file.getFileName() + ". Check the file and save again.");

        if (digest->size < 1 || digest->size > maxMediaFileBytes)
            return fail (text::fileSize);

        // A load opens every required file by the session's rule: a save never writes a
        // session that its own load would refuse.
        if (required)
        {
            if (! formats.has_value())
                formats.emplace().registerBasicFormats();

            if (sessionAudio::check (*formats, file).failed())
                return juce::Result::fail ("Session audio cannot be opened again: " + file.getFileName()
                                           + ". Remove it from the session before saving.");
        }

        Asset asset { file, mediaPrefix + digest->sha256 + "." + mediaExtension (file), digest->sha256, digest->crc32, digest->size };

        if (byName.count (asset.name) == 0)
        {
            // What a load refuses is never saved: the user would quit believing it was.
            if ((int) byName.size() >= maxMediaFiles)
                return fail (text::tooManyAudioFiles);

            total += asset.size;
            byName.emplace (asset.name, asset);

            if (total > maxMediaTotalBytes)
                return fail (text::tooMuchAudio);
        }

        byPath.emplace (path, asset);
        path = referencePrefix + asset.name;
        return juce::Result::ok();
    };

    if (auto walked = rewriteState (tree, collect, 0, false); walked.failed())
        return walked;

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return fail (text::cannotPrepare);

    const auto stateText = xml->toString();
    const juce::MemoryBlock stateBytes (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8());

    if ((juce::int64) stateBytes.getSize() > maxStateTextBytes)
        return fail (text::tooManySettings);

    juce::Array<juce::var> media;

    for (const auto& [name, asset] : byName)
    {
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("name", name);
        entry->setProperty ("sha256", asset.sha256);
        entry->setProperty ("size", asset.size);
        media.add (juce::var (entry.release()));
    }

    auto manifest = std::make_unique<juce::DynamicObject>();
    manifest->setProperty ("format", "teqo-session");
    manifest->setProperty ("version", 1);
    manifest->setProperty ("stateSha256", sha256Hex (stateBytes.getData(), stateBytes.getSize()));
    manifest->setProperty ("media", media);
    const auto manifestText = sessionJson::write (juce::var (manifest.release()));
    const juce::MemoryBlock manifestBytes (manifestText.toRawUTF8(), manifestText.getNumBytesAsUTF8());

    if ((juce::int64) manifestBytes.getSize() > maxManifestBytes)
        return fail (text::tooManyAudioFiles);

    if (total + (juce::int64) stateBytes.getSize() + (juce::int64) manifestBytes.getSize() > maxUncompressedBytes)
        return fail (text::tooLarge);

    SessionFileWriter writer (target);

    if (writer.status().failed())
        return writer.status();

    SessionZipWriter zip ([&writer] (const void* data, size_t size) { return writer.write (data, size); });
    juce::HeapBlock<char> piece (mediaCopyPieceBytes);

    for (const auto& [name, asset] : byName)
    {
        juce::FileInputStream input (asset.file);

        if (! input.openedOk())
            return fail (SessionFileWriter::cannotWrite);

        if (! zip.beginStoredEntry (name, asset.crc, asset.size, asset.file.getLastModificationTime()))
            return writer.status().failed() ? writer.status() : fail (SessionFileWriter::cannotWrite);

        // Exactly the bytes that were hashed: the count and the CRC-32 must come out the same.
        juce::uint32 crc = 0;

        for (juce::int64 copied = 0; copied < asset.size;)
        {
            const auto read = input.read (piece.get(), (int) juce::jmin ((juce::int64) mediaCopyPieceBytes, asset.size - copied));

            if (read < 0 || input.getStatus().failed())
                return fail (SessionFileWriter::cannotWrite);

            if (read == 0)
                return fail (text::audioChanged);

            if (! zip.writeEntryData (piece.get(), (size_t) read))
                return writer.status().failed() ? writer.status() : fail (SessionFileWriter::cannotWrite);

            crc = crc32Of (crc, piece.get(), (size_t) read);
            copied += read;
        }

        if (crc != asset.crc)
            return fail (text::audioChanged);

        if (! zip.endStoredEntry())
            return fail (SessionFileWriter::cannotWrite);
    }

    const auto now = juce::Time::getCurrentTime();

    if (! zip.addDeflatedEntry (stateEntry, stateBytes.getData(), stateBytes.getSize(), textCompression, now)
        || ! zip.addDeflatedEntry (manifestEntry, manifestBytes.getData(), manifestBytes.getSize(), textCompression, now)
        || ! zip.finish() || ! writer.flush())
        return writer.status().failed() ? writer.status() : fail (SessionFileWriter::cannotWrite);

    if (writer.size() > maxSessionFileBytes)
        return fail (text::tooLarge);

    for (const auto& [name, asset] : byName)
    {
        if (! keepGoing())
            return fail (text::audioChanged);

        const auto current = asset.file.existsAsFile() ? asset.file.getSize() : 0;

        if (current != asset.size)
            return fail (text::audioChanged);

        const auto digest = digestFile (asset.file, false);

        if (! digest.has_value() || digest->sha256 != asset.sha256)
            return fail (text::audioChanged);
    }

    if (! keepGoing())
        return fail (text::saveCancelled);

    return writer.commit();
}

//==============================================================================
juce::Result StandaloneSessionFile::load (const juce::File& file, const juce::File& mediaFolder, const juce::Identifier& stateType,
                                          Loaded& loaded, const KeepGoing& keepGoing)
{
    loaded.state.reset();

    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxSessionFileBytes)
        return fail (text::chooseFile);

    // The reader takes the whole central directory into memory: only a directory the size the
    // entry limit allows.
    const auto directory = centralDirectoryStart (file);

    if (! directory.has_value())
        return fail (text::incomplete);

    if (*directory < 0 || file.getSize() - *directory > maxCentralDirectoryBytes)
        return fail (text::archiveInvalid);

    // One stream for the archive, shared by the entries' streams, rather than one per entry.
    juce::ZipFile zip (new juce::FileInputStream (file), true);

    if (zip.getNumEntries() > maxEntries)
        return fail (text::tooManyFiles);

    std::map<juce::String, int> names;
    juce::int64 total = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        // The framework keeps a name's bytes as they are, and its text walkers run past the end
        // of a broken UTF-8 sequence: nothing may look at a name before its bytes are checked.
        if (entry == nullptr || ! isWellFormedUtf8 (entry->filename.toRawUTF8(), std::strlen (entry->filename.toRawUTF8())))
            return fail (text::archiveInvalid);

        if (entry->uncompressedSize < 0 || entry->isSymbolicLink || names.count (entry->filename) != 0
            || (entry->filename != manifestEntry && entry->filename != stateEntry && ! validMediaName (entry->filename)))
            return fail (text::archiveInvalid);

        total += entry->uncompressedSize;

        if (total > maxUncompressedBytes)
            return fail (text::expands);

        names.emplace (entry->filename, i);
    }

    const auto manifestBytes = readEntry (zip, names, manifestEntry, maxManifestBytes);
    const auto stateBytes = manifestBytes.has_value() ? readEntry (zip, names, stateEntry, maxStateTextBytes) : std::nullopt;

    if (! manifestBytes.has_value() || ! stateBytes.has_value())
        return fail (text::incomplete);

    juce::var manifest;

    if (! isWellFormedText (*manifestBytes)
        || sessionJson::parse (manifestBytes->toString(), manifest) != sessionJson::Read::ok || ! manifest.isObject()
        || manifest["format"].toString() != "teqo-session" || (int) manifest.getProperty ("version", 0) != 1
        || manifest["stateSha256"].toString() != sha256Hex (stateBytes->getData(), stateBytes->getSize()))
        return fail (text::versionInvalid);

    // The checked reader of saved states: no document type or entities, bounded nesting.
    auto tree = decode (blobOfText (*stateBytes));

    if (! tree.isValid() || rootElementName (*stateBytes) != stateType.toString() || tree.getType() != stateType)
        return fail (text::notSession);

    const auto* list = manifest["media"].getArray();

    if (list == nullptr || list->size() != zip.getNumEntries() - 2)
        return fail (text::indexIncomplete);

    StagingFolder staging;

    if (mediaFolder == juce::File() || ! mediaFolder.createDirectory())
        return fail (text::cannotStage);

    staging.folder = mediaFolder.getChildFile ("loading-" + juce::Uuid().toString());

    if (! staging.folder.createDirectory())
        return fail (text::cannotStage);

    std::map<juce::String, juce::File> placed;

    for (const auto& element : *list)
    {
        if (! keepGoing())
            return fail (text::openCancelled);

        const auto name = element["name"].toString();
        const auto sha256 = element["sha256"].toString();
        const auto size = element.hasProperty ("size") ? (juce::int64) element["size"] : (juce::int64) -1;
        const auto found = names.find (name);

        if (! validMediaName (name) || name.substring (6, 70) != sha256 || found == names.end() || placed.count (name) != 0
            || size < 1 || size > maxMediaFileBytes || zip.getEntry (found->second)->uncompressedSize != size)
            return fail (text::entryInvalid);

        const auto fileName = name.fromFirstOccurrenceOf (mediaPrefix, false, false);
        const auto local = mediaFolder.getChildFile (fileName);

        if (! hasSizeAndDigest (local, size, sha256))
        {
            const auto staged = staging.folder.getChildFile (fileName);

            if (auto extracted = extractEntry (zip, found->second, staged, size, sha256, keepGoing); extracted.failed())
                return extracted;

            // Only a whole, checked file ever takes the local name; another open may have put
            // the same one there meanwhile.
            if (std::rename (staged.getFullPathName().toRawUTF8(), local.getFullPathName().toRawUTF8()) != 0
                && ! hasSizeAndDigest (local, size, sha256))
                return fail (text::cannotKeep);
        }

        placed.emplace (name, local);
    }

    std::set<juce::String> localPaths;

    for (const auto& entry : placed)
        localPaths.insert (entry.second.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::set<juce::String> verified;

    const PathCallback localise = [&] (juce::String& path, bool required) -> juce::Result
    {
        if (path.isEmpty())
            return juce::Result::ok();

        if (path.startsWith (referencePrefix))
        {
            const auto known = placed.find (path.fromFirstOccurrenceOf (referencePrefix, false, false));

            if (known == placed.end())
                return fail (text::external);

            path = known->second.getFullPathName();
        }
        else if (localPaths.count (path) == 0)
        {
            return fail (text::external);
        }

        if (required && verified.count (path) == 0)
        {
            if (sessionAudio::check (formats, juce::File (path)).failed())
                return fail (text::undecodable);

            verified.insert (path);
        }

        return juce::Result::ok();
    };

    if (auto walked = rewriteState (tree, localise, 0, true); walked.failed())
        return walked;

    if (! keepGoing())
        return fail (text::openCancelled);

    loaded.state = encode (tree);
    return juce::Result::ok();
}
} // namespace teqo
