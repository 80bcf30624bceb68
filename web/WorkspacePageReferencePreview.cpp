// The reference preview of the workspace page: a section of the prepared reference played on the
// processor's audition bus, with its state reported back to the page.
#include "web/WorkspacePageHost.h"
#include "workspace/WorkspaceJson.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace teqo
{
namespace
{
constexpr double referenceRate = 44100.0;
constexpr juce::int64 shortestSection = 308700; // 7 s at 44100 Hz
constexpr juce::int64 longestSection = 882000;  // 20 s at 44100 Hz
constexpr auto auditionId = "clone-reference";

// A section of 7 to 20 seconds, each bound widened by one sample.
constexpr double shortestSeconds = (double) (shortestSection - 1) / referenceRate;
constexpr double longestPreviewSeconds = (double) (longestSection + 1) / referenceRate;

constexpr auto invalidSection = "Choose a valid section before previewing it.";
constexpr auto sectionOutside = "Choose a section within this recording.";
constexpr auto auditionRefused = "Stop capture and try previewing this section again.";
} // namespace

void WorkspacePageHost::handleReferencePreview (const juce::var& message)
{
    if (! presented || ! ready || ! view.isViewShowing() || preparedReference.requestId.isEmpty())
        return;

    const auto request = parseReferencePreviewRequest (message);

    if (request.requestId != preparedReference.requestId || ! request.address.is (documentId, presentationId))
        return;

    if (request.action == "stop")
    {
        if (onReferenceAuditionStop != nullptr)
            onReferenceAuditionStop();

        publishReferencePreviewState ({});
        return;
    }

    if (request.action != "play")
        return;

    const auto state = stateFunction != nullptr ? stateFunction() : juce::var();

    // A missing generation on either side never matches the other.
    if (request.uploadGeneration != wholeNumberOr (state["clone"]["uploadGeneration"], -2)
        || workspaceJson::idText (state["clip"]["id"]) != preparedReference.clipId)
        return;

    const std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (preparedReference.bytes, false), true));

    const auto validSection = reader != nullptr && std::isfinite (request.start) && request.start >= 0.0
                           && request.start <= (double) reader->lengthInSamples / referenceRate
                           && std::isfinite (request.seconds) && request.seconds >= shortestSeconds
                           && request.seconds <= longestPreviewSeconds && reader->sampleRate == referenceRate
                           && reader->numChannels == 1 && reader->bitsPerSample == 16;

    if (! validSection)
    {
        publishReferencePreviewState (invalidSection);
        return;
    }

    const auto startSample = std::llround (request.start * referenceRate);
    const auto count = std::llround (request.seconds * referenceRate);

    if (startSample < 0 || count < shortestSection || count > longestSection || startSample + count > reader->lengthInSamples)
    {
        publishReferencePreviewState (sectionOutside);
        return;
    }

    juce::AudioBuffer<float> section (1, static_cast<int> (count));
    const auto read = reader->read (&section, 0, static_cast<int> (count), startSample, true, false);

    if (! read || onReferenceAudition == nullptr || ! onReferenceAudition (std::move (section), referenceRate))
    {
        publishReferencePreviewState (auditionRefused);
        return;
    }

    publishReferencePreviewState ({});
}

void WorkspacePageHost::publishReferencePreviewState (const juce::String& error)
{
    if (preparedReference.requestId.isEmpty())
        return;

    const auto status = onAuditionStatus != nullptr ? onAuditionStatus() : juce::var();
    const auto owned = status["id"].toString() == auditionId;

    const auto message = workspaceJson::object ({ { "requestId", preparedReference.requestId },
                                                  { "documentId", documentId },
                                                  { "presentationId", presentationId },
                                                  { "playing", owned && static_cast<bool> (status["playing"]) },
                                                  { "position", owned ? static_cast<double> (status["positionSeconds"]) : 0.0 },
                                                  { "error", error } });

    auto text = juce::JSON::toString (message, true);

    if (text == lastReferencePreviewText)
        return;

    lastReferencePreviewText = std::move (text);
    view.emitIfVisible ("teqoWorkspaceReferencePreviewState", message);
}

void WorkspacePageHost::clearReferencePreparation()
{
    if (onReferenceAuditionStop != nullptr)
        onReferenceAuditionStop();

    preparedReference = {};
    lastReferencePreviewText.clear();
    forgetReferenceUpload();
}

juce::MemoryBlock WorkspacePageHost::referenceSource (const juce::String& sourceId) const
{
    if (sourceId.isEmpty() || sourceId != preparedReference.requestId)
        return {};

    return preparedReference.bytes;
}
} // namespace teqo
