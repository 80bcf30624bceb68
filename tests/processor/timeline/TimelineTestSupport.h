#pragma once

#include "processor/PluginProcessor.h"
#include "processor/playback/BackingTrack.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <stdexcept>

namespace teqo::test
{
// A main processor of the given wrapper at `rate` with the standalone program's tuning off, so
// its takes are heard as recorded.
inline std::unique_ptr<AudioPluginAudioProcessor> timelineOwner (juce::AudioProcessor::WrapperType wrapper, double rate = 48000.0)
{
    auto processor = makeProcessor (wrapper, false);
    processor->setRateAndBufferSizeDetails (rate, 128);
    processor->clipPositionSampleRate = rate;
    processor->sourceTuning.standaloneGlobalTuning = 0.0f;
    processor->voice = "Alto";
    return processor;
}

// Where a clip lies, in the form range edits take.
inline StandaloneClipRange rangeOf (const CapturedClipTimeline::Clip& clip)
{
    return { clip.start, clip.sourceStart, clip.duration, clip.trimmed };
}

inline CapturedClipTimeline& timelineOf (AudioPluginAudioProcessor& processor)
{
    auto* timeline = dynamic_cast<CapturedClipTimeline*> (processor.ensureCaptureTimeline());

    if (timeline == nullptr)
        throw std::logic_error ("the processor keeps no capture timeline");

    return *timeline;
}

// The sample a take of `value` holds at `index`: every sample differs, so a read at the wrong
// place shows.
inline float takeSample (float value, int index)
{
    return value + (float) index * 1.0e-6f;
}

// Puts `samples` of take audio (and a result of `resultValue`, when given) into the processor, as
// a finished take at `startSeconds` on the timeline leaves them.
inline void holdTake (AudioPluginAudioProcessor& processor, double startSeconds, int samples, float value,
                      std::optional<float> resultValue = std::nullopt)
{
    if (processor.recordBuffer.getNumSamples() < samples || processor.recordBuffer.getNumChannels() < 1)
        processor.recordBuffer.setSize (1, samples);

    for (int c = 0; c < processor.recordBuffer.getNumChannels(); ++c)
        for (int i = 0; i < samples; ++i)
            processor.recordBuffer.setSample (c, i, takeSample (value, i));

    processor.recordBufferLen = samples;

    if (resultValue.has_value())
    {
        processor.processedBuffer.setSize (1, samples);
        for (int i = 0; i < samples; ++i)
            processor.processedBuffer.setSample (0, i, takeSample (*resultValue, i));
        processor.processedAvailable = true;
    }
    else
    {
        processor.processedBuffer.setSize (0, 0);
        processor.processedAvailable = false;
    }

    processor.processedGeneration.fetch_add (1);

    juce::AudioPlayHead::PositionInfo start;
    start.setTimeInSeconds (startSeconds);
    start.setTimeInSamples ((std::int64_t) std::llround (startSeconds * processor.clipPositionSampleRate));
    processor.startPos = start;
}

// A take recorded at `startSeconds`: a new source begins, the take's audio arrives, and the
// finished take is kept on the timeline.
inline CapturedClipTimeline::Clip& recordTake (AudioPluginAudioProcessor& processor, double startSeconds, double seconds, float value,
                                              std::optional<float> resultValue = std::nullopt)
{
    processor.beginWorkspaceSource (false, false);
    holdTake (processor, startSeconds, (int) std::llround (seconds * processor.clipPositionSampleRate), value, resultValue);
    processor.retainCapturedClip();

    auto* active = timelineOf (processor).activeClip();

    if (active == nullptr)
        throw std::logic_error ("the take was not kept");

    return *active;
}

// Gives `clip` a worker whose cloud job `jobId` runs, as the job start leaves it: the worker holds
// the take (of `value`) and shows the job's status.
inline AudioPluginAudioProcessor& startClipJob (CapturedClipTimeline& timeline, CapturedClipTimeline::Clip& clip, const juce::String& jobId,
                                                float value)
{
    clip.worker = timeline.makeWorker (clip.state);
    clip.workerStarted = true;
    auto& worker = *clip.worker;
    holdTake (worker, clip.start, clip.source.read().getNumSamples(), value);
    worker.processing = true;
    worker.cloudJobPhase = 3;
    worker.statusMessage = "Processing " + jobId;
    worker.workspace.remember (juce::JSON::parse (R"({"id": ")" + jobId + R"(", "state": "running"})"));
    return worker;
}

// Ends the worker's job with a result of `value` over the worker's whole take.
inline void finishClipJob (AudioPluginAudioProcessor& worker, const juce::String& jobId, float value)
{
    const auto samples = (int) worker.recordBufferLen.load();
    worker.processedBuffer.setSize (1, samples);
    for (int i = 0; i < samples; ++i)
        worker.processedBuffer.setSample (0, i, takeSample (value, i));
    worker.processedAvailable = true;
    worker.processedGeneration.fetch_add (1);
    {
        const std::scoped_lock hold (worker.workspace.lock);
        worker.workspace.resultJobId = jobId;
    }
    worker.workspace.rememberLocalResult (jobId, juce::JSON::parse (R"({"resultPath": "/tmp/r.wav"})"));
    worker.processing = false;
    worker.cloudJobPhase = 0;
}
} // namespace teqo::test
