// Arbitrary bytes as the recording whose register is analysed: the first byte picks the file
// type, the rest is the file. The analysis must refuse or profile it, never crash, and give
// finite numbers.
#include "processor/capture/SourceRegisterAnalysis.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    auto stream = std::make_unique<juce::MemoryInputStream> (data + 1, size - 1, false);
    std::unique_ptr<juce::AudioFormat> format;

    if (data[0] % 2 == 0)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    const std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

    // The framework reads every channel of a window: many channels at a high rate cost a
    // hundred megabytes a window and say nothing new. The channel and rate bounds stay within reach.
    if (reader == nullptr || (double) reader->numChannels * reader->sampleRate > 1.0e6)
        return 0;

    // Past a few dozen frames the pitch search only repeats itself (and costs a lot under the
    // sanitizers): stopping there keeps each run short, with enough pitches for a profile.
    int asked = 0;
    teqo::VocalRegisterDetector detector;
    teqo::SourceRegisterAnalysis::analyseReader (*reader, detector, [&asked] { return ++asked > 40; });

    const auto profile = detector.profile();
    const auto result = teqo::SourceRegisterAnalysis::snapshot ("ready", profile);

    for (const auto* key : { "medianHz", "confidence", "voicedFraction" })
        if (! std::isfinite ((double) result[key]))
            std::abort();

    if (detector.pitches.size() > detector.frames)
        std::abort();

    return 0;
}
