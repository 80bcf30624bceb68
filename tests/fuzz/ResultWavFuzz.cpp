// Arbitrary bytes as a WAV result from the service: the reader must refuse or accept them
// without a crash, a leak or undefined behaviour, and never make more audio than the bytes hold.
#include "cloud/ResultWav.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock body (data, size);
    juce::AudioBuffer<float> audio;
    double rate = 0.0;

    if (teqo::decodeResultWav (body, audio, rate))
        if (audio.getNumChannels() < 1 || (std::size_t) audio.getNumSamples() > size || ! (rate > 0.0))
            std::abort();

    return 0;
}
