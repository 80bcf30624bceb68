#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

// A host transport position as a child of the saved state ("startPos", "endPos") and back.

// Writes the thirteen position properties into the tree in their fixed order. An absent tempo,
// time signature, edit origin, quarter-note position, bar start or loop range is written as its
// default; an absent time in samples or seconds removes that property, so a stale one from an
// earlier save cannot survive. No undo manager. Any thread that owns the tree.
void writePositionInfoIntoValueTree (const juce::AudioPlayHead::PositionInfo& position, juce::ValueTree tree);

// Reads a position written above. Tempo, time signature, edit origin, the quarter-note values
// and the loop range are always present afterwards (defaults when missing); the times in samples
// and seconds only when the tree holds them; frame rate, bar count and host time never. Pure.
juce::AudioPlayHead::PositionInfo deserializeValueTreeToPositionInfo (const juce::ValueTree& tree);
