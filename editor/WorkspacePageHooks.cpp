#include "editor/WorkspacePageHooks.h"

#include "cloud/VocalPreviewAudio.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace teqo
{
namespace
{
using Resource = juce::WebBrowserComponent::Resource;

Resource wavResource (const juce::MemoryBlock& bytes)
{
    const auto* first = static_cast<const std::byte*> (bytes.getData());
    return { std::vector<std::byte> (first, first + bytes.getSize()), "audio/wav" };
}

// Whatever keeps the page's auditions silent: a job, a take captured, armed or asked for, or
// offline rendering.
bool auditionsHeld (AudioPluginAudioProcessor& processor)
{
    return processor.processing.load() || processor.recordData.load() || processor.isNonRealtime() || processor.captureArmed.load()
        || processor.recordRequested.load();
}

// The source's first recordBufferLen frames, copied under the processor mutex; none while a take
// is captured or when the buffer holds fewer frames.
std::optional<juce::AudioBuffer<float>> copySource (AudioPluginAudioProcessor& processor)
{
    const std::scoped_lock hold (processor.processorMutex);
    const auto length = processor.recordBufferLen.load();
    const auto& source = processor.recordBuffer;

    if (length < 1 || processor.recordData.load() || source.getNumSamples() < length || source.getNumChannels() < 1)
        return std::nullopt;

    juce::AudioBuffer<float> copy (source.getNumChannels(), (int) length);

    if (source.hasBeenCleared())
        copy.clear();
    else
        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            copy.copyFrom (channel, 0, source, channel, 0, (int) length);

    return copy;
}

bool isPath (const juce::String& requested, const juce::String& pagePath)
{
    return pagePath.isNotEmpty() && requested == "/" + pagePath;
}
} // namespace

std::optional<Resource> workspacePageResource (AudioPluginAudioProcessor& processor, const PageResourceContext& context,
                                               const juce::String& path)
{
    if (! context.accountGate)
        return std::nullopt;

    // The vocal preview of this clip, made for this account.
    const auto preview = processor.vocalPreview.object.clone();

    if (preview.isObject() && preview["clipId"].toString() == processor.workspace.getClipId()
        && processor.vocalPreview.token == context.editorToken && (bool) preview["ready"])
    {
        const auto wet = preview["resourceWet"].toString();
        const auto dry = preview["resourceDry"].toString();

        if (path == "/" + wet || path == "/" + dry)
        {
            const auto bytes = processor.vocalPreviewAudio (path == "/" + dry);

            if (bytes.isEmpty())
                return std::nullopt;

            return wavResource (bytes);
        }
    }

    if (isPath (path, context.resultPath))
    {
        juce::MemoryBlock bytes;

        if (! juce::File (processor.processedRecordingFilePath.get()).loadFileAsData (bytes))
            return std::nullopt;

        return wavResource (bytes);
    }

    if (isPath (path, context.sourcePath))
    {
        const auto source = copySource (processor);

        if (! source.has_value())
            return std::nullopt;

        // Encoded after the processor mutex is released.
        const auto rate = processor.clipPositionSampleRate < 1.0 ? 1.0 : processor.clipPositionSampleRate;
        const auto bytes = previewWav (*source, rate);

        if (bytes.isEmpty())
            return std::nullopt;

        return wavResource (bytes);
    }

    return std::nullopt;
}

bool startReferencePreview (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>&& audio, double sampleRate)
{
    constexpr int shortest = 308700, longest = 882000;
    const auto clipRate = processor.clipPositionSampleRate;

    if (auditionsHeld (processor) || processor.microphoneRequestPending.load() || sampleRate != 44100.0 || audio.getNumChannels() != 1 || audio.getNumSamples() < shortest
        || audio.getNumSamples() > longest || ! std::isfinite (clipRate) || clipRate < 8000.0 || clipRate > 384000.0)
        return false;

    const auto* samples = audio.getReadPointer (0);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (! std::isfinite (samples[i]))
            return false;

    processor.pauseVocalPreview();
    return processor.startPreviewAudio (std::move (audio), 44100.0, "clone-reference", 0.0, true);
}

bool startLibraryDemo (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>&& audio, double sampleRate,
                       const juce::String& demoId, double startSeconds, bool play)
{
    if (! processor.libraryPreviewThroughDaw || processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
        || auditionsHeld (processor))
        return false;

    processor.pauseVocalPreview();
    return processor.startPreviewAudio (std::move (audio), sampleRate, "library-demo:" + demoId, startSeconds, play);
}

void seekLibraryDemo (AudioPluginAudioProcessor& processor, const juce::String& demoId, double seconds)
{
    if (! std::isfinite (seconds))
        return;

    const auto itemId = "library-demo:" + demoId;

    // The processor's own audition keeps its stored position under the processor mutex; the
    // shared bus takes only its spin lock.
    if (processor.auditions.sharedBus() == nullptr)
    {
        const std::scoped_lock hold (processor.processorMutex);
        processor.auditions.seek (itemId, seconds);
    }
    else
    {
        processor.auditions.seek (itemId, seconds);
    }
}

void requestReferenceInput (AudioPluginAudioProcessor& processor, bool allowed, const ReferenceInputRequest& request,
                            std::function<bool()> stillWanted, ReferenceInputResult onResult)
{
    if (! allowed)
        return onResult (juce::Result::fail (referenceRecordingBusyMessage), nullptr);

    // Nothing else may sound into the reference.
    processor.stopStandaloneClip();
    processor.pauseReferenceClip();
    processor.pauseLibraryDemo ({});
    processor.pauseVocalPreview();
    processor.pauseWorkspaceJob();

    if (request == nullptr)
        return onResult (juce::Result::fail ("Open the standalone app to record from your microphone."), nullptr);

    request (processor, std::move (stillWanted), std::move (onResult));
}
} // namespace teqo
