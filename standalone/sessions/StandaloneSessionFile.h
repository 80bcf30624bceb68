#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

namespace teqo
{
// A standalone session as one ".teqosession" file: a ZIP archive of the processor's state
// ("state.xml"), its manifest ("manifest.json") and every audio file the state names, stored
// once under the SHA-256 of its bytes ("media/<64 hex digits>.<extension>"). A save turns each
// media path of the state into a media reference ("teqo-media:" and the entry name); a load
// checks the archive against its manifest and digests, places the media in a local folder and
// turns the references back into paths there.
//
// Stateless. save and load block while they hash and copy (a session worker thread runs them)
// and give up at their checkpoints once keepGoing returns false. Everything else is pure. Any
// thread but the audio thread.
class StandaloneSessionFile
{
public:
    // What a successful load gives: the state blob with local paths.
    struct Loaded
    {
        juce::MemoryBlock state;
    };

    using KeepGoing = std::function<bool()>;

    // Looks at one media path of a state (the path text, which it may replace, and whether the
    // file is required) and says whether the walk may go on.
    using PathCallback = std::function<juce::Result (juce::String& path, bool required)>;

    // Writes the state and its media into `target`, replacing it only once everything was
    // written and every medium re-checked; on failure the target is as it was.
    static juce::Result save (const juce::File& target, const juce::MemoryBlock& stateBlob, const KeepGoing& keepGoing);

    // Reads a session file, placing its media in `mediaFolder` (made when missing); on success
    // `loaded` holds the state with local paths, otherwise it is empty. Media already placed stay.
    static juce::Result load (const juce::File& file, const juce::File& mediaFolder, const juce::Identifier& stateType,
                              Loaded& loaded, const KeepGoing& keepGoing);

    // The framework's binary XML form of a state tree and back. An invalid tree encodes to an
    // empty block; a block that is too large, or holds no safe state of the saved type, decodes
    // to an invalid tree.
    static juce::MemoryBlock encode (const juce::ValueTree& tree);
    static juce::ValueTree decode (const juce::MemoryBlock& block);

    // A take's nested state from its "state" text (the byte count, ".", then the bytes in 6-bit
    // groups), or none: the count must be a plain decimal from 1 to maxStateBlobBytes that the
    // text can carry, so nothing is allocated for a count the text does not hold.
    static std::optional<juce::MemoryBlock> decodeStateText (const juce::String& text);

    // "media/", 64 lower-case hexadecimal digits, ".", and 1 to 8 of a-z and 0-9; no backslash.
    static bool validMediaName (const juce::String& name);

    // The walk over one state tree (and the takes nested in it) that hands every media path to
    // the callback and enforces the rules of nested takes; changes the tree in place. `depth` is
    // 0 for the outer tree; `loading` only controls the session-media marker.
    static juce::Result rewriteState (juce::ValueTree tree, const PathCallback& callback, int depth, bool loading);

    // The same over one JSON value; `allowPath` makes "path" a media key.
    static juce::Result rewriteJson (juce::var& value, const PathCallback& callback, int depth, bool allowPath);

    // True for the six keys that name media files.
    static bool mediaField (const juce::String& name);

    // Limits, all inclusive.
    static constexpr juce::int64 maxStateBlobBytes = 134'217'728;
    static constexpr juce::int64 maxStateTextBytes = 134'217'728;
    static constexpr juce::int64 maxManifestBytes = 2'097'152;
    static constexpr juce::int64 maxMediaFileBytes = 536'870'912;
    static constexpr juce::int64 maxMediaTotalBytes = 2'147'483'648;
    static constexpr juce::int64 maxSessionFileBytes = 2'281'701'376;
    static constexpr juce::int64 maxUncompressedBytes = 2'281'701'376;
    static constexpr int maxMediaFiles = 4'096;
    static constexpr int maxEntries = maxMediaFiles + 2;
    // The central directory and the end record after it: every entry's header with room for a
    // writer's extra fields, and the longest end-record comment.
    static constexpr juce::int64 maxCentralDirectoryBytes = (juce::int64) maxEntries * 1'024 + 65'557;
    static constexpr int maxTakes = 1'024;
    static constexpr int maxTakeStateCharacters = 16'777'216;
    static constexpr int maxStateDepth = 2;
    static constexpr int maxJsonDepth = 32;

    static constexpr const char* mediaPrefix = "media/";
    static constexpr const char* referencePrefix = "teqo-media:";
    static constexpr const char* stateEntry = "state.xml";
    static constexpr const char* manifestEntry = "manifest.json";
    static constexpr const char* marker = "standaloneSessionMedia";
};
} // namespace teqo
