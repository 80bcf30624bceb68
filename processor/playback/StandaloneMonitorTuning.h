#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace teqo
{
// Live pitch correction of the microphone monitor: a pitch detector on the input decimated to
// 8000 Hz, run every 10 ms, and a pitch-synchronous grain shifter that pulls the voice towards
// the nearest note of a key and scale. With any strength the corrected path is heard 10 ms late.
// Built on the message thread while the device is stopped; then the audio thread alone runs it.
class StandaloneMonitorTuning
{
public:
    // The rate it works at: the device rate when finite and within [8000, 384000], else 48000.
    static double tuningRate (double deviceRate) noexcept;

    // Allocates the 120 ms history for the tuning rate of the device rate.
    explicit StandaloneMonitorTuning (double deviceRate);

    // Back to silence with no pitch, no grains and the strength ramp uninitialised. Audio thread.
    void reset() noexcept;

    // Corrects numSamples samples in place. strength 0..1; key 0 = C ... 11 = B; scale 1 major,
    // 2 minor, 0 chromatic. Audio thread; allocates nothing.
    void process (float* samples, int numSamples, float strength, int key, int scale) noexcept;

    // What the tests and the benchmark look at.
    double getRate() const noexcept { return rate; }
    int historyLength() const noexcept { return (int) history.size(); }
    int dryDelaySamples() const noexcept { return dryDelay; }
    double correctionSemitones() const noexcept { return correction; }
    double heldMidiNote() const noexcept { return heldNote; }
    bool isVoiced() const noexcept { return voiced; }
    float wetMixAmount() const noexcept { return wetMix; }
    int activeGrains() const noexcept { return numGrains; }
    bool isEngineRunning() const noexcept { return engineRunning; }

private:
    struct Grain
    {
        double centre = 0.0;
        double source = 0.0;
        double halfLength = 0.0;
    };

    static constexpr int ringSize = 512;
    static constexpr int maxGrains = 40;

    float tuneSample (float input, double strength, int key, int scale, double responseTime) noexcept;
    void analyse (double strength, int key, int scale, double responseTime) noexcept;
    void markUnvoiced() noexcept;
    double pitchMark (double period) const noexcept;
    double renderGrains (double dry) noexcept;
    float historyAt (std::int64_t position) const noexcept;

    const double rate;
    const int dryDelay;
    const float wetMixCoefficient;
    const float enableStep;

    std::array<float, ringSize> ring {};
    std::vector<float> history;
    double decimationPhase = 0.0, decimationSum = 0.0;
    int decimationCount = 0;
    double correction = 0.0;
    double heldNote = -1.0;
    float wetMix = 0.0f;
    float enable = 0.0f;
    int filled = 0, writeIndex = 0, hopCounter = 0;
    std::int64_t writeCount = 0;
    int cachedKey = -1, cachedScale = -1;
    bool voiced = false;
    std::array<Grain, maxGrains> grains {};
    int numGrains = 0;
    double grainPeriod;
    double grainOrigin = 0.0;
    double nextGrainTime = 0.0;
    bool hasNextGrainTime = false;
    bool engineRunning = false;
    bool enableInitialised = false;
    float enableTarget = 0.0f;

    // Work space of the analysis, kept here so the audio thread never allocates it.
    std::array<double, ringSize> analysisFrame {};
    std::array<double, 134> normalisedDifference {};
};
} // namespace teqo
