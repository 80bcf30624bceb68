#include "cloud/VocalPreviewJob.h"

#include "account/BackgroundTasks.h"
#include "account/ServiceErrors.h"
#include "cloud/AsyncJobClient.h"
#include "cloud/PreviewHttp.h"
#include "cloud/ProcessingDevice.h"
#include "cloud/ResultWav.h"
#include "cloud/VocalPreviewAudio.h"
#include "service/ServiceConfig.h"

#include <algorithm>
#include <cmath>

namespace teqo
{
namespace
{
constexpr const char* previewsPath = "/v1/vocal-previews";
constexpr int waitSteps = 50;
constexpr int waitStepMs = 20;

// The user-facing form of a service text, or our own text when the service gave none.
juce::String publicForm (const juce::var& message, const char* ownText)
{
    const auto text = message.toString();
    return text.isNotEmpty() ? publicMessage (text, vocalPreviewMessage::fallback) : juce::String (ownText);
}

VocalPreviewOutcome failure (juce::var reply, const juce::String& message)
{
    VocalPreviewOutcome outcome;
    outcome.reply = std::move (reply);
    outcome.message = message;
    return outcome;
}

juce::MemoryBlock metadataText (const VocalPreviewUpload& upload)
{
    const auto metadata = upload.metadata.isObject() ? upload.metadata.clone() : juce::var (new juce::DynamicObject());

    if (auto* fields = metadata.getDynamicObject())
    {
        fields->setProperty ("username", upload.userName);
        fields->setProperty ("access_token", upload.accessToken);
    }

    const auto text = juce::JSON::toString (metadata, true);
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

double rms (const float* samples, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];

    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// One run of the exchange, holding what every step shares.
class Exchange
{
public:
    Exchange (const VocalPreviewUpload& request, const VocalPreviewEnvironment& ties)
        : upload (request), environment (ties),
          headers (previewHeaderLines (upload.accessToken, environment.deviceToken()))
    {
    }

    std::optional<VocalPreviewOutcome> run()
    {
        const auto wav = previewWav (previewResample (upload.dry, upload.sourceSampleRate, 44100.0), 44100.0);
        std::vector<ServiceFormPart> form;
        form.push_back ({ "toprocess", "preview.wav", "audio/wav", wav });
        form.push_back ({ "metadata", "metadata.json", "application/json", metadataText (upload) });

        if (stopped())
            return std::nullopt;

        const auto created = environment.http (serviceApiUrl (previewsPath), "POST", headers, std::move (form));
        auto current = created.json();

        if (created.status != 200)
            return failure (current, publicForm (current["message"], vocalPreviewMessage::couldNotStart));

        const auto id = current["preview"]["id"].toString();

        if (! AsyncJobClient::validId (id))
            return failure (current, vocalPreviewMessage::couldNotStart);

        address = serviceApiUrl (juce::String (previewsPath) + "/" + id);
        const auto deadline = environment.monotonicMs() + vocalPreviewDeadlineMs;
        auto succeeded = false;

        while (! stopped() && ! exitRequested() && environment.monotonicMs() < deadline)
        {
            const auto state = current["preview"]["state"].toString();

            if (state == "succeeded")
            {
                succeeded = true;
                break;
            }

            if (state == "failed" || state == "cancelled")
                return failure (current, publicForm (current["preview"]["message"], vocalPreviewMessage::failed));

            if (! waitOneSecond())
                break;

            const auto status = environment.http (address + "/status", "GET", headers, {});
            current = status.json();

            if (status.status != 200)
            {
                cancelOnService();
                return failure (current, publicForm (current["message"], vocalPreviewMessage::couldNotCheck));
            }
        }

        if (exitRequested())
            return std::nullopt;

        if (stopped() || ! succeeded)
        {
            cancelOnService();
            return failure (current, vocalPreviewMessage::cancelled);
        }

        return download (current);
    }

private:
    const VocalPreviewUpload& upload;
    const VocalPreviewEnvironment& environment;
    const juce::String headers;
    juce::String address;

    bool stopped() const { return upload.stop != nullptr && upload.stop->load(); }
    bool exitRequested() const { return environment.shouldExit(); }

    // False when the stop flag or the pool ended the wait early.
    bool waitOneSecond() const
    {
        for (int step = 0; step < waitSteps; ++step)
        {
            if (stopped() || exitRequested())
                return false;

            environment.sleepMs (waitStepMs);
        }

        return ! stopped() && ! exitRequested();
    }

    void cancelOnService() const { environment.http (address + "/cancel", "POST", headers, {}); }

    std::optional<VocalPreviewOutcome> download (const juce::var& current) const
    {
        const auto audio = environment.http (address + "/audio", "GET", headers, {});
        const auto expiresAt = vocalPreviewExpiryMs (current);
        juce::AudioBuffer<float> received;
        double receivedRate = 0.0;

        if (audio.status != 200 || ! readVocalPreviewAudio (audio.body, received, receivedRate)
            || ! (expiresAt > environment.wallClockMs()))
            return failure (current, vocalPreviewMessage::unreadable);

        auto wet = previewResample (received, receivedRate, upload.sourceSampleRate);

        if (wet.getNumSamples() == 0)
            return failure (current, vocalPreviewMessage::unreadable);

        fitVocalPreviewLevel (wet, upload.dry);

        if (stopped())
            return std::nullopt;

        VocalPreviewOutcome outcome;
        outcome.reply = current;
        outcome.wet = std::move (wet);
        outcome.expiresAtMs = expiresAt;
        return outcome;
    }
};
} // namespace

VocalPreviewEnvironment VocalPreviewEnvironment::standard()
{
    VocalPreviewEnvironment environment;
    environment.http = [] (const juce::String& url, const juce::String& method, const juce::String& headerLines,
                           std::vector<ServiceFormPart> form)
    {
        return previewHttp (url, method, headerLines, std::move (form));
    };
    environment.monotonicMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    environment.wallClockMs = [] { return (double) juce::Time::currentTimeMillis(); };
    environment.sleepMs = [] (int milliseconds) { juce::Thread::sleep (milliseconds); };
    environment.shouldExit = [] { return backgroundTaskShouldExit() || juce::Thread::currentThreadShouldExit(); };
    environment.deviceToken = [] { return processingDeviceToken(); };
    return environment;
}

std::optional<VocalPreviewOutcome> runVocalPreviewExchange (const VocalPreviewUpload& upload,
                                                             const VocalPreviewEnvironment& environment)
{
    return Exchange (upload, environment).run();
}

bool readVocalPreviewAudio (const juce::MemoryBlock& body, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    if (! decodeResultWav (body, audio, sampleRate))
        return false;

    const auto channels = audio.getNumChannels();
    const auto samples = audio.getNumSamples();

    if (channels < 1 || channels > 2 || ! (sampleRate >= 8000.0 && sampleRate <= 192000.0) || samples < 1
        || (double) samples > 4.0 * sampleRate)
        return false;

    // A float file can carry values no player should meet.
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* data = audio.getReadPointer (channel);

        if (! std::all_of (data, data + samples, [] (float sample) { return std::isfinite (sample); }))
            return false;
    }

    return true;
}

double vocalPreviewExpiryMs (const juce::var& reply)
{
    const auto text = reply["preview"]["expires_at"];

    if (! text.isString() || text.toString().isEmpty())
        return 0.0;

    return (double) juce::Time::fromISO8601 (text.toString()).toMilliseconds();
}

void fitVocalPreviewLevel (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry)
{
    double largestRms = 0.0;
    double largestPeak = 0.0;

    for (int channel = 0; channel < wet.getNumChannels(); ++channel)
    {
        largestRms = std::max (largestRms, rms (wet.getReadPointer (channel), wet.getNumSamples()));
        largestPeak = std::max (largestPeak, (double) wet.getMagnitude (channel, 0, wet.getNumSamples()));
    }

    if (! (largestRms > 1.0e-8))
        return;

    const auto dryRms = dry.getNumChannels() > 0 ? rms (dry.getReadPointer (0), dry.getNumSamples()) : 0.0;
    const auto peakGain = largestPeak > 0.0 ? 0.95 / largestPeak : 1.0;
    wet.applyGain ((float) std::min (peakGain, dryRms / largestRms));
}
} // namespace teqo
