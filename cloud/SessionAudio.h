#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace teqo
{
// What a standalone session can hold of an audio file that it keeps as it is (an imported take,
// a backing track, a recording): 1 byte to 512 MiB that the basic formats open at 8 to 384 kHz
// with 1 to 32 channels and 1 to 67,108,864 frames. The imports, the session's save and its
// load all ask this one rule, so nothing is taken in that a save would write and a load refuse.
namespace sessionAudio
{
inline constexpr juce::int64 maxFileBytes = 536'870'912;
inline constexpr double minSampleRate = 8'000.0;
inline constexpr double maxSampleRate = 384'000.0;
inline constexpr unsigned int maxChannels = 32;
inline constexpr juce::int64 maxFrames = 67'108'864;

inline constexpr const char* refusedMessage =
    "This audio file cannot be kept in a session. Choose audio of 8 to 384 kHz with up to 32 channels, 512 MB and 67,108,864 samples.";

// Ok when a session can hold the file; otherwise fails with refusedMessage, or with the
// unreadable-file message when no basic format opens it. Reads only the file's header. Any thread except the audio thread; the format manager is only read.
juce::Result check (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace sessionAudio
} // namespace teqo
