// Arbitrary replies to the checks before a job is sent: the audio transport offer, the dirovi
// zoda pass and the processing access. Each must come to a yes or a no without a crash or
// undefined behaviour, and a pass's proof goes into the metadata only as the two texts it needs.
#include "cloud/JobAccessChecks.h"
#include "cloud/JobUpload.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const juce::String deviceToken = juce::String::repeatedString ("ab", 32);

// The selections that ask the processing access, one per input.
const char* const selections[] = {
    R"({"clone": {"id": "x"}, "quality": "hq", "qualityQuote": {"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 3}})",
    R"({"voice": "Ava", "processingMode": "clean_only", "cleanup": {"denoise": true}})",
    R"({"voice": "Ava", "processingMode": "enhance"})",
    R"({"voice": "Ava", "choir": {"count": 4}})",
    R"({"voice": "Ava", "sourceCleanup": {"enabled": true, "denoise": true}})",
};

juce::MemoryBlock clipWav()
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat format;
    juce::AudioBuffer<float> audio (1, 2000);
    audio.clear();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 2000.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const auto wav = clipWav();
    static constexpr int statuses[] = { 200, 200, 200, 404, 405, 501, 401, 409, 500, 0 };
    const auto flags = data[0];
    teqo::JobHttpReply reply;
    reply.status = statuses[flags % std::size (statuses)];
    reply.body.append (data + 1, size - 1);

    [[maybe_unused]] const auto flac = teqo::offersFlacTransport (reply);

    const teqo::JobRequestFunction send = [&] (const teqo::JobTarget&, const juce::String&, const juce::String&, int) { return reply; };

    juce::DynamicObject metadata;
    metadata.setProperty ("dirovi_zoda", (flags & 0x80) != 0 ? juce::var ("carried") : juce::var());

    if (teqo::checkDiroviZoda (send, "token", deviceToken, metadata).wasOk())
    {
        const auto proof = metadata.getProperty ("dirovi_zoda");

        if (proof.isObject() && (proof["session_id"].toString().isEmpty() || proof["device_token"].toString() != deviceToken))
            std::abort();
    }

    const auto selection = juce::JSON::parse (selections[(flags >> 4) % std::size (selections)]);
    [[maybe_unused]] const auto access = teqo::checkProcessingAccess (send, "token", selection, wav);
    [[maybe_unused]] const auto ownProof = teqo::diroviZodaProcessingProof (reply.json(), deviceToken);
    return 0;
}
