#include "processor/results/ClipReopening.h"

#include "cloud/AudioFileReading.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
double numberOr (const juce::var& value, double fallback)
{
    return value.isInt() || value.isInt64() || value.isDouble() ? (double) value : fallback;
}

double finiteNotNegativeOr (const juce::var& value, double fallback)
{
    const auto number = numberOr (value, fallback);
    return std::isfinite (number) && number >= 0.0 ? number : fallback;
}
} // namespace

ReopenEntry reopenEntry (const ReopenContext& context, const juce::String& clipId, const juce::String& jobId)
{
    using Step = ReopenEntry::Step;

    if (context.araBound)
    {
        if (jobId.isNotEmpty())
            return { Step::refuse, copySettingsNotice };

        if (clipId != context.currentClipId)
            return { Step::refuse, selectClipInHostNotice };
    }
    else if (jobId.isNotEmpty() && ! context.reopensByJob)
    {
        return { Step::refuse, copySettingsNotice };
    }

    if (clipId == context.currentClipId && jobId.isEmpty())
        return { Step::openSetup, {} };

    if (context.processing)
        return { Step::ignore, {} };

    // The take's storage is the clip's audio: another clip cannot be loaded into it now.
    if (context.takeUnderWay)
        return { Step::refuse, stopRecordingFirstNotice };

    return { Step::load, {} };
}

ReopenedStandaloneClip reopenedStandaloneClip (const juce::var& record)
{
    ReopenedStandaloneClip clip;

    const auto tuning = numberOr (record["standaloneClipTuning"], -1.0);
    clip.tuning = tuning < 0.0 ? -1.0f : std::isnan (tuning) || std::isinf (tuning) ? 0.0f : (float) std::min (tuning, 1.0);

    clip.sourceStart = finiteNotNegativeOr (record["standaloneClipSourceStart"], 0.0);
    clip.resultSourceStart = finiteNotNegativeOr (record["standaloneResultSourceStart"], 0.0);
    clip.viewDuration = finiteNotNegativeOr (record["standaloneClipViewDuration"], -1.0);

    const auto key = record["standaloneClipTuningKey"];
    clip.tuningKey = (key.isInt() || key.isInt64()) && (juce::int64) key >= 0 && (juce::int64) key <= 11 ? (int) key : 0;

    const auto scale = record["standaloneClipTuningScale"].toString();
    clip.tuningScale = scale == "maj" || scale == "min" ? scale : juce::String ("chromatic");
    return clip;
}

namespace
{
juce::File existingFile (const juce::var& path)
{
    const auto text = path.toString();

    if (! juce::File::isAbsolutePath (text))
        return {};

    const juce::File file (text);
    return file.existsAsFile() ? file : juce::File();
}

void openClipSetup (AudioPluginAudioProcessor& processor, ClipReopenHost& host, const juce::String& jobId)
{
    if (processor.recordBufferLen.load() <= 0)
    {
        host.setNotice (originalAudioUnavailableNotice);
        return;
    }

    host.openClipSetup (jobId, ! processor.processing.load());
}
} // namespace

void reopenWorkspaceClip (AudioPluginAudioProcessor& processor, ClipReopenHost& host,
                          const juce::String& clipId, const juce::String& jobId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const ReopenContext context { processor.isBoundToARA(),
                                  processor.isWorker() || processor.isClipWorker()
                                      || processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined,
                                  processor.processing.load(), processor.workspace.getClipId(), processor.takeUnderWay() };
    const auto entry = reopenEntry (context, clipId, jobId);

    switch (entry.step)
    {
        case ReopenEntry::Step::refuse: host.setNotice (entry.notice); return;
        case ReopenEntry::Step::ignore: return;
        case ReopenEntry::Step::openSetup: openClipSetup (processor, host, jobId); return;
        case ReopenEntry::Step::load: break;
    }

    const auto record = jobId.isEmpty() ? processor.workspace.localClip (clipId)
                                        : processor.workspace.jobClip (jobId, processor.currentLocalClip());
    const auto rate = processor.clipPositionSampleRate > 0.0 ? processor.clipPositionSampleRate : 44100.0;

    juce::AudioBuffer<float> source;
    double sourceSeconds = 0.0;
    bool sourceLoaded = false;

    if (const auto file = existingFile (record["sourcePath"]); record.isObject() && file != juce::File())
        sourceLoaded = readStandaloneAudioFile (processor.formatManager, file, rate, source, sourceSeconds, -1.0, true, false,
                                                NeverCancel {}).wasOk();

    // The current clip's file may be gone while the processor still holds its audio.
    if (! sourceLoaded && record.isObject() && clipId == context.currentClipId)
    {
        const std::scoped_lock lock (processor.processorMutex);
        const auto length = (int) juce::jmin ((std::int64_t) processor.recordBuffer.getNumSamples(), processor.recordBufferLen.load());

        if (length > 0)
        {
            source.makeCopyOf (processor.recordBuffer);
            source.setSize (source.getNumChannels(), length, true);
            sourceSeconds = length / juce::jmax (1.0, rate);
        }
    }

    if (! record.isObject() || source.getNumSamples() == 0)
    {
        host.setNotice (originalAudioUnavailableNotice);
        return;
    }

    juce::AudioBuffer<float> processed;
    double processedSeconds = 0.0;
    bool resultLoaded = false;

    if (const auto file = existingFile (record["resultPath"]); file != juce::File())
        resultLoaded = readStandaloneAudioFile (processor.formatManager, file, rate, processed, processedSeconds, -1.0, true, true,
                                                NeverCancel {}).wasOk();

    if (! resultLoaded)
        processed.setSize (0, 0);

    processor.rememberLocalClip();
    host.stopStandaloneClip();
    processor.replaceClip (std::move (source), sourceSeconds, std::move (processed), resultLoaded, record);

    host.setTransposeAndTiming (numberOr (record["transpose"], 0.0), numberOr (record["timing"], 0.0));
    host.activateProcessedFileRecovery (record["resultRecovery"], record["jobId"].toString(), resultLoaded);

    host.setStandaloneClipBlend (resultLoaded && jobId.isEmpty() ? 1.0f : 0.0f);
    processor.outputResetPending.store (true);
    processor.processedGeneration.fetch_add (1);
    host.setStandaloneClipBlend (jobId.isEmpty() ? (float) numberOr (record["blend"], 1.0) : 0.0f);
    host.clipReloaded();
    host.setNotice (! resultLoaded && record["resultPath"].toString().isNotEmpty() ? transformedFileUnavailableNotice : "");

    openClipSetup (processor, host, jobId);
}
} // namespace teqo
