#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// How the recorded source is pitch-corrected before processing: a strength, a key and a scale.
// Always held normalised: amount 0..1 (0 is off), key 0..11 semitones above C, scale "maj",
// "min" or "chromatic".
struct SourceTuningSettings
{
    float amount = 0.0f;
    int key = 0;
    juce::String scale { "chromatic" };

    // Settings from raw values, normalised. Any thread.
    static SourceTuningSettings normalised (double amount, juce::int64 key, const juce::String& scale);

    // Equal when they tune alike: off equals off, and the key does not matter for "chromatic".
    // Any thread.
    bool operator== (const SourceTuningSettings& other) const;

    // The exact negation of ==. Any thread.
    bool operator!= (const SourceTuningSettings& other) const;

    // Writes "sourceTuning", "sourceTuningKey" and "sourceTuningScale" into the target, replacing
    // existing keys. Any thread; the caller owns the target.
    void publishResult (juce::DynamicObject& target) const;

    // Reads the three result keys (missing keys read as tuning off), normalised. Any thread.
    static SourceTuningSettings fromResult (const juce::var& result);

    // The key text harmonies should use, such as "C#maj" or "Amin"; empty when the tuning imposes
    // no key (off or chromatic). Any thread.
    juce::String harmonyScale() const;

    // A harmony voice label "Name - (Cmaj +3)" with its key rewritten to the tuning key; any other
    // label, or a tuning without a key, leaves it unchanged. Any thread.
    juce::String harmonyVoice (const juce::String& label) const;

    // A deep copy of the settings object with every harmony key (voice labels, harmony stack,
    // keyed choir, "harmony_key", harmony operations) rewritten to the tuning key; the input
    // unchanged when the tuning has no key or the input is not an object. Any thread.
    juce::var applyHarmonyKey (const juce::var& settings) const;
};

// The processor's six tuning members: global settings, and the clip's own settings which apply
// only while the clip amount is not negative.
struct SourceTuningMembers
{
    float standaloneGlobalTuning = 0.0f;
    int standaloneGlobalTuningKey = 0;
    juce::String standaloneGlobalTuningScale { "chromatic" };
    float standaloneClipTuning = -1.0f;
    int standaloneClipTuningKey = 0;
    juce::String standaloneClipTuningScale { "chromatic" };

    // The global settings, normalised. Any thread that owns the members.
    SourceTuningSettings global() const;

    // The settings in effect for the clip: the clip's own, or the global ones while the clip
    // follows them. Any thread that owns the members.
    SourceTuningSettings current() const;
};

// The processor roles that decide whether source tuning applies at all.
struct SourceTuningRole
{
    bool standaloneBuild = false;
    bool worker = false;
    bool clipWorker = false;
    bool boundToAra = false;
    bool standaloneClipWorker = false;

    // True on the standalone program's main processor and on a standalone clip worker. Any thread.
    bool appliesSourceTuning() const;
};

// The settings in effect for a processor of the given role: tuning off wherever it does not
// apply. Any thread that owns the members.
SourceTuningSettings effectiveSourceTuning (const SourceTuningRole& role, const SourceTuningMembers& members);

// True when the text starts, as C's atoi reads it (leading white space, optional sign, digits),
// with a non-zero integer. Any thread.
bool leadingIntegerIsNonZero (const juce::String& text);
} // namespace teqo
