#include "processor/results/ResultRecoveryBody.h"

#include "cloud/AsyncJobClient.h"
#include "cloud/ResultWav.h"
#include "cloud/UploadThread.h"
#include "processor/jobs/ClipResultFitting.h"
#include "processor/results/ProcessedFileRecovery.h"
#include "utilities/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace teqo
{
namespace
{
constexpr int slotPollMilliseconds = 250;
constexpr int maxAttempts = 3;
constexpr int defaultRetrySeconds = 5;
constexpr int longestRetrySeconds = 3600;

// "Retry-After" in whole seconds, clamped to 1...86400; five seconds without one.
int retryAfterSeconds (const JobHttpReply& reply)
{
    const auto header = reply.headers.getValue ("Retry-After", {});

    if (header.isEmpty())
        return defaultRetrySeconds;

    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) 86400, header.trim().getLargeIntValue());
}

// Writes the audio as a 32-bit float WAV without metadata through the checked writer; true when
// every sample went in and the file holds more than a header.
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock bytes;

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    }

    return bytes.getSize() > 44 && writeFileAtomically (file, bytes).wasOk();
}

juce::String newRecoveredFileName()
{
    return "Recovered-" + juce::Uuid().toDashedString().removeCharacters ("-").toLowerCase() + ".wav";
}
} // namespace

void recoverCompletedFile (juce::Thread& thread, ProcessedResultRecoveryRequest movedRequest, const RecoveryExchange& exchange,
                           const RecoveryCompletion& complete, RecoveryClock clock)
{
    if (! clock.nowMilliseconds)
        clock.nowMilliseconds = [] { return juce::Time::getMillisecondCounterHiRes(); };

    if (! clock.pause)
        clock.pause = [&thread] (int milliseconds) { thread.wait (milliseconds); };

    const auto request = std::make_shared<ProcessedResultRecoveryRequest> (std::move (movedRequest));
    const auto recovered = std::make_shared<RecoveredProcessedFile>();
    const auto exiting = [&thread] { return thread.threadShouldExit(); };

    // Waits for one of the process's download slots; false when asked to exit meanwhile.
    const auto takeSlot = [&]
    {
        while (! exiting())
        {
            if (RecoveryDownloadSlot::tryTake())
                return true;

            clock.pause (slotPollMilliseconds);
        }

        return false;
    };

    if (! takeSlot())
        return;

    auto holdsSlot = true;
    const auto finish = [&] (const juce::String& message)
    {
        if (! exiting())
            complete (request, recovered, message);

        if (holdsSlot)
            RecoveryDownloadSlot::release();
    };

    juce::String message = recoveryText::couldNotRecover;
    const auto record = savedResultRecovery (request->record);

    if (! recoverySourceUnchanged (record, exiting))
    {
        finish (message);
        return;
    }

    JobHttpReply reply;

    for (auto attempt = 1;; ++attempt)
    {
        reply = fetchSavedResult (savedResultRecovery (request->record), request->accessToken, exchange, exiting, {});

        if (! isTransientJobStatus (reply.status) || reply.status == 0)
            break;

        message = recoveryText::temporarilyLimited;
        const auto waitSeconds = retryAfterSeconds (reply);

        if (attempt == maxAttempts || waitSeconds > longestRetrySeconds)
            break;

        RecoveryDownloadSlot::release();
        holdsSlot = false;
        const auto until = clock.nowMilliseconds() + waitSeconds * 1000.0;

        for (auto now = clock.nowMilliseconds(); now < until && ! exiting(); now = clock.nowMilliseconds())
            clock.pause ((int) juce::jmin ((double) slotPollMilliseconds, std::ceil (until - now)));

        if (exiting() || ! takeSlot())
            return;

        holdsSlot = true;
    }

    const auto fail = [&]
    {
        recovered->audio.setSize (0, 0);
        finish (message);
    };

    if (exiting())
    {
        finish (message);
        return;
    }

    if (reply.status == 0)
    {
        recovered->serviceUnreachable = true;
        message = recoveryText::connectToRecover;
        return fail();
    }

    if (reply.status == 404 || reply.status == 410)
    {
        message = recoveryText::noLongerAvailable;
        return fail();
    }

    if (reply.status != 200)
        return fail();

    juce::AudioBuffer<float> decoded;
    double decodedRate = 0.0;

    if (! isAcceptableResultWav (reply.body) || ! decodeResultWav (reply.body, decoded, decodedRate))
        return fail();

    reply.body.reset();
    const auto hostMode = request->hasHostOriginalAudio;
    const auto& source = hostMode ? request->hostOriginalAudio : request->sourceAudio;
    const auto sourceLength = hostMode ? request->hostOriginalAudio.getNumSamples() : request->sourceSamples;
    recovered->audio = prepareClipResult (decoded, decodedRate, request->sampleRate, source, sourceLength,
                                          request->renderOutputChannels, request->boundToAra);
    decoded = {};

    if (hostMode)
    {
        const auto offset = std::llround ((request->hostTargetStart - request->hostRenderStart) * request->sampleRate);

        if (offset < 0 || offset + request->sourceSamples > recovered->audio.getNumSamples())
        {
            message = recoveryText::rangeNotCovered;
            return fail();
        }
    }

    // The source may have changed while the result was on its way.
    if (recovered->audio.getNumSamples() == 0 || exiting() || ! recoverySourceUnchanged (record, exiting))
        return fail();

    if (! request->outputFolder.isDirectory() && ! request->outputFolder.createDirectory())
        return fail();

    recovered->file = request->outputFolder.getChildFile (newRecoveredFileName());

    if (! writeFloatWav (recovered->file, recovered->audio, request->sampleRate))
        return fail();

    finish (message);
}
} // namespace teqo
