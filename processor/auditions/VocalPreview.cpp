#include "processor/auditions/VocalPreview.h"

#include "cloud/VocalPreviewAudio.h"

#include <chrono>

namespace teqo
{
double VocalPreview::wallClockMilliseconds() noexcept
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return (double) std::chrono::duration_cast<std::chrono::microseconds> (now).count() / 1000.0;
}

VocalPreview::VocalPreview (Clock clockToUse)
    : object (new juce::DynamicObject()),
      clock (std::move (clockToUse))
{
}

void VocalPreview::setAudio (juce::AudioBuffer<float> dryAudio, juce::AudioBuffer<float> wetAudio, double expiresAtMs, double rate)
{
    dry = std::move (dryAudio);
    wet = std::move (wetAudio);
    expiresAt.exchange (expiresAtMs);
    sampleRate = rate;
}

void VocalPreview::setAttribution (const juce::String& previewId, const juce::String& previewVoice,
                                   const juce::String& previewMicrophone, int previewTranspose)
{
    id = previewId;
    voice = previewVoice;
    microphone = previewMicrophone;
    transpose = previewTranspose;
}

bool VocalPreview::isUsable() const
{
    const auto now = clock();
    return now < expiresAt.load() && now < policyValidUntil.load() && wet.read().getNumSamples() > 0;
}

juce::MemoryBlock VocalPreview::wavBytes (bool dryAudio) const
{
    const auto& audio = (dryAudio ? dry : wet).read();

    if (! isUsable() || audio.getNumChannels() == 0 || audio.getNumSamples() == 0)
        return {};

    return previewWav (audio, sampleRate);
}

void VocalPreview::follow (std::int64_t hostStartSample, bool dryAudio)
{
    auto& frame = frames.writing();
    frame.dry = dry.sharedSamples();
    frame.wet = wet.sharedSamples();
    frame.sampleRate = sampleRate;
    frame.hostStartSample = hostStartSample;
    frames.publish();

    playsDry.store (dryAudio);
    following.store (true);
}

void VocalPreview::clear()
{
    following.store (false);
    frames.writing() = {};
    frames.publish();

    dry = SharedAudioBuffer();
    wet = SharedAudioBuffer();
    expiresAt.store (0.0);
    id = {};
    voice = {};
    microphone = {};
    object = juce::var (new juce::DynamicObject());
}

void VocalPreview::renderFollow (juce::AudioBuffer<float>& block, std::optional<std::int64_t> blockPosition, double deviceRate) noexcept
{
    const auto now = clock();

    if (now >= expiresAt.load() || now >= policyValidUntil.load())
    {
        following.store (false);
        return;
    }

    const auto& frame = frames.read();

    if (frame.sampleRate != deviceRate || ! blockPosition.has_value())
        return;

    const auto blockStart = *blockPosition;

    const auto* source = (playsDry.load() ? frame.dry : frame.wet).get();

    if (source == nullptr || source->getNumChannels() == 0 || block.getNumChannels() == 0)
        return;

    const auto from = juce::jmax (blockStart, frame.hostStartSample);
    const auto to = juce::jmin (blockStart + block.getNumSamples(), frame.hostStartSample + source->getNumSamples());

    if (to <= from)
        return;

    const auto count = (int) (to - from);
    const auto sourceStart = (int) (from - frame.hostStartSample);
    const auto outputStart = (int) (from - blockStart);

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        block.copyFrom (channel, outputStart, *source, juce::jmin (channel, source->getNumChannels() - 1), sourceStart, count);
}
} // namespace teqo
