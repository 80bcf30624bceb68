#include "cloud/AudioFileReading.h"

#include "cloud/AudioResampler.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace teqo
{
namespace
{
constexpr int blockFrames = 4096;
constexpr int maxChannels = 64;
constexpr double maxFrames = 2147483647.0;
constexpr juce::int64 defaultDecodedBytes = 128 * 1024 * 1024;
constexpr juce::int64 resultDecodedBytes = 256 * 1024 * 1024;
constexpr float resultPeakLimit = 0.95f;

juce::Result fail (const char* message)
{
    return juce::Result::fail (message);
}

// The limit in the general format: at most six significant digits, no trailing zeros.
juce::String limitText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", seconds);
    return text;
}

// True when every sample of every channel is finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}

// Scales the buffer so that its peak is no higher than the limit.
void limitPeak (juce::AudioBuffer<float>& buffer, float limit)
{
    float peak = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    if (peak > limit)
        buffer.applyGain (limit / peak);
}
} // namespace

juce::Result readStandaloneAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                      double targetSampleRate, juce::AudioBuffer<float>& out,
                                      double& durationSeconds, double maxSeconds, bool keepStereo,
                                      bool resultAudio, const std::function<bool()>& shouldContinue,
                                      juce::int64 maxDecodedBytes)
{
    jassert (shouldContinue != nullptr);

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return fail (audioFileMessage::unreadable);

    const auto sourceRate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    const auto fileChannels = static_cast<int> (reader->numChannels);

    // Samples narrower than a byte or wider than 64 bits are no real format, and the framework's
    // readers divide by a frame size of zero on the first, and loop for ever on frames wider
    // than their read buffer on the second.
    const auto bitsPerSample = static_cast<int> (reader->bitsPerSample);

    if (! (sourceRate > 0.0) || ! std::isfinite (sourceRate) || length < 1 || fileChannels < 1 || fileChannels > maxChannels
        || bitsPerSample < 8 || bitsPerSample > 64)
        return fail (audioFileMessage::emptyOrUnsupported);

    if (maxSeconds == 0.0)
        return fail (audioFileMessage::processingDisabled);

    const auto duration = static_cast<double> (length) / sourceRate;

    if (maxSeconds > 0.0 && duration > maxSeconds)
        return juce::Result::fail (audioFileMessage::tooLongStart + limitText (maxSeconds) + audioFileMessage::tooLongEnd);

    const auto outFrames = duration * targetSampleRate;

    if (static_cast<double> (length) > maxFrames || ! (targetSampleRate > 0.0) || ! std::isfinite (targetSampleRate)
        || ! std::isfinite (outFrames) || outFrames > maxFrames)
        return fail (audioFileMessage::rateUnsupported);

    const bool stereo = keepStereo && fileChannels == 2;
    const auto outChannels = stereo ? 2 : 1;
    const auto cap = maxDecodedBytes > 0 ? maxDecodedBytes : (keepStereo && resultAudio ? resultDecodedBytes : defaultDecodedBytes);
    const auto maxSamples = static_cast<double> (cap / 4);

    if (static_cast<double> (length) * outChannels > maxSamples || outFrames * outChannels > maxSamples)
        return fail (audioFileMessage::tooLarge);

    const auto frames = static_cast<int> (length);
    juce::AudioBuffer<float> scratch (fileChannels, blockFrames);
    juce::AudioBuffer<float> decoded (outChannels, frames);
    decoded.clear();

    for (int position = 0; position < frames;)
    {
        if (! shouldContinue())
            return fail (audioFileMessage::cancelled);

        const auto count = juce::jmin (blockFrames, frames - position);

        if (! reader->read (&scratch, 0, count, position, true, true))
            return fail (audioFileMessage::readFailed);

        if (stereo)
        {
            decoded.copyFrom (0, position, scratch, 0, 0, count);
            decoded.copyFrom (1, position, scratch, 1, 0, count);
        }
        else
        {
            for (int channel = 0; channel < fileChannels; ++channel)
                decoded.addFrom (0, position, scratch, channel, 0, count, 1.0f / static_cast<float> (fileChannels));
        }

        position += count;
    }

    if (sourceRate != targetSampleRate)
    {
        const auto newLength = static_cast<int> (juce::jmax (1.0, std::nearbyint (outFrames)));
        auto converted = resampleBuffer (decoded, sourceRate, targetSampleRate, newLength);

        if (converted.getNumChannels() != outChannels)
            return fail (audioFileMessage::rateUnsupported);

        decoded = std::move (converted);
    }

    // Every read is scanned: a NaN or infinity must never reach a clip, the output or an upload.
    if (! allFinite (decoded))
        return fail (audioFileMessage::notFinite);

    if (keepStereo && resultAudio)
        limitPeak (decoded, resultPeakLimit);

    if (! shouldContinue())
        return fail (audioFileMessage::cancelled);

    out = std::move (decoded);
    durationSeconds = duration;
    return juce::Result::ok();
}
} // namespace teqo
