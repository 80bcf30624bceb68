// The tuned audio of a source: a correction curve towards the nearest note of a key and scale,
// applied to the first channel by Rubber Band's R3 pitch shifter in real-time mode, and mixed
// with the dry signal wherever a pitch was found.
#include "standalone/tuning/SourceTuning.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace teqo
{
namespace
{
constexpr double pitchRate = 8000.0;
constexpr int pitchHop = 80;
constexpr double lowestVoicedHz = 60.0;
constexpr double highestVoicedHz = 1000.0;
constexpr double hysteresis = 0.2;
constexpr double correctionLimit = 1.2;
constexpr int block = 128;
constexpr int checkpointSamples = 4096;
constexpr float ceiling = 0.999f;

bool allowed (int note, int key, const juce::String& scale)
{
    static constexpr bool major[12] { true, false, true, false, true, true, false, true, false, true, false, true };
    static constexpr bool minor[12] { true, false, true, true, false, true, false, true, true, false, true, false };
    const auto pitchClass = ((note - key) % 12 + 12) % 12;

    if (scale == "chromatic")
        return true;
    return scale == "maj" ? major[pitchClass] : minor[pitchClass];
}

// The frame count of the pitch track of a source this long at this rate.
std::size_t pitchFrames (int samples, double sampleRate)
{
    return (std::size_t) ((long long) std::ceil ((double) samples * pitchRate / sampleRate) / pitchHop + 2);
}

// The pitch frame that a source sample belongs to, counted in 10 ms steps.
double framePosition (double sample, double sampleRate)
{
    return sample * pitchRate / sampleRate / pitchHop;
}
} // namespace

std::optional<SourceTuning::Correction> SourceTuning::correction (const PitchAnalysis& pitch, const SourceTuningSettings& settings,
                                                                 const std::function<bool()>& keepGoing)
{
    const auto amount = (double) settings.amount;
    const auto rest = 1.0f - settings.amount; // formed in float, as the amount is held
    const auto retune = -0.01 / ((double) rest * 0.12 + 0.008);
    const auto release = -2.0 / 3.0;

    Correction made;
    made.semitones.resize (pitch.pitchHz.size());
    made.voiced.resize (pitch.pitchHz.size());
    double state = 0.0;
    std::optional<int> previous;

    for (std::size_t f = 0; f < pitch.pitchHz.size(); ++f)
    {
        if (! keepGoing())
            return std::nullopt;

        const auto hz = pitch.pitchHz[f];
        std::optional<int> target;
        double raw = 0.0;

        if (hz >= lowestVoicedHz && hz <= highestVoicedHz)
        {
            const auto sung = 12.0 * std::log2 (hz / 440.0) + 69.0;
            auto candidate = (int) std::round (sung);
            auto distance = 100.0;

            // Strictly closer only, so a tie keeps the lower note.
            for (auto note = (int) std::floor (sung) - 2; note <= (int) std::ceil (sung) + 2; ++note)
            {
                if (allowed (note, settings.key, settings.scale) && std::abs (note - sung) < distance)
                {
                    candidate = note;
                    distance = std::abs (note - sung);
                }
            }

            target = ! previous.has_value() || std::abs (sung - candidate) + hysteresis < std::abs (sung - *previous) ? candidate : *previous;
            raw = std::clamp (*target - sung, -correctionLimit, correctionLimit) * amount;
            made.voiced[f] = 1.0f;
            made.anyVoiced = true;
        }

        // Without a pitch the correction falls back within 15 ms; above the voiced range at the
        // retune speed.
        const auto exponent = hz > 0.0 ? retune : release;
        state += (1.0 - std::exp (exponent)) * (raw - state);
        made.semitones[f] = (float) state;
        previous = target;
    }

    return made;
}

std::shared_ptr<const juce::AudioBuffer<float>> SourceTuning::render (const juce::AudioBuffer<float>& source, double sampleRate,
                                                                      SourceTuningSettings settings,
                                                                      const std::function<bool()>& keepGoing,
                                                                      std::shared_ptr<const PitchAnalysis> analysis,
                                                                      std::function<void (float)> progress)
{
    const auto report = [&progress] (float value)
    {
        if (progress)
            progress (value);
    };

    const auto samples = source.getNumSamples();
    const auto matches = analysis != nullptr && analysis->sampleRate == sampleRate && analysis->sampleCount == samples
                      && analysis->pitchHz.size() == pitchFrames (samples, sampleRate);

    if (! matches)
    {
        const std::function<void (float)> scaled = [&report] (float value) { report (value * 0.3f); };
        analysis = analysePitch (source, sampleRate, keepGoing, progress ? scaled : std::function<void (float)>());
    }

    if (analysis == nullptr || ! keepGoing())
        return nullptr;

    const auto made = correction (*analysis, settings, keepGoing);
    if (! made.has_value())
        return nullptr;

    const auto* dry = source.getReadPointer (0);
    auto tuned = std::make_shared<juce::AudioBuffer<float>> (1, samples);

    if (! made->anyVoiced)
    {
        tuned->copyFrom (0, 0, dry, samples);
        report (1.0f);
        return tuned;
    }

    const auto& curve = made->semitones;
    const auto lastFrame = (double) (curve.size() - 1);

    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher shifter ((size_t) sampleRate, 1,
                       Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner
                           | Stretcher::OptionFormantPreserved | Stretcher::OptionPitchHighConsistency);
    if (shifter.getEngineVersion() != 3)
        return nullptr;

    const auto semitonesAt = [&] (long long position)
    {
        const auto t = std::clamp (framePosition ((double) position, sampleRate), 0.0, lastFrame);
        const auto first = (std::size_t) t;
        const auto second = std::min (first + 1, curve.size() - 1);
        return curve[first] + (float) (t - (double) first) * (curve[second] - curve[first]);
    };

    shifter.setMaxProcessSize (block);
    shifter.setPitchScale (std::pow (2.0, semitonesAt (0) / 12.0));

    // The shifter's input starts with its preferred pad of silence, and its output is L samples
    // late; the silent tail lets the last of the source come out.
    const auto pad = (long long) shifter.getPreferredStartPad();
    const auto latency = (long long) shifter.getStartDelay();
    const auto total = (long long) samples + latency + block;

    // A pitch set before a block is heard in the output of the source that went in pad + L
    // samples earlier: the curve is read there.
    const auto heard = pad + latency;

    std::vector<float> input ((std::size_t) total, 0.0f);
    std::vector<float> shifted ((std::size_t) total, 0.0f);
    std::copy (dry, dry + samples, input.begin());

    long long written = 0;
    std::vector<float> overflow ((std::size_t) block * 8);
    const auto collect = [&]
    {
        for (auto ready = shifter.available(); ready > 0; ready = shifter.available())
        {
            const auto room = std::max (0LL, total - written);
            auto* target = room > 0 ? shifted.data() + written : overflow.data();
            const auto count = std::min<long long> (ready, room > 0 ? room : (long long) overflow.size());
            float* channels[] { target };
            shifter.retrieve (channels, (size_t) count);
            written += count;
        }
    };

    std::vector<float> silence ((std::size_t) block, 0.0f);
    for (long long fed = 0; fed < pad; fed += block)
    {
        const float* channels[] { silence.data() };
        shifter.process (channels, (size_t) std::min<long long> (block, pad - fed), false);
        collect();
    }

    for (long long position = 0; position < total; position += block)
    {
        if (! keepGoing())
            return nullptr;

        report (0.3f + 0.65f * (float) position / (float) total);

        const auto count = std::min<long long> (block, total - position);
        shifter.setPitchScale (std::pow (2.0, semitonesAt (position - heard) / 12.0));
        const float* channels[] { input.data() + position };
        shifter.process (channels, (size_t) count, position + count >= total);
        collect();
    }

    // The dry and shifted signals cross over with the voicing, smoothed over 10 ms.
    const auto& voiced = made->voiced;
    const auto follow = 1.0 - std::exp (-1.0 / (sampleRate * 0.01));
    const auto* wet = shifted.data();
    auto* out = tuned->getWritePointer (0);
    double mix = 0.0;

    for (int i = 0; i < samples; ++i)
    {
        if (i % checkpointSamples == 0 && ! keepGoing())
            return nullptr;

        const auto frame = std::min ((std::size_t) framePosition (i, sampleRate), voiced.size() - 1);
        mix += ((double) voiced[frame] - mix) * follow;
        const auto y = (float) ((1.0 - mix) * dry[i] + mix * wet[(long long) i + latency]);

        if (! std::isfinite (y))
            return nullptr;
        out[i] = y;
    }

    if (const auto peak = tuned->getMagnitude (0, 0, samples); peak > ceiling)
        tuned->applyGain (ceiling / peak);

    report (1.0f);
    return tuned;
}
} // namespace teqo
