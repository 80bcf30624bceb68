#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace teqo
{
// The feature front end of the tempo and key analysis: the tables of "features.bin" and the
// spectrograms the analysis models read (a log-mel spectrogram at 22050 Hz and 50 frames per
// second, a 105-bin constant-Q log spectrogram at 5 frames per second), with the mono mix and
// the resampling both paths use. Pure computation; any thread except the audio thread.
class MusicAnalysisFeatures
{
public:
    // One complex coefficient applied to one FFT bin.
    struct Weight
    {
        int fftBin = 0;
        float re = 0.0f;
        float im = 0.0f;
    };

    // The constant-Q bins computed from one FFT size at one sample rate.
    struct Group
    {
        int rate = 0;     // 11025, 22050 or 44100
        int fftSize = 0;  // a power of two
        int hop = 0;      // rate / 5
        int firstBin = 0; // its first output bin among 105
        std::vector<std::vector<Weight>> bins;
    };

    static constexpr int melFrames = 1500;
    static constexpr int melBands = 128;
    static constexpr int melBins = 513;
    static constexpr int melHop = 441;
    static constexpr int cqtBins = 105;

    // Reads and checks a features file as a whole: the file and every rule of its format, or a
    // failure that keeps nothing.
    static juce::Result read (const juce::File& file, MusicAnalysisFeatures& features);

    // The same for the file's bytes.
    static juce::Result parse (const void* data, std::size_t size, MusicAnalysisFeatures& features);

    // The mel weights: bin k for band m at k * 128 + m.
    const std::vector<float>& melWeights() const noexcept { return weights; }
    const std::vector<Group>& groups() const noexcept { return cqtGroups; }

    // `length` samples from `start`, each the mean over all channels; when the channels cancel
    // each other out, the first channel instead.
    static std::vector<float> mono (const juce::AudioBuffer<float>& buffer, int start, int length);

    // A copy when the rates are equal, else max(1, round(length × toRate ÷ fromRate)) samples
    // through the program's resampler; empty when the resampler failed.
    static std::vector<float> resample (const std::vector<float>& samples, double fromRate, double toRate);

    // The last mel frame computed for a 22050 Hz signal of this length (frames 0 to it).
    static int lastMelFrame (std::size_t length) noexcept;

    // The log-mel spectrogram of a 22050 Hz signal: 1500 frames × 128 bands, frame-major, zero
    // past lastMelFrame. keepGoing is asked before every frame; false gives an empty result.
    std::vector<float> logMel (const std::vector<float>& samples, const std::function<bool()>& keepGoing) const;

    // The 105-bin constant-Q spectrogram of a 44100 Hz signal, bin-major (bin b at frame t at
    // b × frames + t), with its frame count. Empty (no frames) for an input shorter than 79380
    // or from 5309640 samples on, and when keepGoing, asked before every frame, returns false.
    std::vector<float> cqt (const std::vector<float>& samples, int& frames, const std::function<bool()>& keepGoing) const;

private:
    std::vector<float> weights;
    std::vector<Group> cqtGroups;

    // Each band's bins with a non-zero weight, so that its sum skips only terms that add nothing.
    struct BandWeight
    {
        int bin = 0;
        float weight = 0.0f;
    };
    std::vector<std::vector<BandWeight>> bandWeights;
};
} // namespace teqo
