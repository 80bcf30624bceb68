#include "processor/auditions/WorkspaceAuditionBus.h"

#include <cmath>

namespace teqo
{
void WorkspaceAuditionBus::prepare (double newSampleRate)
{
    const juce::SpinLock::ScopedLockType hold (lock);
    const auto finished = finishedGeneration.load (std::memory_order_relaxed) == generation;
    startSample = currentPosition();
    playing = playing && ! finished && newSampleRate == sampleRate;
    sampleRate = newSampleRate;
    publish (true);
}

bool WorkspaceAuditionBus::startShared (std::uint64_t newOwner, const juce::String& newId, Audio newAudio, double audioRate,
                                        float newGain, double startSeconds, bool play)
{
    const juce::SpinLock::ScopedLockType hold (lock);

    if (audioRate != sampleRate || ! std::isfinite (startSeconds))
        return false;

    owner = newOwner;
    id = newId;
    audio = std::move (newAudio);
    stoppedOwner.exchange (noOwner);

    const auto length = audioLength();
    const auto wanted = std::llround (sampleRate * startSeconds);
    startSample = (int) juce::jlimit ((long long) 0, (long long) length, (long long) wanted);
    gain = newGain;
    playing = play && startSample < length;
    publish (true);
    return true;
}

bool WorkspaceAuditionBus::start (std::uint64_t newOwner, const juce::String& newId, juce::AudioBuffer<float> newAudio,
                                  double audioRate, float newGain, double startSeconds, bool play)
{
    auto shared = std::make_shared<const juce::AudioBuffer<float>> (std::move (newAudio));
    return startShared (newOwner, newId, std::move (shared), audioRate, newGain, startSeconds, play);
}

void WorkspaceAuditionBus::pause (std::uint64_t caller, const juce::String& idPrefix)
{
    const juce::SpinLock::ScopedLockType hold (lock);

    if (caller != owner || ! id.startsWith (idPrefix))
        return;

    startSample = currentPosition();
    playing = false;
    publish (true);
}

void WorkspaceAuditionBus::seek (std::uint64_t caller, const juce::String& itemId, double startSeconds)
{
    const juce::SpinLock::ScopedLockType hold (lock);

    if (caller != owner || id != itemId || ! std::isfinite (startSeconds))
        return;

    const auto finished = finishedGeneration.load (std::memory_order_relaxed) == generation;
    const auto length = audioLength();
    const auto wanted = std::llround (sampleRate * startSeconds);
    startSample = (int) juce::jlimit ((long long) 0, (long long) length, (long long) wanted);
    playing = playing && ! finished;
    publish (true);
}

void WorkspaceAuditionBus::setGain (std::uint64_t caller, float newGain)
{
    const juce::SpinLock::ScopedLockType hold (lock);

    if (caller != owner)
        return;

    gain = newGain;
    publish (false);
}

juce::var WorkspaceAuditionBus::status (std::uint64_t caller) const
{
    auto* result = new juce::DynamicObject();
    const juce::var object (result);
    const juce::SpinLock::ScopedLockType hold (lock);

    if (caller != owner)
    {
        result->setProperty ("id", juce::String());
        result->setProperty ("playing", false);
        result->setProperty ("positionSeconds", 0.0);
        result->setProperty ("durationSeconds", 0.0);
        return object;
    }

    const auto sounding = playing && finishedGeneration.load (std::memory_order_relaxed) != generation
                       && stoppedOwner.load() != owner;
    result->setProperty ("id", id);
    result->setProperty ("playing", sounding);
    result->setProperty ("positionSeconds", (double) currentPosition() / sampleRate);
    result->setProperty ("durationSeconds", (double) audioLength() / sampleRate);
    return object;
}

double WorkspaceAuditionBus::preparedSampleRate() const
{
    const juce::SpinLock::ScopedLockType hold (lock);
    return sampleRate;
}

void WorkspaceAuditionBus::publish (bool newGeneration)
{
    if (newGeneration)
        ++generation;

    auto& frame = frames.writing();
    frame.audio = audio;
    frame.sampleRate = sampleRate;
    frame.startSample = startSample;
    frame.gain = gain;
    frame.playing = playing;
    frame.generation = generation;
    frame.owner = owner;
    frames.publish();
}

// Where the audition is: where the audio thread left the current frame once it has played
// some of it, else where the frame starts.
int WorkspaceAuditionBus::currentPosition() const noexcept
{
    return renderedGeneration.load (std::memory_order_relaxed) == generation ? renderedPosition.load (std::memory_order_relaxed)
                                                                              : startSample;
}

bool WorkspaceAuditionBus::render (juce::AudioBuffer<float>& out, double deviceRate, bool enabled) noexcept
{
    if (! enabled || rendering.exchange (true))
        return false;

    const auto& frame = frames.read();

    if (frame.generation != renderGeneration)
    {
        renderGeneration = frame.generation;
        renderPosition = frame.startSample;
    }

    const auto* samples = frame.audio.get();

    if (! frame.playing || finishedGeneration.load (std::memory_order_relaxed) == frame.generation
        || stoppedOwner.load() == frame.owner || frame.sampleRate != deviceRate || samples == nullptr
        || samples->getNumChannels() == 0)
    {
        rendering.store (false);
        return false;
    }

    out.clear();
    const auto length = samples->getNumSamples();
    const auto count = juce::jlimit (0, out.getNumSamples(), length - renderPosition);
    const auto audioChannels = samples->getNumChannels();
    const auto outputChannels = out.getNumChannels();

    if (count > 0)
    {
        for (int channel = 0; channel < outputChannels; ++channel)
        {
            auto written = false;
            const auto take = [&] (int source, float channelGain)
            {
                const auto* from = samples->getReadPointer (source, renderPosition);

                if (written)
                    out.addFrom (channel, 0, from, count, channelGain);
                else
                    out.copyFrom (channel, 0, from, count, channelGain);

                written = true;
            };

            if (outputChannels == 1 && audioChannels == 2)
            {
                // Both channels of a stereo audition, mixed down for a mono output.
                if (! samples->hasBeenCleared())
                    for (int source = 0; source < 2; ++source)
                        take (source, frame.gain * 0.5f);
            }
            else if (! samples->hasBeenCleared())
            {
                take (juce::jmin (channel, audioChannels - 1), frame.gain);
            }
        }
    }

    renderPosition += count;
    renderedPosition.store (renderPosition, std::memory_order_relaxed);
    renderedGeneration.store (frame.generation, std::memory_order_relaxed);

    if (renderPosition >= length)
        finishedGeneration.store (frame.generation, std::memory_order_relaxed);

    rendering.store (false);
    return true;
}
} // namespace teqo
