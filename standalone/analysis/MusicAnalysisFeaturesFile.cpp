// Reading "features.bin". Kept apart from the spectrograms so that it builds with the core
// modules alone (the fuzz target links no DSP module).
#include "standalone/analysis/AnalysisModelFiles.h"
#include "standalone/analysis/MusicAnalysisFeatures.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace teqo
{
namespace
{
namespace files = analysisModels;

// Little-endian values from a byte range. A value that does not fit whole in what is left
// stops the reading: a file that ends inside or before a value is damaged, even where that
// value would read as an allowed 0.
class Cursor
{
public:
    Cursor (const std::uint8_t* bytes, std::size_t length) : data (bytes), size (length) {}

    bool take (void* target, std::size_t count)
    {
        if (size - position < count)
        {
            position = size;
            short_ = true;
            return false;
        }

        std::memcpy (target, data + position, count);
        position += count;
        return true;
    }

    std::int32_t int32()
    {
        std::uint8_t bytes[4] {};
        if (! take (bytes, 4))
            return 0;
        const auto value = (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
                         | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
        std::int32_t result;
        std::memcpy (&result, &value, 4);
        return result;
    }

    float float32()
    {
        const auto bits = (std::uint32_t) int32();
        float result;
        std::memcpy (&result, &bits, 4);
        return result;
    }

    std::size_t remaining() const noexcept { return size - position; }
    bool endedEarly() const noexcept { return short_; }
    bool atEnd() const noexcept { return position == size; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    bool short_ = false;
};

juce::Result damaged (const juce::String& why)
{
    return juce::Result::fail ("The analysis features file is damaged: " + why + ".");
}

bool isPowerOfTwo (std::int32_t value) noexcept
{
    return value > 0 && (value & (value - 1)) == 0;
}

juce::Result readGroup (Cursor& cursor, int index, MusicAnalysisFeatures::Group& group, int& binTotal)
{
    const auto which = "group " + juce::String (index + 1);
    group.rate = cursor.int32();
    group.fftSize = cursor.int32();
    group.hop = cursor.int32();
    group.firstBin = cursor.int32();
    const auto binCount = cursor.int32();

    if (cursor.endedEarly())
        return damaged ("it ends inside " + which);
    if (group.rate != 11025 && group.rate != 22050 && group.rate != 44100)
        return damaged (which + " has an unknown sample rate");
    if (! isPowerOfTwo (group.fftSize) || group.fftSize < 512 || group.fftSize > 32768)
        return damaged (which + " has an FFT size that is not a power of two from 512 to 32768");
    if (group.hop != group.rate / 5)
        return damaged (which + " has a hop other than a fifth of its rate");
    if (group.firstBin < 0 || binCount < 1 || binCount > 24 || group.firstBin + binCount > MusicAnalysisFeatures::cqtBins)
        return damaged (which + " has bins outside the 105 output bins");

    const auto spectrumBins = group.fftSize / 2 + 1;
    group.bins.resize ((std::size_t) binCount);

    for (auto& bin : group.bins)
    {
        const auto weightCount = cursor.int32();

        if (cursor.endedEarly())
            return damaged ("it ends inside " + which);
        if (weightCount < 1 || weightCount > spectrumBins)
            return damaged (which + " has a bin with no weights or more weights than FFT bins");
        // Twelve bytes a weight: never reserve more than the file can hold.
        if (cursor.remaining() / 12 < (std::size_t) weightCount)
            return damaged ("it ends inside " + which);

        bin.resize ((std::size_t) weightCount);

        for (auto& weight : bin)
        {
            weight.fftBin = cursor.int32();
            weight.re = cursor.float32();
            weight.im = cursor.float32();

            if (weight.fftBin < 0 || weight.fftBin >= spectrumBins)
                return damaged (which + " names an FFT bin outside its spectrum");
            if (! std::isfinite (weight.re) || ! std::isfinite (weight.im))
                return damaged (which + " has a weight that is not a finite number");
        }
    }

    binTotal += binCount;
    return juce::Result::ok();
}
} // namespace

juce::Result MusicAnalysisFeatures::read (const juce::File& file, MusicAnalysisFeatures& features)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("The analysis features file is missing.");
    if (file.getSize() > files::featuresFileLimit)
        return juce::Result::fail ("The analysis features file is larger than 4 MiB.");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("The analysis features file could not be read.");

    return parse (bytes.getData(), bytes.getSize(), features);
}

juce::Result MusicAnalysisFeatures::parse (const void* data, std::size_t size, MusicAnalysisFeatures& features)
{
    if (size > (std::size_t) files::featuresFileLimit)
        return juce::Result::fail ("The analysis features file is larger than 4 MiB.");

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    Cursor cursor (bytes, size);
    char magic[8] {};

    if (! cursor.take (magic, sizeof (magic)) || std::memcmp (magic, files::featuresMagic, sizeof (magic)) != 0)
        return damaged ("it does not begin with its magic");

    MusicAnalysisFeatures parsed;
    parsed.weights.resize ((std::size_t) melBins * melBands);
    parsed.bandWeights.resize ((std::size_t) melBands);

    if (! cursor.take (parsed.weights.data(), parsed.weights.size() * sizeof (float)))
        return damaged ("it ends inside the mel weights");

    for (int bin = 0; bin < melBins; ++bin)
    {
        for (int band = 0; band < melBands; ++band)
        {
            auto& weight = parsed.weights[(std::size_t) (bin * melBands + band)];
            if (juce::ByteOrder::isBigEndian())
                weight = juce::ByteOrder::swap (weight);

            // Negative zero compares equal to zero and passes.
            if (! std::isfinite (weight) || weight < 0.0f)
                return damaged ("a mel weight is negative or not a finite number");
            if (weight != 0.0f)
                parsed.bandWeights[(std::size_t) band].push_back ({ bin, weight });
        }
    }

    const auto groupCount = cursor.int32();
    if (cursor.endedEarly() || groupCount != files::cqtGroups)
        return damaged ("it does not hold five constant-Q groups");

    int binTotal = 0;
    parsed.cqtGroups.resize ((std::size_t) groupCount);

    for (int index = 0; index < groupCount; ++index)
        if (const auto result = readGroup (cursor, index, parsed.cqtGroups[(std::size_t) index], binTotal); result.failed())
            return result;

    if (binTotal != cqtBins)
        return damaged ("its groups do not hold 105 bins in all");
    if (! cursor.atEnd())
        return damaged ("it holds bytes after its fifth group");

    features = std::move (parsed);
    return juce::Result::ok();
}
} // namespace teqo
