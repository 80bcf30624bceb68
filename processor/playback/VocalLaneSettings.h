#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace teqo
{
// The standalone vocal lane's seven settings: volume, reverb, a tempo-synchronised delay
// with its note value, feedback and decay, and the session tempo the delay follows.
struct VocalLaneSettings
{
    float volume = 1.0f;
    float reverb = 0.0f;
    float delay = 0.0f;
    float tempo = 120.0f;
    int noteIndex = 2;
    float feedback = 0.28f;
    float decay = 1.6f;

    static constexpr float minimumTempo = 40.0f;
    static constexpr float maximumTempo = 240.0f;
    static constexpr float maximumFeedback = 0.75f;
    static constexpr float minimumDecay = 0.8f;
    static constexpr float maximumDecay = 8.0f;
    static constexpr int numberOfNotes = 8;

    // Reads the JSON form; a missing value takes its default, an unknown note name "1/4",
    // a non-finite number resets every setting, and the rest is clamped to its range.
    static VocalLaneSettings from (const juce::var& state);

    // The JSON form: "volume", "reverb", "delay", "tempo", "note", "feedback", "decay".
    juce::var state() const;

    // The index of a note name ("1/1" ... "1/8T"), or -1 for a name not in the table.
    static int noteIndexOf (const juce::String& name);

    // The note name of an index, the index clamped to the table.
    static juce::String noteId (int index);

    // The length of a note in beats (4 for "1/1" down to 1/3 for "1/8T"); the index is clamped
    // to the table.
    static double beats (int noteIndex) noexcept;

    // True when every number is finite and the note index is in the table.
    bool isValid() const;

    // Every setting clamped to its range.
    VocalLaneSettings clamped() const;

    bool operator== (const VocalLaneSettings&) const = default;
};

// The current vocal lane settings as the audio thread reads them: one atomic per setting,
// plus a revision that grows whenever the tempo changes. Written on the message thread
// under the processor's mutex; the audio thread may see a mix of old and new settings for
// one block.
class RealtimeVocalLane
{
public:
    // The current settings; any thread.
    VocalLaneSettings load() const noexcept;

    // Stores new settings (each with one atomic exchange); true when the tempo changed,
    // which also advances the tempo revision. Message thread, under the processor's mutex.
    bool store (const VocalLaneSettings& settings) noexcept;

    // Grows by one with every tempo change; any thread.
    std::uint64_t tempoRevision() const noexcept { return revision.load(); }

private:
    std::atomic<float> volume { VocalLaneSettings {}.volume };
    std::atomic<float> reverb { VocalLaneSettings {}.reverb };
    std::atomic<float> delay { VocalLaneSettings {}.delay };
    std::atomic<float> tempo { VocalLaneSettings {}.tempo };
    std::atomic<int> noteIndex { VocalLaneSettings {}.noteIndex };
    std::atomic<float> feedback { VocalLaneSettings {}.feedback };
    std::atomic<float> decay { VocalLaneSettings {}.decay };
    std::atomic<std::uint64_t> revision { 0 };
};
} // namespace teqo
