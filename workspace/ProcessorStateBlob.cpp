#include "workspace/ProcessorStateBlob.h"

#include "workspace/PluginWorkspaceState.h"
#include "workspace/TransportPositionTree.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <limits>

namespace teqo::processorState
{
namespace
{
constexpr juce::uint32 magic = 0x21324356;
constexpr double maxTimelineSeconds = 1.0e7;

double number (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    return tree.hasProperty (name) ? (double) tree[name] : fallback;
}

// An integer property; text that is no number, or a number beyond int, gives the fallback.
int integer (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    const auto value = number (tree, name, fallback);

    if (! std::isfinite (value) || value < (double) std::numeric_limits<int>::min() || value > (double) std::numeric_limits<int>::max())
        return fallback;

    return (int) value;
}

bool flag (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return (bool) tree.getProperty (name, false);
}

juce::String text (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree[name].toString();
}

int tuningKey (const juce::ValueTree& tree, const juce::Identifier& name)
{
    const auto key = integer (tree, name, 0);
    return key >= 0 && key <= 11 ? key : 0;
}

juce::String tuningScale (const juce::ValueTree& tree, const juce::Identifier& name)
{
    const auto scale = text (tree, name);
    return scale == "maj" || scale == "min" ? scale : juce::String ("chromatic");
}

double timelineSeconds (double seconds)
{
    return std::isfinite (seconds) ? juce::jlimit (0.0, maxTimelineSeconds, seconds) : 0.0;
}

std::optional<juce::AudioPlayHead::PositionInfo> position (const juce::ValueTree& tree, const char* type)
{
    const auto child = tree.getChildWithName (type);

    if (! child.isValid() || ! child.hasProperty ("bpm"))
        return std::nullopt;

    return deserializeValueTreeToPositionInfo (child);
}

} // namespace

std::optional<juce::ValueTree> decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return std::nullopt;

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (storedLength <= 0)
        return std::nullopt;

    const auto textLength = juce::jmin (sizeInBytes - 8, storedLength);

    // The framework's text walks trust the encoding: broken UTF-8 would lead them past the end.
    if (! isWellFormedUtf8 (bytes + 8, (std::size_t) textLength))
        return std::nullopt;

    const auto xmlText = juce::String::fromUTF8 (bytes + 8, textLength);

    const auto xml = parseXml (xmlText, maxXmlDepth);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootType))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return std::nullopt;

    if (tree.getType().toString() != rootType)
    {
        juce::ValueTree typed (rootType);
        typed.copyPropertiesAndChildrenFrom (tree, nullptr);
        return typed;
    }

    return tree;
}

void migrateParameters (juce::ValueTree& tree)
{
    auto mute = tree.getChildWithProperty ("id", "mute");
    auto blend = tree.getChildWithProperty ("id", "blend");
    const auto muteValue = mute.isValid() ? (float) number (mute, "value", 0.0) : 0.0f;

    if (! blend.isValid())
    {
        blend = juce::ValueTree ("PARAM");
        blend.setProperty ("id", "blend", nullptr);
        blend.setProperty ("value", (float) number (tree, "standaloneClipBlend", 1.0), nullptr);
        tree.appendChild (blend, nullptr);
    }

    if (muteValue >= 0.5f)
        blend.setProperty ("value", 0.0, nullptr);

    if (mute.isValid())
        tree.removeChild (mute, nullptr);

    const auto value = (float) number (blend, "value", 1.0);
    blend.setProperty ("value", std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 1.0f, nullptr);
}

bool isTooLongNotice (const juce::String& notice)
{
    constexpr auto start = "File is too long. Choose audio of ";
    constexpr auto end = " seconds or less.";

    if (! notice.startsWith (start) || ! notice.endsWith (end) || notice.length() <= (int) strlen (start) + (int) strlen (end))
        return false;

    const auto middle = notice.substring ((int) strlen (start), notice.length() - (int) strlen (end));
    return middle.containsOnly ("0123456789.") && middle.containsAnyOf ("0123456789");
}

juce::MemoryBlock encode (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return blob;

    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        xml->writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // The length of the text, its terminating zero left out, little-endian as the magic.
    const auto length = (juce::uint32) blob.getSize() - 9;
    auto* bytes = static_cast<juce::uint8*> (blob.getData());

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));

    return blob;
}

juce::var jsonProperty (const juce::ValueTree& tree, const juce::Identifier& name, const char* fallbackText)
{
    juce::var parsed;

    if (parseJson (tree.getProperty (name, fallbackText).toString(), parsed).failed())
        return {};

    return parsed;
}

