#include "standalone/analysis/LocalMusicAnalyser.h"

#include "standalone/analysis/AnalysisModelFiles.h"
#include "standalone/analysis/MusicAnalysisFeatures.h"
#include "standalone/analysis/MusicKeyDecision.h"
#include "standalone/analysis/SignalAnalysisModels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace teqo
{
namespace
{
namespace files = analysisModels;
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr std::size_t outputLimit = 200000;
constexpr double tempoRate = 22050.0;
constexpr double keyRate = 44100.0;

struct TempoEstimate
{
    double bpm = 0.0;
    double confidence = 0.0;
};

bool runsInPlugIn()
{
    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();
    return wrapper != Wrapper::wrapperType_Undefined && wrapper != Wrapper::wrapperType_Standalone;
}

bool silent (const std::vector<float>& samples)
{
    double energy = 0.0;
    for (const auto value : samples)
        energy += (double) value * value;
    return energy / (double) std::max<std::size_t> (1, samples.size()) < 1.0e-8;
}

// The window's tempo from the beat model's output: beats picked from the logits, then checked
// for count, span, probability and regular intervals, and a straight line fitted through them.
TempoEstimate tempoFromBeats (const std::vector<float>& logits, int lastFrame)
{
    struct Beat
    {
        double time;
        double probability;
    };
    std::vector<Beat> beats;

    for (int i = 0; i <= lastFrame - 6; ++i)
    {
        const auto p = (std::size_t) i + 9;
        const auto value = logits[p];
        const auto isPeak = std::isfinite (value) && value > 0.0f
                         && value > logits[p - 3] && value > logits[p - 2] && value > logits[p - 1]
                         && value >= logits[p + 1] && value >= logits[p + 2] && value >= logits[p + 3];
        if (isPeak)
            beats.push_back ({ (i + 3) / 50.0, 1.0 / (1.0 + std::exp (-(double) value)) });
    }

    if (beats.size() < 8 || beats.back().time - beats.front().time < 5.0)
        return {};

    const auto meanProbability = std::accumulate (beats.begin(), beats.end(), 0.0,
                                                  [] (double sum, const Beat& beat) { return sum + beat.probability; })
                               / (double) beats.size();
    if (meanProbability < 0.6)
        return {};

    std::vector<double> intervals;
    for (std::size_t k = 1; k < beats.size(); ++k)
        intervals.push_back (beats[k].time - beats[k - 1].time);

    auto sorted = intervals;
    std::sort (sorted.begin(), sorted.end());
    const auto median = sorted[sorted.size() / 2];
    if (median < 0.25 || median > 1.5)
        return {};

    const auto regular = std::count_if (intervals.begin(), intervals.end(),
                                        [median] (double d) { return std::abs (d - median) < 0.12 * median; });
    const auto share = (double) regular / (double) intervals.size();
    if (share < 0.85)
        return {};

    // Beat numbers count a missed beat as a step of its own.
    std::vector<double> numbers { 0.0 };
    for (const auto d : intervals)
        numbers.push_back (numbers.back() + std::max (1.0, std::round (d / median)));

    const auto count = (double) beats.size();
    double sumNumber = 0.0, sumTime = 0.0, sumProduct = 0.0, sumSquare = 0.0;
    for (std::size_t k = 0; k < beats.size(); ++k)
    {
        sumNumber += numbers[k];
        sumTime += beats[k].time;
        sumProduct += numbers[k] * beats[k].time;
        sumSquare += numbers[k] * numbers[k];
    }

    const auto denominator = count * sumSquare - sumNumber * sumNumber;
    if (! (denominator > 0.0))
        return {};

    const auto period = (count * sumProduct - sumNumber * sumTime) / denominator;
    if (! (period >= 0.25 && period <= 1.5))
        return {};

    const auto offset = (sumTime - period * sumNumber) / count;
    double squares = 0.0;
    for (std::size_t k = 0; k < beats.size(); ++k)
    {
        const auto residual = (beats[k].time - offset - period * numbers[k]) / period;
        squares += residual * residual;
    }

    const auto rms = std::sqrt (squares / count);
    if (rms > 0.055)
        return {};

    return { std::round (600.0 / period) / 10.0, std::min (std::exp (-5.0 * rms), share) };
}
} // namespace

struct LocalMusicAnalyser::Impl
{
    explicit Impl (Options chosen) : options (std::move (chosen))
    {
        if (! options.loadModel)
            options.loadModel = loadSignalAnalysisModel;
        if (! options.plugIn.has_value())
            options.plugIn = runsInPlugIn();
    }

    // Reads the feature tables and loads the models once; what failed stays as the notice.
    void prepare()
    {
        if (tempoModel != nullptr || notice.isNotEmpty())
            return;

        modelFolder = options.modelFolder != juce::File() ? options.modelFolder : defaultModelFolder();

        if (MusicAnalysisFeatures::read (modelFolder.getChildFile (files::featuresFileName), features).failed())
        {
            notice = filesNotice;
            return;
        }

        tempoModel = options.loadModel (modelFolder.getChildFile (juce::String (files::tempoModelName) + files::compiledModelExtension));
        keyModel = options.loadModel (modelFolder.getChildFile (juce::String (files::keyModelName) + files::compiledModelExtension));

        if (tempoModel == nullptr)
            notice = tempoModelNotice;
    }

    // One prediction, checked on both sides: the input must fill its shape, the output stay
    // within 200000 values. Empty on any failure.
    static std::vector<float> predict (MusicAnalysisModel& model, const juce::String& inputName, const std::vector<int>& shape,
                                       const std::vector<float>& data, const juce::String& outputName)
    {
        std::size_t elements = 1;
        for (const auto dimension : shape)
        {
            if (dimension < 1)
                return {};
            elements *= (std::size_t) dimension;
        }

        if (elements != data.size())
            return {};

        try
        {
            auto output = model.predict (inputName, shape, data, outputName);
            if (output.size() > outputLimit)
                return {};
            return output;
        }
        catch (...)
        {
            return {};
        }
    }

    enum class Outcome
    {
        estimate,
        skipped,
        failed,
        cancelled
    };

    // The key estimate of one window: silent or too short windows are skipped, a prediction of
    // the wrong size fails.
    Outcome keyWindow (const juce::AudioBuffer<float>& buffer, double sampleRate, int start, int length,
                       const std::function<bool()>& keepGoing, MusicKeyEstimate& estimate) const
    {
        const auto samples = MusicAnalysisFeatures::mono (buffer, start, length);
        if (silent (samples))
            return Outcome::skipped;

        int frames = 0;
        const auto spectrogram = features.cqt (MusicAnalysisFeatures::resample (samples, sampleRate, keyRate), frames, keepGoing);
        if (! keepGoing())
            return Outcome::cancelled;
        if (spectrogram.empty())
            return Outcome::skipped;

        const auto logits = predict (*keyModel, "cqt", { 1, 1, MusicAnalysisFeatures::cqtBins, frames }, spectrogram, "keys");
        if (! keepGoing())
            return Outcome::cancelled;
        if (logits.size() != 24)
            return Outcome::failed;

        estimate = musicKeyFromLogits (logits);
        return Outcome::estimate;
    }

    Options options;
    juce::File modelFolder;
    MusicAnalysisFeatures features;
    std::unique_ptr<MusicAnalysisModel> tempoModel;
    std::unique_ptr<MusicAnalysisModel> keyModel;
    juce::String notice;
};

LocalMusicAnalyser::LocalMusicAnalyser() : LocalMusicAnalyser (Options {}) {}

LocalMusicAnalyser::LocalMusicAnalyser (Options options) : impl (std::make_unique<Impl> (std::move (options))) {}

LocalMusicAnalyser::~LocalMusicAnalyser() = default;

juce::File LocalMusicAnalyser::defaultModelFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (files::folderName);
}

