#include "cloud/JobUpload.h"

#include "service/ServiceConfig.h"
#include "workspace/RecipeValues.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace teqo
{
namespace
{
constexpr int negotiationTimeoutMs = 5000;
constexpr double uploadSampleRate = 44100.0;
constexpr int uploadBitsPerSample = 16;
constexpr int flacCompressionOption = 5;
constexpr std::size_t smallestFlacStream = 42;  // "fLaC", a block header and the stream information

ServiceFormPart formPart (const juce::String& name, const juce::String& fileName, const juce::String& contentType,
                          const juce::MemoryBlock& data)
{
    return { name, fileName, contentType, data };
}
} // namespace

bool offersFlacTransport (const JobHttpReply& reply)
{
    if (reply.status != 200)
        return false;

    const auto body = reply.json();
    const auto upload = body["upload"];

    return recipe::integerOr (body["schema_version"], 0) == 1
        && upload["codec"].isString() && upload["codec"].toString() == "flac"
        && recipe::integerOr (upload["sample_rate"], 0) == 44100
        && recipe::integerOr (upload["bits_per_sample"], 0) == 16;
}

bool negotiateFlacTransport (JobHttpClient& client)
{
    return offersFlacTransport (client.perform ({ serviceApiUrl ("/v1/jobs/audio-transport"), {} }, "GET", {}, negotiationTimeoutMs));
}

bool encodeUploadFlac (const juce::MemoryBlock& wav, juce::MemoryBlock& flac)
{
    juce::WavAudioFormat wavFormat;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wavFormat.createReaderFor (new juce::MemoryInputStream (wav, false), true));

    if (reader == nullptr || reader->sampleRate != uploadSampleRate
        || reader->bitsPerSample != static_cast<unsigned int> (uploadBitsPerSample) || reader->usesFloatingPointData
        || reader->numChannels < 1 || reader->numChannels > 2 || reader->lengthInSamples <= 0
        || reader->lengthInSamples * reader->numChannels > maxFlacUploadSamples)
        return false;

    flac.reset();
    auto* stream = new juce::MemoryOutputStream (flac, false);
    juce::FlacAudioFormat flacFormat;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flacFormat.createWriterFor (stream, uploadSampleRate, reader->numChannels, uploadBitsPerSample, {}, flacCompressionOption));

    if (writer == nullptr)
    {
        delete stream;
        return false;
    }

    const auto copied = writer->writeFromAudioReader (*reader, 0, -1);
    writer.reset();  // finishes the stream
    return copied && flac.getSize() >= smallestFlacStream;
}

juce::String flacUploadName (const juce::String& sourceName)
{
    if (sourceName.isEmpty())
        return {};

    const auto name = sourceName.fromLastOccurrenceOf ("/", false, false);
    const auto dot = name.lastIndexOfChar ('.');
    return (dot < 0 ? name : name.substring (0, dot)) + ".flac";
}

JobTarget jobUploadForm (const juce::String& url, const juce::String& jsonText, bool legacy, const JobUploadAudio& audio)
{
    JobTarget target { url, {} };

    if (audio.flacTransport && ! legacy)
        target.form.push_back (formPart ("toprocess", flacUploadName (audio.sourceName), "audio/flac", audio.flac));
    else
        target.form.push_back (formPart ("toprocess", audio.sourceName, "application/x-octet-stream", audio.wav));

    target.form.push_back (formPart ("metadata", audio.sourceName, "text/plain",
                                     juce::MemoryBlock (jsonText.toRawUTF8(), jsonText.getNumBytesAsUTF8())));
    return target;
}
} // namespace teqo
