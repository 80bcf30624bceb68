#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The pure half of loading a processor's saved state: the container check, the safe XML read,
// the parameter migration and every property read with its default and clamp. The processor
// applies the result (PluginProcessorState.cpp). Nothing here touches a processor or the disk.
namespace teqo::processorState
{
// The root type of every saved state.
inline constexpr const char* rootType = "TeqoParameters";

// Nesting deeper than this is refused before the XML is parsed: a saved state is three levels
// deep, and the framework's parser recurses once per level.
inline constexpr int maxXmlDepth = 32;

// The longest saved portrait text that is restored.
inline constexpr int maxPortraitCharacters = 132000;

// The blob's XML tree, typed "TeqoParameters", or none: a container of the wrong size or magic,
// text that is not XML, XML with a document type declaration or nested too deeply, or a root
// other than "TeqoParameters" in any letter case. Pure.
std::optional<juce::ValueTree> decode (const void* data, int sizeInBytes);

// The legacy "mute" entry folded into "blend": a missing "blend" entry is seeded from
// "standaloneClipBlend", a mute of at least 0.5 silences it, "mute" is removed and the blend is
// clamped to 0..1 (not finite: 1). Pure, on the given tree.
void migrateParameters (juce::ValueTree& tree);

// True for the notice "File is too long. Choose audio of <number> seconds or less.", which
// is never kept. Pure.
bool isTooLongNotice (const juce::String& notice);

// Which optional parts a load takes.
struct LoadKind
{
    bool standaloneMain = false;
    bool takeTransfer = false;
};

// The blob of a state tree, in the framework's binary form of its XML that the processor saves
// and every reader above accepts. Pure.
juce::MemoryBlock encode (const juce::ValueTree& tree);

// A parsed JSON property; text that does not parse gives void. Pure.
juce::var jsonProperty (const juce::ValueTree& tree, const juce::Identifier& name, const char* fallbackText);

// Every property that a load restores, read with its default and rule.
struct LoadedState
{
    juce::var araTimelineView;
    float blend = 1.0f;
    juce::String processingNotice;
    juce::String voice;
    bool importedAudio = false;
    std::optional<float> playbackVolume; // none: a stored value that is not finite
    juce::var vocalLane;
    std::optional<float> sessionTempo;
    juce::var backingTrack;
    float globalTuning = 0.0f;
    int globalTuningKey = 0;
    juce::String globalTuningScale;
    float clipTuning = -1.0f;
    int clipTuningKey = 0;
    juce::String clipTuningScale;
    double clipSourceStart = 0.0;
    double clipViewDuration = -1.0;
    double resultSourceStart = 0.0;
    bool libraryPreviewThroughDaw = false;
    bool recordOverExistingClips = false;
    int cps = 0;
    juce::var workspace;
    juce::var resultPortrait; // void when absent or too long
    juce::String cloneReferences;

    // Transport positions, when their child holds a tempo; converted with convertPositions.
    std::optional<juce::AudioPlayHead::PositionInfo> startPosition;
    std::optional<juce::AudioPlayHead::PositionInfo> endPosition;
    std::optional<double> positionRate; // "clipPositionSampleRate" when saved

    // The standalone timeline, in seconds (clamped to 0..1e7).
    double timelinePosition = 0.0;
    double timelineCue = 0.0;
    bool timelineCueFollows = true;
    bool timelineCuePending = false;

    // The saved cloud job; settings without the account secrets.
    juce::String jobId, jobKey, jobFingerprint, jobAccount;
    bool jobTransportFlac = false;
    juce::var jobSettings;
    std::optional<juce::String> jobClipId;
    juce::int64 jobStartedAt = 0;
    bool jobCancelPending = false;

    // The clip's audio files and the processed-file recovery record.
    juce::String recordingPath;
    juce::String processedPath;
    juce::var recovery;
    juce::var sessionMedia;
};

// Reads the loaded tree (after migrateParameters). Pure.
LoadedState read (const juce::ValueTree& tree, LoadKind kind);

// For a state saved without its position rate: a position with a sample time and no seconds, or
// zero seconds beside a sample time that is not zero, loses its seconds (they are unknown).
// True when it changed. Pure.
bool forgetUnreliableSeconds (juce::AudioPlayHead::PositionInfo& position);

// A saved job's settings normalised as a result's settings are, without the account secrets;
// void when the value is not an object. Pure.
juce::var normaliseJobSettings (const juce::var& settings);

// Brings a position saved at savedRate to currentRate: known seconds are kept, else derived from
// the sample time; the sample time is then the seconds at currentRate, rounded. Leaves the
// position alone when either rate is not positive and finite. Pure.
void convertPosition (juce::AudioPlayHead::PositionInfo& position, double savedRate, double currentRate);
} // namespace teqo::processorState
