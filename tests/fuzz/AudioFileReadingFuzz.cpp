// Arbitrary bytes as an audio file to import: the first byte picks the file type (the formats
// are chosen by extension), the second the target rate and the read options; the rest is the
// file. The reader must fail with a message or succeed with finite audio, never crash.
#include "cloud/AudioFileReading.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    static const bool registered = (manager.registerBasicFormats(), true);
    juce::ignoreUnused (registered);
    return manager;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<const char*, 4> extensions { ".wav", ".aiff", ".flac", ".ogg" };
    static constexpr std::array<double, 4> targetRates { 44100.0, 48000.0, 22050.0, 96000.0 };
    static constexpr juce::int64 fuzzDecodedBytes = 256 * 1024;  // 64 Ki float samples: keeps each run short

    if (size < 2)
        return 0;

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("teqo-fuzz-" + juce::String (static_cast<int> (getpid())) + extensions[data[0] % 4]);
    file.replaceWithData (data + 2, size - 2);

    const auto options = data[1];
    juce::AudioBuffer<float> out;
    double duration = 0.0;
    const auto result = teqo::readStandaloneAudioFile (formats(), file, targetRates[options % 4], out, duration,
                                                       (options & 0x10) != 0 ? 30.0 : -1.0, (options & 0x20) != 0,
                                                       (options & 0x40) != 0, teqo::NeverCancel {}, fuzzDecodedBytes);

    file.deleteFile();

    if (result.wasOk())
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! std::isfinite (out.getSample (channel, i)))
                    std::abort();

    return 0;
}
