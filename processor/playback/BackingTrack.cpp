#include "processor/playback/BackingTrack.h"

#include <algorithm>
#include <cmath>

namespace teqo
{
namespace
{
// Halves away from zero, as std::llround does.
long long roundSamples (double seconds, double rate) noexcept
{
    return std::llround (seconds * rate);
}

bool validRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0;
}

double number (const juce::var& object, const char* key, double fallback)
{
    const auto& value = object[key];
    return value.isVoid() || value.isUndefined() ? fallback : (double) value;
}
} // namespace

double BackingTrackData::effectiveDuration() const noexcept
{
    if (duration >= 0.0)
        return duration;

    if (audio == nullptr || ! validRate (sampleRate))
        return 0.0;

    return (double) audio->getNumSamples() / sampleRate;
}

double BackingTrackData::end() const
{
    if (! validRate (sampleRate))
        return start;

    return (double) (roundSamples (start, sampleRate) + roundSamples (effectiveDuration(), sampleRate)) / sampleRate;
}

juce::var BackingTrackData::state() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("id", id);
    object->setProperty ("path", path);
    object->setProperty ("name", name);
    object->setProperty ("start", start);
    object->setProperty ("sourceStart", sourceStart);
    object->setProperty ("duration", effectiveDuration());
    object->setProperty ("trimmed", trimmed);

    if (analysis.has_value())
        object->setProperty ("analysis", analysis->state());

    return juce::var (object.get());
}

bool BackingTrackData::restoreRange (const juce::var& range)
{
    const auto whole = audio != nullptr && validRate (sampleRate) ? (double) audio->getNumSamples() / sampleRate : 0.0;
    return setRange ({ number (range, "start", 0.0),
                       number (range, "sourceStart", 0.0),
                       number (range, "duration", whole),
                       range["trimmed"].isBool() ? (bool) range["trimmed"] : false });
}

juce::var StandaloneClipRange::saved() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("start", start);
    object->setProperty ("sourceStart", sourceStart);
    object->setProperty ("duration", duration);
    object->setProperty ("trimmed", trimmed);
    return juce::var (object);
}

StandaloneClipRange StandaloneClipRange::restore (const juce::var& value)
{
    const auto numberOf = [&value] (const char* key)
    {
        const auto& member = value[key];
        return member.isDouble() || member.isInt() || member.isInt64() ? (double) member : 0.0;
    };

    const auto& trimmed = value["trimmed"];
    return { numberOf ("start"), numberOf ("sourceStart"), numberOf ("duration"), trimmed.isBool() && (bool) trimmed };
}

bool BackingTrackData::setRange (const StandaloneClipRange& range)
{
    if (audio == nullptr || ! validRate (sampleRate))
        return false;

    const auto rate = sampleRate;
    const auto n = (long long) audio->getNumSamples();

    if (! std::isfinite (range.start) || range.start < 0.0 || range.start > maxStartSeconds)
        return false;

    if (! std::isfinite (range.sourceStart) || range.sourceStart < 0.0)
        return false;

    if (! std::isfinite (range.duration) || range.duration <= 0.0)
        return false;

    // Less than one sample beyond the end is rounding; the end clips it.
    if (range.sourceStart + range.duration > (double) n / rate + 1.0 / rate)
        return false;

    const auto s0 = roundSamples (range.sourceStart, rate);
    const auto s1 = std::min (roundSamples (range.sourceStart + range.duration, rate), n);

    if (s1 <= s0)
        return false;

    start = (double) roundSamples (range.start, rate) / rate;
    sourceStart = (double) s0 / rate;
    duration = (double) (s1 - s0) / rate;
    trimmed = range.trimmed;
    return true;
}

void BackingTrackData::add (juce::AudioBuffer<float>& buffer, long long position, GainRamp* gain, float fixedGain) const noexcept
{
    const auto blockLength = (long long) buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    const auto n = audio != nullptr ? (long long) audio->getNumSamples() : 0;
    const auto rate = sampleRate;

    long long offset = 0;
    long long skip = 0;
    long long src = 0;
    long long remaining = 0;

    if (audio != nullptr && validRate (rate))
    {
        const auto rel = position - roundSamples (start, rate);

        if (rel > 0)
            skip = rel;
        else
            offset = std::min (-rel, blockLength);

        src = roundSamples (sourceStart, rate) + skip;
        remaining = roundSamples (effectiveDuration(), rate) - skip;
    }

    if (audio == nullptr || ! validRate (rate) || offset == blockLength || src >= n || remaining <= 0 || channels <= 0)
    {
        if (gain != nullptr)
            gain->skip ((int) blockLength);

        return;
    }

    const auto count = (int) std::min ({ n - src, remaining, blockLength - offset });

    if (gain != nullptr)
        gain->skip ((int) offset);

    const auto trackChannels = audio->getNumChannels();
    const auto first = (int) offset;
    const auto from = (int) src;

    for (int i = 0; i < count; ++i)
    {
        const auto g = gain != nullptr ? gain->getNextValue() : fixedGain;

        if (channels == 1)
        {
            const auto sample = trackChannels >= 2
                                  ? 0.5f * (audio->getSample (0, from + i) + audio->getSample (1, from + i))
                                  : audio->getSample (0, from + i);
            buffer.getWritePointer (0)[first + i] += g * sample;
            continue;
        }

        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer (c)[first + i] += g * audio->getSample (std::min (c, trackChannels - 1), from + i);
    }

    if (gain != nullptr)
        gain->skip ((int) (blockLength - offset - count));
}

std::vector<std::pair<float, float>> backingOverview (const juce::AudioBuffer<float>& audio,
                                                      const std::function<bool()>& keepGoing)
{
    constexpr int maxPairs = 4096;
    const auto n = audio.getNumSamples();
    const auto block = std::max (1, (n + maxPairs - 1) / maxPairs);
    std::vector<std::pair<float, float>> peaks;
    peaks.reserve ((size_t) std::min (maxPairs, (n + block - 1) / block));

    for (int first = 0; first < n; first += block)
    {
        if (keepGoing != nullptr && ! keepGoing())
            break;

        auto low = 0.0f;
        auto high = 0.0f;
        const auto length = std::min (block, n - first);

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* samples = audio.getReadPointer (c, first);

            for (int i = 0; i < length; ++i)
            {
                low = std::min (low, samples[i]);
                high = std::max (high, samples[i]);
            }
        }

        peaks.emplace_back (low, high);
    }

    return peaks;
}
} // namespace teqo
