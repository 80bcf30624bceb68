#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <utility>

namespace teqo::benchmark
{
// The audio and rate of the WAV file that an environment variable names, for the comparison
// scripts that give a command-line tool and a benchmark the same file; empty when the variable
// is not set or the file cannot be read.
inline std::optional<std::pair<juce::AudioBuffer<float>, double>> wavFromEnvironment (const char* variable)
{
    const auto path = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (path.isEmpty())
        return std::nullopt;

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return std::nullopt;

    juce::AudioBuffer<float> loaded ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&loaded, 0, loaded.getNumSamples(), 0, true, true);
    return std::pair { std::move (loaded), reader->sampleRate };
}
} // namespace teqo::benchmark
