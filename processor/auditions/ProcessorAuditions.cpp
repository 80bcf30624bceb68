#include "processor/auditions/ProcessorAuditions.h"

#include "cloud/AudioResampler.h"

#include <cmath>

namespace teqo
{
namespace
{
bool playableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= 8000.0 && rate <= 384000.0;
}
} // namespace

void ProcessorAuditions::useSharedBus (std::shared_ptr<WorkspaceAuditionBus> documentBus)
{
    shared = std::move (documentBus);
    sharedForAudio.store (shared.get());
}

void ProcessorAuditions::prepare (double deviceRate)
{
    bus.prepare (deviceRate);

    if (shared != nullptr && shared->hostRenderers.load() == 0)
        shared->prepare (deviceRate);
}

std::optional<ProcessorAuditions::PreparedAudio> ProcessorAuditions::preparePreview (const juce::AudioBuffer<float>& audio,
                                                                                     double sourceRate, double startSeconds,
                                                                                     double deviceRate) const
{
    const auto targetRate = shared != nullptr ? shared->preparedSampleRate() : deviceRate;
    const auto channels = audio.getNumChannels();

    if (! playableRate (targetRate) || ! playableRate (sourceRate) || ! std::isfinite (startSeconds) || startSeconds < 0.0
        || channels < 1 || channels > 2 || audio.getNumSamples() < 1)
        return std::nullopt;

    if (sourceRate == targetRate)
        return PreparedAudio { audio, targetRate };

    auto converted = resampleBuffer (audio, sourceRate, targetRate,
                                     resampledLengthRoundedUp (audio.getNumSamples(), sourceRate, targetRate));

    if (converted.getNumSamples() == 0)
        return std::nullopt;

    return PreparedAudio { std::move (converted), targetRate };
}

bool ProcessorAuditions::startPreview (PreparedAudio prepared, const juce::String& auditionId, double startSeconds,
                                       bool play, float volume)
{
    if (shared != nullptr)
        return shared->start (owner, auditionId, std::move (prepared.audio), prepared.sampleRate, volume, startSeconds, play);

    const auto rate = prepared.sampleRate;
    const auto lengthSeconds = (double) prepared.audio.getNumSamples() / rate;
    buffer = std::move (prepared.audio);
    sampleRate = rate;
    id = auditionId;
    position.store ((int) std::llround (juce::jmin (lengthSeconds, startSeconds) * rate));
    bus.prepare (rate);
    const auto started = bus.startShared (owner, auditionId, buffer.sharedSamples(), rate, 1.0f, position.load() / rate, play);
    playing.store (started);
    return started;
}

bool ProcessorAuditions::startJob (const juce::String& jobId, juce::AudioBuffer<float> audio, double deviceRate)
{
    const auto resumes = jobId == id && position.load() < audio.getNumSamples();

    if (! resumes)
        position.store (0);

    buffer = std::move (audio);
    id = jobId;
    sampleRate = deviceRate;
    bus.prepare (deviceRate);
    const auto started = bus.startShared (owner, jobId, buffer.sharedSamples(), deviceRate, 1.0f,
                                          position.load() / deviceRate, true);
    playing.store (started);
    return started;
}

void ProcessorAuditions::pauseAll()
{
    if (shared != nullptr)
        shared->pause (owner, {});

    bus.pause (owner, {});
    playing.store (false);
}

void ProcessorAuditions::pauseMatching (const juce::String& idPrefix)
{
    if (shared != nullptr)
        shared->pause (owner, idPrefix);

    if (id.startsWith (idPrefix))
    {
        playing.store (false);
        bus.pause (owner, idPrefix);
    }
}

void ProcessorAuditions::forget (const juce::String& auditionId)
{
    if (id != auditionId)
        return;

    playing.store (false);
    bus.pause (owner, auditionId);
    buffer = SharedAudioBuffer();
    id = {};
}

void ProcessorAuditions::seek (const juce::String& itemId, double startSeconds)
{
    if (shared != nullptr)
        return shared->seek (owner, itemId, startSeconds);

    if (id != itemId || ! std::isfinite (startSeconds))
        return;

    const auto length = buffer.sharedSamples() != nullptr ? buffer.sharedSamples()->getNumSamples() : 0;
    const auto wanted = std::llround (juce::jmax (0.0, startSeconds) * sampleRate);
    position.store ((int) juce::jlimit ((long long) 0, (long long) length, (long long) wanted));
    bus.seek (owner, itemId, position.load() / sampleRate);
}

void ProcessorAuditions::setSharedGain (float gain)
{
    if (shared != nullptr)
        shared->setGain (owner, gain);
}

juce::var ProcessorAuditions::status() const
{
    if (shared != nullptr)
        return shared->status (owner);

    auto result = bus.status (owner);
    result.getDynamicObject()->setProperty ("id", id);
    result.getDynamicObject()->setProperty ("positionSeconds", (double) position.load() / juce::jmax (sampleRate, 1.0));
    result.getDynamicObject()->setProperty ("playing", playing.load() && (bool) result["playing"]);
    return result;
}

bool ProcessorAuditions::render (juce::AudioBuffer<float>& block, double deviceRate, const AuditionBlockers& blockers,
                                 VolumeRamp* volumeRamp, float volume, std::atomic<bool>& resetPending) noexcept
{
    if (auto* sharedBusNow = sharedForAudio.load())
    {
        if (blockers.recordData || blockers.processing || blockers.captureArmed || blockers.recordRequested)
        {
            sharedBusNow->stopOwner (owner);
            return false;
        }

        // A host editor renderer plays the shared bus; the callback leaves its output alone.
        if (sharedBusNow->hostRenderers.load() > 0)
            return false;

        // The shared bus already carries the playback volume as its gain.
        return sharedBusNow->render (block, deviceRate, ! blockers.offline);
    }

    if (! playing.load() || blockers.recordData || blockers.processing || blockers.standaloneRecordStarting
        || blockers.captureArmed || blockers.recordRequested || blockers.offline)
        return false;

    if (! bus.render (block, deviceRate, true))
        return false;

    position.store (bus.lastRenderedPosition());

    if (volumeRamp != nullptr)
    {
        if (resetPending.exchange (false))
            volumeRamp->setCurrentAndTargetValue (volume);

        volumeRamp->setTargetValue (volume);
        const auto channels = block.getNumChannels();

        if (channels == 0)
            volumeRamp->skip (block.getNumSamples());

        for (int sample = 0; sample < block.getNumSamples() && channels > 0; ++sample)
        {
            const auto gain = volumeRamp->getNextValue();

            for (int channel = 0; channel < channels; ++channel)
                block.getWritePointer (channel)[sample] *= gain;
        }

        block.setNotClear();
    }

    return true;
}
} // namespace teqo
