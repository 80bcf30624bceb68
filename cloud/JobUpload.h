#pragma once

#include "cloud/JobHttp.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// The failure of a clip whose audio cannot be prepared for upload.
inline constexpr const char* uploadPreparationError = "Unable to prepare the recording. Please try again.";

// The largest clip the FLAC upload takes, in samples over all channels.
inline constexpr juce::int64 maxFlacUploadSamples = 33554432;

// True when the service's audio-transport reply offers FLAC uploads: status 200 and a JSON body
// with "schema_version" 1 and "upload" {"codec" "flac", "sample_rate" 44100,
// "bits_per_sample" 16}. Pure; any thread.
bool offersFlacTransport (const JobHttpReply& reply);

// Asks the service (GET /v1/jobs/audio-transport, no extra headers, 5 s to connect) whether it
// takes FLAC uploads; every failure means WAV. Job thread.
bool negotiateFlacTransport (JobHttpClient& client);

// Encodes a clip's WAV bytes (44100 Hz, 16-bit integer, mono or stereo, 1 to 33554432 samples
// over all channels) as FLAC into `flac`; false for any other WAV or when the encoder fails.
// Any thread except the message and audio threads.
bool encodeUploadFlac (const juce::MemoryBlock& wav, juce::MemoryBlock& flac);

// The audio of one job's upload: the clip's WAV, and its FLAC when the service takes FLAC.
struct JobUploadAudio
{
    juce::String sourceName;
    juce::MemoryBlock wav;
    juce::MemoryBlock flac;
    bool flacTransport = false;
};

// The upload form to the URL: "toprocess" with the audio (FLAC as "audio/flac" named after the
// source with ".flac" when the FLAC transport is on and the form is not the legacy one; WAV as
// "application/x-octet-stream" named as the source otherwise), then "metadata" with the JSON
// text as "text/plain". Pure; any thread.
JobTarget jobUploadForm (const juce::String& url, const juce::String& jsonText, bool legacy, const JobUploadAudio& audio);

// The file name of a FLAC upload: the last element of the source name with its extension
// replaced by ".flac"; empty for an empty source name. Pure; any thread.
juce::String flacUploadName (const juce::String& sourceName);
} // namespace teqo
