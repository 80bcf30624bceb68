#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// Recording limits are whole seconds: -1 means no limit, 0 means new processing (and so
// recording) is disabled, anything else is the longest take.

// The overall limit of a recording policy object; 90 when the policy is missing or malformed.
// Pure; any thread.
int recordingLimit (const juce::var& policy);

// True when a per-voice entry carries "max_recording_seconds" as null or an integer 0..2^31-1.
// Pure; any thread.
bool validPolicyDuration (const juce::var& entry);

// The limit for one voice, chosen by model reference or by the voice's base name; without a
// selected voice, the largest limit any voice can have. Pure; any thread.
int voiceRecordingLimit (const juce::var& policy, const juce::var& modelReference, const juce::String& voiceName);

// The recipe parts of the current clip that decide its recording limit (deep copies).
struct RecordingSelection
{
    juce::var modelReference;
    juce::String voiceName; // the selected voice's display name
    juce::var clone;
    juce::var choir;
    juce::var group;
    juce::var harmonyStack;
};

// The limit for a whole selection: the voice limits of its singers or stack parts, lowered by
// the policy's clone and harmony limits where the recipe uses them. Pure; any thread.
int selectionRecordingLimit (const juce::var& policy, const RecordingSelection& selection);

// What the processor stores when it refreshes its limit: the selection's limit, or the stored
// limit unchanged while no policy object has arrived. Pure; any thread.
int refreshedRecordingLimit (const juce::var& policy, int storedLimit, const RecordingSelection& selection);
} // namespace teqo
