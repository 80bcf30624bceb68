#pragma once

#include "processor/timeline/SourceTuningWorker.h"
#include "workspace/SourceTuningSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace teqo
{
// The background worker that renders the pitch-corrected ("tuned") version of a take's source
// audio on its own low-priority thread "TEQO source tuning", one request at a time. The newest
// request always wins: submit and cancel raise the generation, which makes a running render stop
// at its next checkpoint and publish nothing. It knows nothing of takes or timelines.
class SourceTuning final : public juce::Thread,
                           public SourceTuningWorker
{
public:
    // The most samples, over all channels, that a source may hold: 2^25.
    static constexpr long long valueLimit = 33554432;

    // The pitch of a source's first channel, one value every 10 ms (frame f centred on f × 10 ms);
    // 0 where no pitch was found.
    struct PitchAnalysis
    {
        const juce::AudioBuffer<float>* source = nullptr; // the analysed buffer, not owned
        double sampleRate = 0.0;
        int sampleCount = 0;
        std::vector<double> pitchHz;
    };

    // The correction of every pitch frame: smoothed semitones (positive = up) and 1 for a
    // voiced frame (a pitch from 60 to 1000 Hz), else 0.
    struct Correction
    {
        std::vector<float> semitones;
        std::vector<float> voiced;
        bool anyVoiced = false;
    };

    using Render = std::function<std::shared_ptr<const juce::AudioBuffer<float>> (
        const juce::AudioBuffer<float>& source, double sampleRate, const SourceTuningSettings& settings,
        const std::function<bool()>& keepGoing)>;

    struct Options
    {
        std::function<bool (juce::Thread&)> start; // empty: start the thread at low priority
        Render render;                              // empty: `render` with no analysis or progress
    };

    // Starts the thread; a thread that could not start answers every submit at once with no
    // audio. Any thread.
    SourceTuning();
    explicit SourceTuning (Options options);

    // Stops the thread, waiting without limit for a running render to reach its next
    // checkpoint. Not on the worker's own thread.
    ~SourceTuning() override;

    // Any thread but the worker's.
    std::uint64_t submit (const juce::AudioBuffer<float>& source, double sampleRate, SourceTuningSettings settings) override;
    std::optional<Result> take() override;
    void cancel() override;

    // The pitch track of the source's first channel (1 or 2 channels, at most 2^25 values in
    // all; the caller keeps the rate from 8000 to 384000 Hz): a YIN-style detector from 60 to
    // 1000 Hz on a copy reduced to 8000 Hz. Null for unusable input, a sample that is not a
    // finite number in the first channel, or a false keepGoing at any checkpoint. Progress,
    // when given, runs from 0 to 1. Any thread but the audio thread.
    static std::shared_ptr<const PitchAnalysis> analysePitch (const juce::AudioBuffer<float>& source, double sampleRate,
                                                              const std::function<bool()>& keepGoing,
                                                              const std::function<void (float)>& progress);

    // The correction towards the nearest note of the settings' key and scale, scaled and
    // smoothed by their amount; empty when keepGoing turns false. Pure.
    static std::optional<Correction> correction (const PitchAnalysis& pitch, const SourceTuningSettings& settings,
                                                 const std::function<bool()>& keepGoing);

    // The tuned audio of the source's first channel, mono and of the source's length: voiced
    // passages shifted by the correction, the rest dry. A supplied pitch analysis of this source
    // (same rate and length) is used in place of a fresh one. Null when no tuned audio could
    // be made or keepGoing turned false. Any thread but the audio thread.
    static std::shared_ptr<const juce::AudioBuffer<float>> render (const juce::AudioBuffer<float>& source, double sampleRate,
                                                                   SourceTuningSettings settings,
                                                                   const std::function<bool()>& keepGoing,
                                                                   std::shared_ptr<const PitchAnalysis> analysis,
                                                                   std::function<void (float)> progress);

private:
    struct Job
    {
        std::uint64_t generation = 0;
        juce::AudioBuffer<float> source;
        double sampleRate = 0.0;
        SourceTuningSettings settings;
    };

    void run() override;

    juce::CriticalSection lock;
    std::optional<Job> pendingJob;
    std::optional<Result> result;
    std::atomic<std::uint64_t> generation { 0 };
    bool started = false;
    Render renderer;
};
} // namespace teqo
