#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace teqo
{
// Whether the standalone workspace has unsaved changes is decided by this digest of the
// processor's state: 64 lower-case hexadecimal digits of the SHA-256 of its canonical form, which
// leaves out what changes while the user only looks, plays or waits (playhead and cue,
// selection, notices, job bookkeeping, the page's presentation, analysis results) and writes
// every JSON text the same way. A blob that does not decode gives the digest of no bytes.
// Pure; any thread.
juce::String sessionDigest (const juce::MemoryBlock& stateBlob);

// The canonical form of a state tree (a take's state when `takeState`); the tree may be changed
// and the result may be a new tree. Pure; any thread.
juce::ValueTree canonicalSessionState (juce::ValueTree tree, bool takeState);
} // namespace teqo
