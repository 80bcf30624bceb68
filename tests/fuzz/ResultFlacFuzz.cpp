// Arbitrary bytes as a FLAC result from the service: the check must refuse or accept them
// without a crash, a leak or undefined behaviour, and an accepted result must be a whole WAV.
#include "cloud/ResultFlac.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static constexpr juce::int64 fuzzMaxSamples = 1 << 20;

    const juce::MemoryBlock flac (data, size);
    juce::MemoryBlock wav;

    // Streams that claim more samples are refused or decoded by the same code, only slower:
    // they would spend the run on zero-filled frames instead of new inputs.
    if (const auto claimed = teqo::resultFlacStreamInfo (flac); claimed.has_value() && claimed->totalSamples * claimed->channels > fuzzMaxSamples)
        return 0;

    if (teqo::decodeResultFlac (flac, wav))
    {
        const auto info = teqo::resultFlacStreamInfo (flac);

        if (! info.has_value()
            || wav.getSize() != 44 + static_cast<std::size_t> (info->totalSamples * info->channels * 2))
            std::abort();
    }

    return 0;
}
