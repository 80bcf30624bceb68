// Arbitrary bytes as the analysis features file "features.bin". The reader must accept or refuse
// them as a whole, never crash, and an accepted file must hold only what the format allows.
// The first byte picks the form: odd, the bytes follow the magic and an all-zero mel table, so
// that mutations reach the constant-Q groups at once; even, the bytes are the whole file.
#include "standalone/analysis/MusicAnalysisFeatures.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    std::vector<std::uint8_t> file;
    if (data[0] % 2 == 1)
    {
        file.resize (8 + 513 * 128 * 4, 0);
        std::memcpy (file.data(), "TEQOMA01", 8);
    }
    file.insert (file.end(), data + 1, data + size);

    teqo::MusicAnalysisFeatures features;
    const auto result = teqo::MusicAnalysisFeatures::parse (file.data(), file.size(), features);

    if (result.failed())
    {
        if (result.getErrorMessage().isEmpty())
            std::abort();
        return 0;
    }

    if (features.melWeights().size() != 513u * 128u || features.groups().size() != 5)
        std::abort();
    for (const auto weight : features.melWeights())
        if (! std::isfinite (weight) || weight < 0.0f)
            std::abort();

    std::size_t bins = 0;
    for (const auto& group : features.groups())
    {
        bins += group.bins.size();
        for (const auto& bin : group.bins)
            for (const auto& weight : bin)
                if (weight.fftBin < 0 || weight.fftBin > group.fftSize / 2 || ! std::isfinite (weight.re) || ! std::isfinite (weight.im))
                    std::abort();
    }
    if (bins != 105)
        std::abort();

    return 0;
}
