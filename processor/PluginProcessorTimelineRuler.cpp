// The play head and bar ruler of the timeline views, and the ARA renderers' preparation.

#include "processor/PluginProcessor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "processor/capture/HostTimelinePosition.h"
#include "processor/timeline/TimelineRuler.h"

teqo::HostTimelineFrame AudioPluginAudioProcessor::araTimelineTransport()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isStandaloneMainProcessor())
    {
        teqo::HostTimelineFrame frame;
        const auto recording = recordData.load();
        frame.hasSamplePosition = true;
        frame.isPlaying = recording || standaloneClipPlaying.load();
        frame.samplePosition = recording && startPos.hasValue()
                                 ? startPos->getTimeInSamples().orFallback (0) + recordBufferLen.load()
                                 : juce::jmax (standaloneTimelinePosition.load(), (std::int64_t) 0);
        frame.sampleRate = clipPositionSampleRate;
        frame.steadyClockSeconds = teqo::hostPosition::steadyClockSeconds();
        frame.valid = true;
        return frame;
    }

    if (isMainProcessor())
        return hostTimeline.tryRead().value_or (teqo::HostTimelineFrame {});

    if (auto* synchronizer = dynamic_cast<teqo::AraClipSynchronizer*> (araClipSynchronizer.get()))
        return synchronizer->timelineTransport();

    return {};
}

std::vector<teqo::AraTimelineTick> AudioPluginAudioProcessor::araTimelineRuler (double start, double end, int maxTicks)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A plug-in without ARA (and the standalone program, whose frame has no metre) follows the
    // frame's tempo; a processor on host regions reads the host's tempo map.
    if (isMainProcessor())
        return teqo::timelineRuler::fromFrame (araTimelineTransport(), start, end, maxTicks);

    if (auto* synchronizer = dynamic_cast<teqo::AraClipSynchronizer*> (araClipSynchronizer.get()))
        return synchronizer->timelineRuler (start, end, maxTicks);

    return {};
}

void AudioPluginAudioProcessor::prepareAraRenderers (double sampleRate, int samplesPerBlock)
{
    const auto channels = getTotalNumOutputChannels();
    const auto alwaysNonRealtime = isNonRealtime();

    if (auto* renderer = getPlaybackRenderer())
        renderer->prepareToPlay (sampleRate, samplesPerBlock, channels, alwaysNonRealtime);

    if (auto* renderer = getEditorRenderer())
        renderer->prepareToPlay (sampleRate, samplesPerBlock, channels, alwaysNonRealtime);
}

void AudioPluginAudioProcessor::releaseAraRenderers()
{
    if (auto* renderer = getPlaybackRenderer())
        renderer->releaseResources();

    if (auto* renderer = getEditorRenderer())
        renderer->releaseResources();
}
