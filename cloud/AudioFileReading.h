#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace teqo
{
// The cancel check of callers that never cancel a file read.
struct NeverCancel
{
    bool operator()() const noexcept { return true; }
};

// Decodes an audio file into a float buffer at targetSampleRate: one channel, or two when
// keepStereo is set and the file has exactly two. Checks the format, the duration against
// maxSeconds (negative or NaN: no limit; 0: nothing may be loaded) and the decoded size against
// maxDecodedBytes (0 or less: the default cap), refuses audio with infinite or NaN samples and,
// for a kept stereo result (keepStereo and resultAudio), scales a peak above 0.95 down to 0.95.
// shouldContinue is asked before each block and once at the end; false cancels. On failure the
// result carries a sentence for the user and out and durationSeconds stay as they were.
// Any thread except the audio thread; the format manager is only read.
juce::Result readStandaloneAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                      double targetSampleRate, juce::AudioBuffer<float>& out,
                                      double& durationSeconds, double maxSeconds, bool keepStereo,
                                      bool resultAudio, const std::function<bool()>& shouldContinue,
                                      juce::int64 maxDecodedBytes = 0);

namespace audioFileMessage
{
inline constexpr const char* unreadable = "Could not read this audio file. Choose a supported audio format.";
inline constexpr const char* emptyOrUnsupported = "This audio file is empty or has an unsupported format.";
inline constexpr const char* processingDisabled = "New processing is disabled for this voice.";
inline constexpr const char* tooLongStart = "File is too long. Choose audio of ";
inline constexpr const char* tooLongEnd = " seconds or less.";
inline constexpr const char* rateUnsupported = "Could not load audio at the current device sample rate.";
inline constexpr const char* tooLarge = "This audio file exceeds the decoded audio size limit.";
inline constexpr const char* cancelled = "Audio import cancelled.";
inline constexpr const char* readFailed = "Could not read the audio file completely. Try another file.";
inline constexpr const char* notFinite = "Could not read this audio file completely.";
} // namespace audioFileMessage
} // namespace teqo
