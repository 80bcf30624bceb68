#include "processor/ara/YourPlaybackRenderer.h"

#include "processor/ara/YourDocumentController.h"
#include "processor/capture/HostTimelinePosition.h"

#include <algorithm>
#include <cmath>

namespace teqo
{
YourPlaybackRenderer::YourPlaybackRenderer (YourDocumentController& controllerToUse)
    : controller (controllerToUse)
{
    controller.addChangeListener (this);
}

YourPlaybackRenderer::~YourPlaybackRenderer()
{
    cancelPendingUpdate();
    controller.removeChangeListener (this);
}

void YourPlaybackRenderer::publishTransportInto (std::shared_ptr<HostTimelineState> state)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (state == nullptr || state == transport)
        return;

    transport = std::move (state);
    transportTarget.store (transport.get());
    controller.transportStates.push_back (transport);
}

void YourPlaybackRenderer::prepareToPlay (double sampleRate, int, int, bool)
{
    rate.store (sampleRate);

    if (juce::MessageManager::existsAndIsCurrentThread())
        reload();
    else
        triggerAsyncUpdate();
}

void YourPlaybackRenderer::releaseResources()
{
    rate.store (0.0);
}

void YourPlaybackRenderer::reload()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The host's model is whole again only at the end of its edit cycle, which sends a change
    // message of its own.
    if (controller.isHostEditingDocument())
        return;

    auto& frame = frames.writing();
    frame.entries.clear();
    frame.sampleRate = rate.load();

    if (frame.sampleRate > 0.0)
    {
        const auto& document = controller.getDocument();
        const juce::ScopedReadLock read (controller.resultsLock);
        const auto results = controller.publishedResults();

        for (auto* region : playbackRegions)
        {
            if ((int) frame.entries.size() >= maxRegions)
                break;

            if (region == nullptr || ! document.contains (region))
                continue;

            const auto found = results->find (region);

            if (found == results->end() || found->second == nullptr)
                continue;

            const auto& clip = found->second;
            const auto playDuration = region->durationInPlaybackTime();

            if (! (clip->rate > 0.0) || clip->original.getNumSamples() == 0 || ! (playDuration > 0.0))
                continue;

            const auto timeScale = region->durationInModificationTime() / playDuration;
            Entry entry;
            entry.clip = clip;
            entry.startSample = (std::int64_t) std::llround (region->startInPlaybackTime() * frame.sampleRate);
            entry.endSample = (std::int64_t) std::llround (region->endInPlaybackTime() * frame.sampleRate);
            entry.clipSampleAtStart = (region->startInModificationTime() - clip->sourceStart) * clip->rate
                                    + ((double) entry.startSample / frame.sampleRate - region->startInPlaybackTime()) * timeScale * clip->rate;
            entry.clipSamplesPerSample = timeScale * clip->rate / frame.sampleRate;

            if (std::isfinite (entry.clipSampleAtStart) && std::isfinite (entry.clipSamplesPerSample) && entry.endSample > entry.startSample)
                frame.entries.push_back (std::move (entry));
        }
    }

    frames.publish();
}

//==============================================================================
YourPlaybackRenderer::Glide YourPlaybackRenderer::blendFor (AraArchivedClip& clip, int samples) noexcept
{
    const auto target = juce::jlimit (0.0f, 1.0f, clip.blend.load());
    const auto snap = clip.snapBlend.exchange (false);
    const auto* known = std::find_if (glides.begin(), glides.end(), [&] (const Glide& g) { return g.clip == &clip; });

    // A clip heard for the first time starts at its blend.
    Glide glide { &clip, target, target, 0.0f };

    if (known != glides.end() && ! snap)
    {
        const auto perSample = (float) (1.0 / (glideSeconds * std::max (1.0, rate.load())));
        const auto distance = target - known->current;
        const auto reach = perSample * (float) samples;
        glide.current = known->current;
        glide.target = std::abs (distance) <= reach ? target : known->current + std::copysign (reach, distance);
        glide.step = (glide.target - glide.current) / (float) std::max (1, samples);
    }

    // The next block starts where this one ends.
    for (auto& slot : nextGlides)
    {
        if (slot.clip == nullptr)
        {
            slot = { &clip, glide.target, target, 0.0f };
            break;
        }
    }

    return glide;
}

bool YourPlaybackRenderer::processBlock (juce::AudioBuffer<float>& buffer, bool realtime, const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    writeTransport (position);

    const auto& frame = frames.read();
    const auto numSamples = buffer.getNumSamples();
    const auto outputs = buffer.getNumChannels();
    buffer.clear();

    nextGlides.fill ({});

    const auto sample = hostPosition::sampleOf (position, frame.sampleRate);
    const auto sounding = (position.getIsPlaying() || ! realtime) && sample.has_value() && frame.sampleRate == rate.load();
    auto rendered = false;

    for (const auto& entry : frame.entries)
    {
        auto& clip = *entry.clip;
        const auto glide = blendFor (clip, numSamples);

        if (! sounding)
            continue;

        const auto blockStart = *sample;
        const auto from = std::max (entry.startSample, blockStart);
        const auto to = std::min (entry.endSample, blockStart + numSamples);

        if (from >= to)
            continue;

        const auto originalLength = clip.original.getNumSamples();
        const auto processedLength = clip.processed.getNumSamples();
        const auto clipChannels = clip.original.getNumChannels();
        const auto processedChannels = clip.processed.getNumChannels();

        for (int channel = 0; channel < outputs && clipChannels > 0; ++channel)
        {
            const auto source = std::min (channel, clipChannels - 1);
            const auto* original = clip.original.getReadPointer (source);
            const auto* processed = processedChannels > 0 ? clip.processed.getReadPointer (std::min (source, processedChannels - 1)) : nullptr;
            auto* out = buffer.getWritePointer (channel);
            auto gain = glide.current + glide.step * (float) (from - blockStart);

            for (auto s = from; s < to; ++s, gain += glide.step)
            {
                const auto index = (std::int64_t) std::floor (entry.clipSampleAtStart + (double) (s - entry.startSample) * entry.clipSamplesPerSample);

                if (index < 0 || index >= originalLength)
                    continue;

                const auto dry = original[index];
                const auto wet = processed != nullptr && index < processedLength ? processed[index] : dry;
                out[s - blockStart] += dry + gain * (wet - dry);
                rendered = true;
            }
        }
    }

    std::swap (glides, nextGlides);
    return rendered;
}

void YourPlaybackRenderer::writeTransport (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    auto* target = transportTarget.load();

    if (target == nullptr)
        return;

    const auto sampleRate = rate.load();
    HostTimelineFrame frame;
    frame.sampleRate = sampleRate > 0.0 ? sampleRate : frame.sampleRate;
    frame.isPlaying = position.getIsPlaying();

    if (const auto sample = hostPosition::sampleOf (position, frame.sampleRate))
    {
        frame.hasSamplePosition = true;
        frame.samplePosition = *sample;
    }

    hostPosition::fillMusicalPosition (frame, position);
    frame.steadyClockSeconds = hostPosition::steadyClockSeconds();
    frame.valid = true;
    target->write (frame);
}
} // namespace teqo
