#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace teqo
{
// Whether a sung voice sits low or high, from the pitches of its voiced frames.
struct VocalRegisterProfile
{
    enum Register : int
    {
        unknown = 0,
        lower = 1,
        higher = 2
    };

    Register vocalRegister = unknown;
    double medianHz = 0.0;
    double confidence = 0.0;     // share of pitches on the winning side of the register gap
    double voicedFraction = 0.0; // pitches per analysed frame
    double lowHz = 0.0;          // 5th percentile
    double highHz = 0.0;         // 95th percentile
};

// A small pitch tracker for 8 kHz mono audio: a difference function with cumulative mean
// normalisation, an absolute threshold and parabolic refinement finds one fundamental per
// voiced frame of 512 samples, every 160 samples. One detector per analysis; it keeps no
// shared state and takes no lock. Any thread.
class VocalRegisterDetector
{
public:
    static constexpr double sampleRate = 8000.0;
    static constexpr int frameLength = 512;
    static constexpr int hop = 160;

    // Analyses one block of samples at 8 kHz; a block shorter than one frame adds nothing,
    // and a non-finite sample ends the block at its frame.
    void add (const float* samples, int count);

    // As above, asking `stop` before every frame: true returns at once, that frame uncounted.
    void add (const float* samples, int count, const std::function<bool()>& stop);

    // The register, median, spread and confidence of the pitches found so far.
    VocalRegisterProfile profile() const;

    std::uint64_t frames = 0;    // frames examined, voiced or not
    std::vector<double> pitches; // Hz, one per voiced frame, in the order found
};
} // namespace teqo
