#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace teqo::test
{
// Builds "features.bin" files for the tests: zero mel weights and five groups of 21 bins with
// one weight each unless a test changes them.
struct FeaturesFileBuilder
{
    struct Weight
    {
        std::int32_t fftBin = 1;
        float re = 1.0f;
        float im = 0.0f;
    };

    struct Group
    {
        std::int32_t rate = 44100;
        std::int32_t fftSize = 512;
        std::int32_t hop = 8820;
        std::int32_t firstBin = 0;
        std::vector<std::vector<Weight>> bins;
    };

    FeaturesFileBuilder()
    {
        const std::int32_t rates[] { 11025, 11025, 22050, 44100, 44100 };
        for (int g = 0; g < 5; ++g)
        {
            Group group;
            group.rate = rates[g];
            group.hop = rates[g] / 5;
            group.firstBin = 21 * g;
            group.bins.assign (21, { Weight {} });
            groups.push_back (group);
        }
    }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        out.write ("TEQOMA01", 8);
        for (const auto weight : melWeights)
            out.writeFloat (weight);
        out.writeInt ((int) groups.size());
        for (const auto& group : groups)
        {
            out.writeInt (group.rate);
            out.writeInt (group.fftSize);
            out.writeInt (group.hop);
            out.writeInt (group.firstBin);
            out.writeInt ((int) group.bins.size());
            for (const auto& bin : group.bins)
            {
                out.writeInt ((int) bin.size());
                for (const auto& weight : bin)
                {
                    out.writeInt (weight.fftBin);
                    out.writeFloat (weight.re);
                    out.writeFloat (weight.im);
                }
            }
        }
        return out.getMemoryBlock();
    }

    std::vector<float> melWeights = std::vector<float> (513 * 128, 0.0f);
    std::vector<Group> groups;
};
} // namespace teqo::test
