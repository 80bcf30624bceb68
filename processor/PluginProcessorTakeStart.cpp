// The standalone take start: where a take may begin on the timeline, and the start of the
// capture itself once the editor's request has passed its gates and the microphone answered.

#include "processor/PluginProcessor.h"

#include "processor/timeline/CapturedClipTimeline.h"

#include <cmath>

namespace
{
constexpr double maxCaptureRate = 384000.0;

bool usableCaptureRate (double rate)
{
    return std::isfinite (rate) && rate > 0.0 && rate <= maxCaptureRate;
}
} // namespace

juce::Result AudioPluginAudioProcessor::standaloneCapturePositionStatus (std::optional<std::int64_t> position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor())
        return juce::Result::ok();

    const auto rate = getSampleRate();

    if (! usableCaptureRate (rate))
        return juce::Result::fail ("Choose an audio device before recording.");

    const std::scoped_lock hold (processorMutex);
    retainCapturedClip();

    if (recordOverExistingClips.load())
        return juce::Result::ok();

    auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());

    if (timeline == nullptr)
        return juce::Result::ok();

    const auto t = (double) std::max<std::int64_t> (0, position.value_or (standaloneTimelinePosition.load())) / rate;
    const auto tolerance = 0.25 / rate;

    for (const auto& clip : timeline->clips())
        if (! clip->hidden && clip->placed && clip->duration > 0.0 && clip->start - tolerance <= t
            && t < clip->start + clip->duration - tolerance)
            return juce::Result::fail ("Click an empty part of the timeline, or turn on Overdub to replace existing audio.");

    return juce::Result::ok();
}

bool AudioPluginAudioProcessor::beginStandaloneCapture (std::optional<std::int64_t> position, bool withPlayback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto rate = getSampleRate();
    const auto placedBacking = standaloneBackingAudio();

    if (referenceRecording.load() || wrapperType != wrapperType_Standalone || isBoundToARA()
        || (processing.load() && ! isStandaloneMainProcessor()) || recordData.load() || backingLoading
        || (placedBacking != nullptr && placedBacking->sampleRate != rate) || standaloneStopRequested.load()
        || ! usableCaptureRate (rate))
        return false;

    const std::scoped_lock hold (processorMutex);

    if (const auto status = standaloneCapturePositionStatus (position); status.failed())
    {
        statusMessage = status.getErrorMessage();
        return false;
    }

    const auto s = std::max<std::int64_t> (0, position.value_or (standaloneTimelinePosition.load()));
    const auto cueMoved = standaloneTimelineCuePending.load();
    auto differs = true;

    if (position.has_value() && withPlayback)
    {
        const auto next = cueMoved || ! standaloneTimelineCueFollows.load() ? standaloneTimelineCue.load()
                                                                            : std::max<std::int64_t> (0, standaloneTimelinePosition.load());
        differs = s != next;
    }

    if (! prepareCaptureBuffer())
        return false;

    rememberLocalClip();
    beginWorkspaceSource (false, false);
    clearSample();

    standaloneClipDuration = 0.0;
    standaloneStopRequested.store (false);
    recordRequested.store (false);
    captureArmed.store (false);
    enableRecording (true, true);
    outputResetPending.store (true);

    if (isStandaloneMainProcessor())
    {
        juce::AudioPlayHead::PositionInfo at;
        at.setTimeInSamples (s);
        at.setTimeInSeconds ((double) s / rate);
        at.setIsPlaying (true);
        startPos = at;
        endPos = at;
        captureStartSample.store (s);
        standaloneTimelinePosition.store (s);

        if (withPlayback)
            standaloneTimelineCuePending.store (differs && cueMoved);

        standaloneClipPlaying.store (withPlayback);
    }

    serviceCaptureSourceUi();
    standaloneTakeMode = true;
    recordData.store (true);
    startCaptureService();

    if (takeView != nullptr)
        takeView->takeBegan();

    return true;
}
