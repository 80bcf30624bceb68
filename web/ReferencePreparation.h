#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace teqo
{
// The page's one pending reference preparation.
struct ReferenceUpload
{
    juce::String requestId;
    juce::String name;
    juce::MemoryBlock received;
    juce::int64 uploadGeneration = -1;
    juce::uint64 declaredSize = 0;
    juce::int64 generation = 0; // a job's answer counts only while this is unchanged
    double started = 0.0;
};

// Reads a saved clone reference's audio into the block (the clone reference store's reading,
// with its digest check); false when the file is missing or changed. Any thread.
using SavedReferenceReader = std::function<bool (const juce::var& record, juce::MemoryBlock& bytes)>;

// Checks a reference file and makes it a 44100 Hz, one-channel, 16-bit WAV: decoded through a
// temporary file named with the name's extension, at most 300 s, at least 7 s (2 s for a saved
// reference), every sample finite. A saved reference comes back as its own bytes, unchanged:
// the checks only prove that it decodes. On failure the result carries the user's sentence.
// shouldContinue false stops the decoding. Any thread but the audio one.
juce::Result prepareReferenceFile (const juce::MemoryBlock& source,
                                   const juce::String& name,
                                   bool savedReference,
                                   const std::function<bool()>& shouldContinue,
                                   juce::MemoryBlock& prepared);
} // namespace teqo