BackingTrackAnalysis LocalMusicAnalyser::analyse (const juce::AudioBuffer<float>& buffer,
                                                  double sampleRate,
                                                  const std::function<bool()>& keepGoing)
{
    const auto n = (long long) buffer.getNumSamples();

    if (! keepGoing() || ! std::isfinite (sampleRate) || sampleRate < 8000.0 || sampleRate > 384000.0
        || buffer.getNumChannels() == 0 || (double) n < 6.0 * sampleRate)
        return {};

    BackingTrackAnalysis result;

    if (*impl->options.plugIn)
    {
        result.notice = plugInNotice;
        return result;
    }

    impl->prepare();
    if (impl->tempoModel == nullptr)
    {
        result.notice = impl->notice;
        return result;
    }

    // Tempo: up to three windows of 29.7 s, spread evenly over the track.
    const auto w = std::min (n, (long long) (29.7 * sampleRate));
    const auto tempoWindows = n >= 3 * w ? 3 : n >= 2 * w ? 2 : 1;
    std::vector<TempoEstimate> tempos;

    for (int i = 0; i < tempoWindows; ++i)
    {
        if (! keepGoing())
            return {};

        const auto start = tempoWindows == 1 ? 0 : i * (n - w) / (tempoWindows - 1);
        const auto samples = MusicAnalysisFeatures::mono (buffer, (int) start, (int) w);
        if (silent (samples))
            continue;

        const auto resampled = MusicAnalysisFeatures::resample (samples, sampleRate, tempoRate);
        const auto mel = impl->features.logMel (resampled, keepGoing);
        if (mel.empty())
            return {};

        const auto logits = Impl::predict (*impl->tempoModel, "mel", { 1, MusicAnalysisFeatures::melFrames, MusicAnalysisFeatures::melBands },
                                           mel, "beats");
        if (logits.size() != (std::size_t) MusicAnalysisFeatures::melFrames)
        {
            result.notice = tempoFailedNotice;
            continue;
        }

        tempos.push_back (tempoFromBeats (logits, MusicAnalysisFeatures::lastMelFrame (resampled.size())));
    }

    if (! keepGoing())
        return {};

    std::vector<TempoEstimate> kept;
    std::copy_if (tempos.begin(), tempos.end(), std::back_inserter (kept), [] (const TempoEstimate& estimate)
    {
        return std::isfinite (estimate.bpm) && std::isfinite (estimate.confidence) && estimate.bpm >= 40.0
            && estimate.bpm <= 240.0 && estimate.confidence >= 0.78;
    });

    if (! kept.empty() && (int) kept.size() >= (tempoWindows >= 2 ? 2 : 1))
    {
        const auto mean = std::accumulate (kept.begin(), kept.end(), 0.0, [] (double sum, const TempoEstimate& e) { return sum + e.bpm; })
                        / (double) kept.size();
        const auto agree = std::all_of (kept.begin(), kept.end(), [mean] (const TempoEstimate& e) { return std::abs (e.bpm - mean) <= 0.025 * mean; });

        if (agree)
        {
            result.bpm = std::round (10.0 * mean) / 10.0;
            result.tempoConfidence = std::min (1.0, std::min_element (kept.begin(), kept.end(), [] (const auto& a, const auto& b)
                                                                      { return a.confidence < b.confidence; })->confidence);
        }
    }

    // Key: two or three windows of up to 20 s, and a long context window when they disagree.
    if (impl->keyModel == nullptr)
    {
        result.notice = keyModelNotice;
        return result;
    }

    const auto keyWindows = (double) n >= 60.0 * sampleRate ? 3 : (double) n >= 16.0 * sampleRate ? 2 : 0;
    std::vector<MusicKeyEstimate> keys;

    if (keyWindows > 0)
    {
        const auto length = std::min (n / keyWindows, (long long) (20.0 * sampleRate));

        for (int i = 0; i < keyWindows; ++i)
        {
            if (! keepGoing())
                return {};

            const auto start = i * (n - length) / (keyWindows - 1);
            MusicKeyEstimate estimate;
            const auto outcome = impl->keyWindow (buffer, sampleRate, (int) start, (int) length, keepGoing, estimate);

            if (outcome == Impl::Outcome::cancelled)
                return {};
            if (outcome == Impl::Outcome::failed)
                result.notice = keyFailedNotice;
            if (outcome == Impl::Outcome::estimate)
                keys.push_back (estimate);
        }

        if (! keepGoing())
            return {};

        if ((int) keys.size() == keyWindows)
            musicKeyConsensus (result, keys);
    }

    if ((double) n >= 60.0 * sampleRate && keys.size() == 3 && ! result.reliableKey())
    {
        const auto length = std::min (n, (long long) (120.0 * sampleRate));
        MusicKeyEstimate context;
        const auto outcome = impl->keyWindow (buffer, sampleRate, (int) ((n - length) / 2), (int) length, keepGoing, context);

        if (outcome == Impl::Outcome::cancelled)
            return {};
        if (outcome == Impl::Outcome::failed)
            result.notice = keyFailedNotice;
        if (outcome == Impl::Outcome::estimate)
            musicKeyWithContext (result, keys, context);
    }

    return result;
}
} // namespace teqo
