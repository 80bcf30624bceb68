#include "processor/playback/StandaloneVocalEffects.h"

#include <array>
#include <cmath>

namespace teqo
{
namespace
{
// Beats of each note value, in the order of VocalLaneSettings' note names.

constexpr float echoFilterCoefficient = 0.45f;
constexpr float reverbOutputGain = 0.5f;
constexpr float echoOutputGain = 0.65f;
constexpr float quietLevel = 0.000031622776f; // -90 dBFS
constexpr double reverbTailSeconds = 16.0;
constexpr double longestEchoSeconds = 6.0; // four beats at the slowest tempo

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace

VocalLaneSettings StandaloneVocalEffects::usable (VocalLaneSettings settings) noexcept
{
    const VocalLaneSettings defaults;
    settings.volume = finiteOr (settings.volume, defaults.volume);
    settings.reverb = finiteOr (settings.reverb, defaults.reverb);
    settings.delay = finiteOr (settings.delay, defaults.delay);
    settings.tempo = finiteOr (settings.tempo, defaults.tempo);
    settings.feedback = finiteOr (settings.feedback, defaults.feedback);
    settings.decay = finiteOr (settings.decay, defaults.decay);
    return settings.clamped();
}

float StandaloneVocalEffects::roomSizeForDecay (float decaySeconds) noexcept
{
    const auto decay = juce::jlimit (VocalLaneSettings::minimumDecay, VocalLaneSettings::maximumDecay,
                                     finiteOr (decaySeconds, VocalLaneSettings {}.decay));
    return juce::jlimit (0.0f, 1.0f, (std::pow (0.854f, 1.6f / decay) - 0.7f) / 0.28f);
}

void StandaloneVocalEffects::prepare (double newSampleRate, VocalLaneSettings settings)
{
    sampleRate = std::isnormal (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const auto lineLength = (size_t) std::ceil (longestEchoSeconds * sampleRate) + 2;
    leftEcho.assign (lineLength, 0.0f);
    rightEcho.assign (lineLength, 0.0f);

    applyReverbParameters (usable (settings).decay);
    reverb.setSampleRate (sampleRate);

    const auto rampSamples = (int) std::floor (0.02 * sampleRate);

    for (auto* ramp : { &volume, &reverbSend, &echoSend, &echoTime, &feedback })
        ramp->reset (rampSamples);

    reset (settings);
}

void StandaloneVocalEffects::applyReverbParameters (float decay) noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = juce::exactlyEqual (decay, VocalLaneSettings {}.decay) ? 0.55f : roomSizeForDecay (decay);
    parameters.damping = 0.55f;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    decayInUse = decay;
}

void StandaloneVocalEffects::reset (VocalLaneSettings settings) noexcept
{
    settings = usable (settings);

    // The rate is the prepared one, so the reverb keeps its storage and only clears it.
    applyReverbParameters (settings.decay);
    reverb.setSampleRate (sampleRate);

    writePosition = 0;
    filled = 0;
    tailRemaining = 0;
    quietRun = 0;
    leftFilter = rightFilter = 0.0f;
    wetActive = echoActive = false;
    tailLength = tailSamplesFor (settings);

    volume.setCurrentAndTargetValue (settings.volume);
    reverbSend.setCurrentAndTargetValue (settings.reverb);
    echoSend.setCurrentAndTargetValue (settings.delay);
    feedback.setCurrentAndTargetValue (settings.feedback);
    echoTime.setCurrentAndTargetValue ((float) echoSamples (settings));
}

double StandaloneVocalEffects::echoSamples (const VocalLaneSettings& settings) const noexcept
{
    return VocalLaneSettings::beats (settings.noteIndex) * 60.0 / settings.tempo * sampleRate;
}

std::int64_t StandaloneVocalEffects::tailSamplesFor (const VocalLaneSettings& settings) const noexcept
{
    auto seconds = settings.reverb > 0.0f ? reverbTailSeconds : 0.0;

    if (settings.delay > 0.0f)
    {
        const auto repeats = settings.feedback > 0.0f ? std::ceil (std::log (0.00001) / std::log ((double) settings.feedback)) + 2.0 : 2.0;
        seconds = juce::jmax (seconds, echoSamples (settings) / sampleRate * repeats + 0.5);
    }

    return (std::int64_t) std::ceil (seconds * sampleRate);
}

float StandaloneVocalEffects::readEcho (const std::vector<float>& line, double readPosition) const noexcept
{
    const auto length = (std::int64_t) line.size();
    const auto whole = std::floor (readPosition);
    const auto first = (((std::int64_t) whole % length) + length) % length;
    const auto second = (first + 1) % length;
    // Slots not written since the reset hold no echo yet.
    const auto a = first < filled ? line[(size_t) first] : 0.0f;
    const auto b = second < filled ? line[(size_t) second] : 0.0f;
    return a + (b - a) * (float) (readPosition - whole);
}

int StandaloneVocalEffects::process (juce::AudioBuffer<float>& buffer, VocalLaneSettings settings, int liveSamples) noexcept
{
    settings = usable (settings);

    if (! juce::exactlyEqual (settings.decay, decayInUse))
        applyReverbParameters (settings.decay);

    volume.setTargetValue (settings.volume);
    reverbSend.setTargetValue (settings.reverb);
    echoSend.setTargetValue (settings.delay);
    echoTime.setTargetValue ((float) echoSamples (settings));
    feedback.setTargetValue (settings.feedback);
    tailLength = juce::jmax (tailLength, tailSamplesFor (settings));

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto live = liveSamples < 0 ? numSamples : juce::jmin (liveSamples, numSamples);
    const auto lineLength = leftEcho.size();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto processed = 0;

    if (lineLength == 0) // never prepared: nothing to run the echo in
        return 0;

    for (int i = 0; i < numSamples; ++i)
    {
        if (i >= live && tailRemaining <= 0)
        {
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = 0.0f;

            continue;
        }

        const auto v = volume.getNextValue();
        const auto rs = reverbSend.getNextValue();
        const auto es = echoSend.getNextValue();
        const auto t = echoTime.getNextValue();
        const auto fb = feedback.getNextValue();

        const auto inLeft = numChannels > 0 ? channels[0][i] : 0.0f;
        const auto inRight = numChannels > 1 ? channels[1][i] : inLeft;
        const auto xLeft = finiteOrZero (inLeft * v);
        const auto xRight = finiteOrZero (inRight * v);

        wetActive = wetActive || rs > 0.0f || es > 0.0f;
        echoActive = echoActive || es > 0.0f;

        auto outLeft = xLeft;
        auto outRight = xRight;

        if (wetActive)
        {
            auto reverbLeft = xLeft * rs;
            auto reverbRight = xRight * rs;
            reverb.processStereo (&reverbLeft, &reverbRight, 1);

            const auto readPosition = (double) writePosition - (double) t;
            const auto tapLeft = readEcho (leftEcho, readPosition);
            const auto tapRight = readEcho (rightEcho, readPosition);
            leftFilter += (tapLeft - leftFilter) * echoFilterCoefficient;
            rightFilter += (tapRight - rightFilter) * echoFilterCoefficient;
            leftEcho[(size_t) writePosition] = xLeft * es + leftFilter * fb;
            rightEcho[(size_t) writePosition] = xRight * es + rightFilter * fb;

            writePosition = (writePosition + 1) % lineLength;
            filled = juce::jmin (filled + 1, (int) lineLength);

            outLeft = xLeft + reverbOutputGain * reverbLeft + echoOutputGain * tapLeft;
            outRight = xRight + reverbOutputGain * reverbRight + echoOutputGain * tapRight;
        }

        if (numChannels == 1)
            channels[0][i] = (outLeft + outRight) * 0.5f;
        else
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = (c % 2) == 0 ? outLeft : outRight;

        processed = i + 1;

        if (i < live)
        {
            tailRemaining = wetActive ? tailLength : 0;
            quietRun = 0;
        }
        else
        {
            --tailRemaining;
            quietRun = juce::jmax (std::abs (outLeft), std::abs (outRight)) < quietLevel ? quietRun + 1 : 0;
            const auto quietLimit = echoActive ? juce::jmax (0.1 * sampleRate + t, 0.3 * sampleRate) : 0.3 * sampleRate;

            if ((double) quietRun > std::ceil (quietLimit))
                tailRemaining = 0;
        }
    }

    if (numChannels > 0)
        buffer.setNotClear();

    return processed;
}
} // namespace teqo
