// Writes the analysis model folder at build time: "features.bin" with the mel filter bank and
// the constant-Q kernels, made from their standard formulas, and the descriptions of the two
// signal-processing models. Plain C++, no JUCE.
//   MakeAnalysisModels OUTPUT_FOLDER
#include "standalone/analysis/AnalysisModelFiles.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
namespace files = teqo::analysisModels;
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

class LittleEndianBytes
{
public:
    void int32 (std::int32_t value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, 4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((char) ((bits >> shift) & 0xff));
    }

    void float32 (float value)
    {
        std::int32_t bits;
        std::memcpy (&bits, &value, 4);
        int32 (bits);
    }

    void raw (const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back (data[i]);
    }

    std::vector<char> bytes;
};

// The mel scale most audio front ends use: linear below 1000 Hz, logarithmic above.
double hzToMel (double hz)
{
    const auto logStep = std::log (6.4) / 27.0;
    return hz < 1000.0 ? hz * 3.0 / 200.0 : 15.0 + std::log (hz / 1000.0) / logStep;
}

double melToHz (double mel)
{
    const auto logStep = std::log (6.4) / 27.0;
    return mel < 15.0 ? mel * 200.0 / 3.0 : 1000.0 * std::exp ((mel - 15.0) * logStep);
}

// Triangular filters evenly spaced in mel from 30 Hz to 11 kHz, each scaled to unit area.
std::vector<float> melWeights()
{
    std::vector<double> edges (files::melBands + 2);
    const auto low = hzToMel (files::melLowestHz);
    const auto high = hzToMel (files::melHighestHz);
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = melToHz (low + (high - low) * (double) i / (double) (edges.size() - 1));

    std::vector<float> weights ((std::size_t) files::melBins * files::melBands, 0.0f);
    for (int bin = 0; bin < files::melBins; ++bin)
    {
        const auto hz = bin * files::melRate / files::melFftSize;
        for (int band = 0; band < files::melBands; ++band)
        {
            const auto lower = (hz - edges[(std::size_t) band]) / (edges[(std::size_t) band + 1] - edges[(std::size_t) band]);
            const auto upper = (edges[(std::size_t) band + 2] - hz) / (edges[(std::size_t) band + 2] - edges[(std::size_t) band + 1]);
            const auto area = 2.0 / (edges[(std::size_t) band + 2] - edges[(std::size_t) band]);
            weights[(std::size_t) (bin * files::melBands + band)] = (float) (std::max (0.0, std::min (lower, upper)) * area);
        }
    }
    return weights;
}

void fft (std::vector<Complex>& values)
{
    const auto size = values.size();
    for (std::size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (values[i], values[j]);
    }

    for (std::size_t length = 2; length <= size; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / (double) length);
        for (std::size_t start = 0; start < size; start += length)
        {
            Complex turn (1.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto even = values[start + k];
                const auto odd = values[start + k + length / 2] * turn;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                turn *= step;
            }
        }
    }
}

struct Group
{
    int rate;
    int firstBin;
};

// Five groups of 21 semitone bins from C1: the low ones at reduced rates, so that their long
// kernels fit shorter FFTs.
constexpr Group groups[files::cqtGroups] { { 11025, 0 }, { 11025, 21 }, { 22050, 42 }, { 44100, 63 }, { 44100, 84 } };
constexpr int binsPerGroup = files::cqtBins / files::cqtGroups;
constexpr double sparseThreshold = 0.005; // kernel coefficients below this share of the peak are dropped

double binHz (int bin)
{
    return 440.0 * std::pow (2.0, (files::cqtLowestNote + bin - 69) / 12.0);
}

// A kernel's length in samples: Q periods of its frequency, one bin per semitone.
int kernelLength (int bin, int rate)
{
    const auto q = 1.0 / (std::pow (2.0, 1.0 / 12.0) - 1.0);
    return (int) std::lround (q * rate / binHz (bin));
}

// The spectral kernels of one group: the FFT of a Hann-windowed complex tone centred in the
// frame, conjugated and scaled by 1 / size, so that its products with a frame's spectrum sum to
// the frame's constant-Q coefficient. Only non-negative frequencies and non-negligible
// coefficients are kept.
void writeGroup (LittleEndianBytes& out, const Group& group)
{
    int size = 512;
    while (size < kernelLength (group.firstBin, group.rate))
        size *= 2;

    out.int32 (group.rate);
    out.int32 (size);
    out.int32 (group.rate / 5);
    out.int32 (group.firstBin);
    out.int32 (binsPerGroup);

    for (int bin = group.firstBin; bin < group.firstBin + binsPerGroup; ++bin)
    {
        const auto length = kernelLength (bin, group.rate);
        const auto hz = binHz (bin);
        std::vector<Complex> kernel ((std::size_t) size);

        for (int n = 0; n < length; ++n)
        {
            const auto j = size / 2 - length / 2 + n;
            const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * n / length);
            kernel[(std::size_t) j] = std::polar (window / length, 2.0 * pi * hz * (j - size / 2) / group.rate);
        }

        fft (kernel);

        double peak = 0.0;
        for (int m = 0; m <= size / 2; ++m)
            peak = std::max (peak, std::abs (kernel[(std::size_t) m]));

        std::vector<int> kept;
        for (int m = 0; m <= size / 2; ++m)
            if (std::abs (kernel[(std::size_t) m]) >= sparseThreshold * peak)
                kept.push_back (m);

        out.int32 ((std::int32_t) kept.size());
        for (const auto m : kept)
        {
            const auto weight = std::conj (kernel[(std::size_t) m]) / (double) size;
            out.int32 (m);
            out.float32 ((float) weight.real());
            out.float32 ((float) weight.imag());
        }
    }
}

bool writeFile (const std::filesystem::path& path, const char* data, std::size_t size)
{
    const auto temporary = std::filesystem::path (path.string() + ".part");
    {
        std::ofstream stream (temporary, std::ios::binary | std::ios::trunc);
        stream.write (data, (std::streamsize) size);
        stream.flush();
        if (! stream)
            return false;
    }
    std::error_code error;
    std::filesystem::rename (temporary, path, error);
    return ! error;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: MakeAnalysisModels OUTPUT_FOLDER\n";
        return 2;
    }

    const std::filesystem::path folder (argv[1]);
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    if (error)
    {
        std::cerr << "MakeAnalysisModels: could not create " << folder << ": " << error.message() << "\n";
        return 1;
    }

    LittleEndianBytes features;
    features.raw (files::featuresMagic, sizeof (files::featuresMagic));
    for (const auto weight : melWeights())
        features.float32 (weight);
    features.int32 (files::cqtGroups);
    for (const auto& group : groups)
        writeGroup (features, group);

    if (features.bytes.size() > (std::size_t) files::featuresFileLimit)
    {
        std::cerr << "MakeAnalysisModels: the features file would exceed 4 MiB\n";
        return 1;
    }

    const std::string tempo (files::tempoModelDescription);
    const std::string key (files::keyModelDescription);
    const auto ok = writeFile (folder / files::featuresFileName, features.bytes.data(), features.bytes.size())
                 && writeFile (folder / (std::string (files::tempoModelName) + files::compiledModelExtension), tempo.data(), tempo.size())
                 && writeFile (folder / (std::string (files::keyModelName) + files::compiledModelExtension), key.data(), key.size());

    if (! ok)
    {
        std::cerr << "MakeAnalysisModels: could not write the files into " << folder << "\n";
        return 1;
    }

    return 0;
}