LoadedState read (const juce::ValueTree& tree, LoadKind kind)
{
    LoadedState state;

    state.araTimelineView = jsonProperty (tree, "araTimelineView", "");
    state.blend = (float) number (tree.getChildWithProperty ("id", "blend"), "value", 1.0);

    const auto notice = text (tree, "processingNotice");
    state.processingNotice = isTooLongNotice (notice) ? juce::String() : notice;
    state.voice = text (tree, "voice");
    state.importedAudio = flag (tree, "workspaceImportedAudio");

    const auto volume = (float) number (tree, "standalonePlaybackVolume", 0.25);

    if (std::isfinite (volume))
        state.playbackVolume = juce::jlimit (0.0f, 1.0f, volume);

    state.vocalLane = jsonProperty (tree, "standaloneVocalLane", "{}");

    if (kind.standaloneMain && ! kind.takeTransfer)
    {
        const auto tempo = (float) number (tree, "standaloneSessionTempo", std::numeric_limits<double>::quiet_NaN());

        if (std::isfinite (tempo) && tempo >= 40.0f && tempo <= 240.0f)
            state.sessionTempo = tempo;
    }

    state.backingTrack = jsonProperty (tree, "standaloneBackingTrack", "null");

    const auto globalTuning = (float) number (tree, "standaloneGlobalTuning", kind.standaloneMain ? 0.5 : 0.0);
    state.globalTuning = ! std::isfinite (globalTuning) || globalTuning < 0.0f ? 0.0f : juce::jmin (1.0f, globalTuning);
    state.globalTuningKey = tuningKey (tree, "standaloneGlobalTuningKey");
    state.globalTuningScale = tuningScale (tree, "standaloneGlobalTuningScale");

    const auto clipTuning = (float) number (tree, "standaloneClipTuning", -1.0);
    state.clipTuning = ! std::isfinite (clipTuning) || clipTuning < 0.0f ? -1.0f : juce::jmin (1.0f, clipTuning);
    state.clipTuningKey = tuningKey (tree, "standaloneClipTuningKey");
    state.clipTuningScale = tuningScale (tree, "standaloneClipTuningScale");
    state.clipSourceStart = number (tree, "standaloneClipSourceStart", 0.0);
    state.clipViewDuration = number (tree, "standaloneClipViewDuration", -1.0);
    state.resultSourceStart = number (tree, "standaloneResultSourceStart", 0.0);

    state.libraryPreviewThroughDaw = flag (tree, "libraryPreviewThroughDaw");
    state.recordOverExistingClips = flag (tree, "recordOverExistingClips");
    state.cps = integer (tree, "cps", 0);
    state.workspace = jsonProperty (tree, "workspace", "{}");

    if (tree["resultPortrait"].toString().length() <= maxPortraitCharacters)
        state.resultPortrait = jsonProperty (tree, "resultPortrait", "");

    state.cloneReferences = tree.getProperty ("cloneLocalReferences", "[]").toString();

    state.startPosition = position (tree, "startPos");
    state.endPosition = position (tree, "endPos");

    // A stored rate that is not a finite positive number counts as none: the positions are
    // then read as an old state's are.
    if (const auto savedRate = (double) tree["clipPositionSampleRate"];
        tree.hasProperty ("clipPositionSampleRate") && std::isfinite (savedRate) && savedRate > 0.0)
        state.positionRate = savedRate;

    state.timelinePosition = timelineSeconds (number (tree, "standaloneTimelinePosition", 0.0));
    state.timelineCue = timelineSeconds (number (tree, "standaloneTimelineCue", number (tree, "standaloneTimelinePosition", 0.0)));

    const auto follows = tree.getProperty ("standaloneTimelineCueFollows", "1").toString();
    state.timelineCueFollows = follows != "0" && follows != "false";
    const auto pending = tree.getProperty ("standaloneTimelineCuePending", "0").toString();
    state.timelineCuePending = pending == "1" || pending == "true";

    state.jobId = text (tree, "cloudJobId");
    state.jobKey = text (tree, "cloudJobKey");
    state.jobFingerprint = text (tree, "cloudJobFingerprint");
    state.jobTransportFlac = flag (tree, "cloudJobTransportFlac");
    state.jobSettings = normaliseJobSettings (jsonProperty (tree, "cloudJobSettings", "null"));

    if (tree.hasProperty ("cloudJobClipId"))
        state.jobClipId = text (tree, "cloudJobClipId");

    state.jobAccount = text (tree, "cloudJobAccount");
    state.jobStartedAt = (juce::int64) tree.getProperty ("cloudJobStartedAt", 0);
    state.jobCancelPending = flag (tree, "cloudJobCancelPending");

    state.recordingPath = text (tree, "userRecordingFilePath");
    state.processedPath = text (tree, "processedRecordingFilePath");
    state.recovery = jsonProperty (tree, "processedFileRecovery", "null");
    state.sessionMedia = jsonProperty (tree, "standaloneSessionMedia", "");
    return state;
}

bool forgetUnreliableSeconds (juce::AudioPlayHead::PositionInfo& position)
{
    const auto samples = position.getTimeInSamples();
    const auto seconds = position.getTimeInSeconds();

    if (! samples.hasValue() || (seconds.hasValue() && ! (*seconds == 0.0 && *samples != 0)))
        return false;

    position.setTimeInSeconds (juce::nullopt);
    return true;
}

juce::var normaliseJobSettings (const juce::var& settings)
{
    if (! workspaceJson::isObject (settings))
        return {};

    PluginWorkspaceState scratch;
    scratch.setResultSettings (workspaceJson::copyWithoutSecrets (settings));
    return workspaceJson::copyWithoutSecrets (scratch.resultSettings());
}

void convertPosition (juce::AudioPlayHead::PositionInfo& position, double savedRate, double currentRate)
{
    const auto usable = [] (double rate) { return std::isfinite (rate) && rate > 0.0; };

    if (! usable (savedRate) || ! usable (currentRate))
        return;

    double seconds = 0.0;

    if (const auto known = position.getTimeInSeconds(); known.hasValue() && std::isfinite (*known))
        seconds = *known;
    else if (const auto samples = position.getTimeInSamples())
        seconds = (double) *samples / savedRate;
    else
        return;

    // Beyond what a 64-bit sample count holds the position is damage; it stays where it was.
    const auto scaled = std::round (seconds * currentRate);

    if (! (std::abs (scaled) < 9.0e18))
        return;

    position.setTimeInSeconds (seconds);
    position.setTimeInSamples ((juce::int64) scaled);
}
} // namespace teqo::processorState
