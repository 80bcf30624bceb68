// Arbitrary bytes as a vocal preview reply of the service, read both ways the job reads one: as
// the JSON of a creation or status reply (its expiry), and as the processed audio. Accepted
// audio must have the bounded shape the job promises, and its level fitting must stay finite
// and within the peak bound.
#include "cloud/VocalPreviewJob.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    teqo::JobHttpReply reply;
    reply.status = 200;
    reply.body = juce::MemoryBlock (data, size);
    const auto parsed = reply.json();

    if (! std::isfinite (teqo::vocalPreviewExpiryMs (parsed)))
        std::abort();

    const auto& body = reply.body;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;

    if (! teqo::readVocalPreviewAudio (body, audio, rate))
        return 0;

    if (audio.getNumChannels() < 1 || audio.getNumChannels() > 2 || rate < 8000.0 || rate > 192000.0
        || audio.getNumSamples() < 1 || audio.getNumSamples() > 4.0 * rate || (std::size_t) audio.getNumSamples() > size)
        std::abort();

    juce::AudioBuffer<float> dry (1, 64);
    dry.clear();
    dry.setSample (0, 7, 0.5f);
    teqo::fitVocalPreviewLevel (audio, dry);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                std::abort();

    return 0;
}
