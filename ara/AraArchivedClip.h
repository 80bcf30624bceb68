#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace teqo
{
// The audio exactly as a clip's job processed it, kept when the clip has since been fitted to
// a changed region. Shared, never copied, between a clip and its forks.
struct AraRetainedRender
{
    juce::AudioBuffer<float> original;
    juce::AudioBuffer<float> processed;
    double rate = 44100.0;
    double start = 0.0; // the clip's source start, seconds, when the render was kept
};

// One clip's work: the processor's saved state together with the clip's original audio and the
// processed result placed on it. A host region's unit of storage, and the carrier the capture
// timeline writes a take's audio with. Held in a shared pointer; whoever runs the materialiser
// or the fork on it holds it alone for the call.
struct AraArchivedClip
{
    juce::AudioBuffer<float> original;  // at rate
    juce::AudioBuffer<float> processed; // at rate; empty without a result
    juce::String clipId;                // the workspace clip id of the saved state
    juce::String processedPath;         // the processed file the saved state names
    juce::String modification;          // persistent id of the host's audio modification
    juce::MemoryBlock savedParams;      // the processor's saved state blob
    double rate = 44100.0;
    double sourceStart = 0.0;           // seconds into the host's audio source
    double regionStart = 0.0;           // seconds of audio-modification time
    double regionDuration = 0.0;        // seconds of playback time
    double sourceRate = 0.0;
    double playbackStart = 0.0;         // seconds of song time
    std::int32_t sequenceOrder = -1;
    std::int64_t sourceSamples = 0;
    std::int32_t sourceChannels = 0;
    std::atomic<float> blend { 1.0f };     // read by the playback renderer while it renders
    std::atomic<bool> snapBlend { false }; // the renderer applies blend at once, then clears it
    bool materialised = false;             // savedParams names files holding exactly this audio
    std::shared_ptr<AraRetainedRender> retained;
};

// The suffixes of a clip's audio files after their common stem.
namespace clipFileSuffix
{
inline constexpr const char* original = "-original.wav";
inline constexpr const char* processed = "-processed.wav";
inline constexpr const char* historyOriginal = "-history-original.wav";
inline constexpr const char* historyProcessed = "-history-processed.wav";
} // namespace clipFileSuffix

// The folder clip audio goes to when the caller names none: "ara-state" in the user's "Teqo"
// application-data folder. Any thread.
juce::File defaultClipAudioFolder();

// Fills `block` (cleared first) with the buffer as a 32-bit float WAV file at `sampleRate`,
// without metadata; a buffer without samples leaves it empty and succeeds. False when no
// writer can be made or the samples cannot be written. Any thread but the audio thread.
bool araEncodeAudio (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::MemoryBlock& block);

// Writes the clip's audio as new files under one fresh random stem in `folder` (the default
// folder for an empty path) and rewrites every path of its saved state to them: the recording
// and processed file, the recovery record and the workspace's local clip and result records,
// with history files when the clip's result was made on a retained render whose earlier files
// are gone. Sets processedPath and materialised. False, leaving the clip unchanged, when its
// state cannot be read or a file cannot be written. Blocks on the disk; takes no lock. Any
// thread but the audio thread; the caller holds the clip alone.
bool araMaterialiseClip (AraArchivedClip& clip, const juce::File& folder);

// Deletes the files araMaterialiseClip wrote in `folder` for the saved state `savedParams` (the
// original, processed and history files of the stem its recording file names). Files outside
// `folder`, such as a session's shared media, are never touched. Any thread but the audio thread.
void araDiscardClipFiles (const juce::MemoryBlock& savedParams, const juce::File& folder);

// Inherits the history of the clip a result was made on: when the workspace has no
// "inheritedHistoryJobs" yet and a local result with this result path names another clip,
// that clip's finished jobs. Changes the workspace object in place. Pure.
void recoverClipHistory (juce::var& workspace, const juce::String& clipId, const juce::String& resultPath);

// Puts the finished jobs of `sourceClip` ahead of the jobs the workspace already inherited,
// without repeats, at most 100. Changes the workspace object in place. Pure.
void inheritClipHistory (juce::var& workspace, const juce::String& sourceClip);
} // namespace teqo
