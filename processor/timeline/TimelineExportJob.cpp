#include "processor/timeline/TimelineExportJob.h"

#include "processor/playback/StandaloneOutputStage.h"
#include "processor/playback/StandaloneVocalEffects.h"
#include "utilities/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace teqo
{
namespace
{
constexpr int blockFrames = 4096;
constexpr std::size_t streamBufferBytes = 32768;

float smooth (double x) noexcept
{
    const auto t = juce::jlimit (0.0, 1.0, x);
    return (float) ((3.0 - 2.0 * t) * t * t);
}

// Sample `index` of the audio for output channel `channel` of `outputs`: 0 outside the audio,
// the mean of a stereo pair for a mono output.
float sampleFor (const juce::AudioBuffer<float>& audio, int channel, int outputs, std::int64_t index) noexcept
{
    const auto channels = audio.getNumChannels();

    if (channels == 0 || index < 0 || index >= audio.getNumSamples())
        return 0.0f;

    const auto i = (int) index;

    if (channels == 2 && outputs == 1)
        return 0.5f * (audio.getSample (0, i) + audio.getSample (1, i));

    return audio.getSample (juce::jmin (channel, channels - 1), i);
}

// The WAV writer's stream over the checked writer's temporary file: buffered, and able to go
// back to the header the writer fills in at the end.
class TemporaryFileStream final : public juce::OutputStream
{
public:
    explicit TemporaryFileStream (AtomicFileWriter& writerToUse) : writer (writerToUse) { buffer.malloc (streamBufferBytes); }
    ~TemporaryFileStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        flushBuffer();
        position = newPosition;
        return ok;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        if (buffered > 0 && position != bufferStart + (juce::int64) buffered)
            flushBuffer();

        if (buffered + size > streamBufferBytes)
            flushBuffer();

        if (size >= streamBufferBytes)
        {
            ok = ok && writer.writeAt (position, data, size);
            position += (juce::int64) size;
            return ok;
        }

        if (buffered == 0)
            bufferStart = position;

        std::memcpy (buffer.get() + buffered, data, size);
        buffered += size;
        position += (juce::int64) size;
        return ok;
    }

    bool failed() const noexcept { return ! ok; }

private:
    void flushBuffer()
    {
        if (buffered > 0)
            ok = ok && writer.writeAt (bufferStart, buffer.get(), buffered);

        buffered = 0;
    }

    AtomicFileWriter& writer;
    juce::HeapBlock<char> buffer;
    std::size_t buffered = 0;
    juce::int64 bufferStart = 0;
    juce::int64 position = 0;
    bool ok = true;
};
} // namespace

void TimelineExportSource::render (juce::AudioBuffer<float>& block, std::int64_t p, const juce::AudioBuffer<float>& source,
                                   const juce::AudioBuffer<float>& processed, double rate) const noexcept
{
    const auto n = (std::int64_t) block.getNumSamples();
    const auto from = juce::jmax (p, start);
    const auto to = juce::jmin (p + n, end);

    if (from >= to)
        return;

    const auto fade = (double) juce::jmax ((std::int64_t) 1, (std::int64_t) std::llround (rate * 0.005));
    const auto h = (std::int64_t) processed.getNumSamples();
    const auto hasProcessed = h > 0 && processed.getNumChannels() > 0;
    const auto fadeProcessedIn = sourceOffset < processedOffset;
    const auto fadeProcessedOut = processedOffset + h < sourceOffset + (end - start);
    const auto outputs = block.getNumChannels();

    for (auto q = from; q < to; ++q)
    {
        const auto k = q - start;
        const auto s = sourceOffset + k;
        const auto d = s - processedOffset;
        auto c = 0.0f;

        if (hasProcessed && processedOffset <= s && s < processedOffset + h)
            c = (fadeProcessedIn ? smooth ((double) d / fade) : 1.0f) * blend
              * (fadeProcessedOut ? smooth ((double) (processedOffset + h - s - 1) / fade) : 1.0f);

        const auto g = (start > 0 ? smooth ((double) k / fade) : 1.0f) * (end < clipsEnd ? smooth ((double) (end - start - 1 - k) / fade) : 1.0f);

        for (int j = 0; j < outputs; ++j)
        {
            const auto x = sampleFor (source, j, outputs, s);
            const auto y = c > 0.0f ? sampleFor (processed, j, outputs, d) : 0.0f;
            block.setSample (j, (int) (q - p), (x * (1.0f - c) + y * c) * g);
        }
    }
}

//==============================================================================
TimelineExportJob::TimelineExportJob (juce::File targetFile, TimelineExportPlan planToRender)
    : juce::Thread ("Export TEQO timeline"), target (std::move (targetFile)), plan (std::move (planToRender))
{
}

TimelineExportJob::~TimelineExportJob()
{
    cancel();
    stopThread (-1);
}

bool TimelineExportJob::start()
{
    if (startThread (juce::Thread::Priority::normal))
        return true;

    finish (juce::Result::fail ("Could not start the export. Please try again."));
    return false;
}

void TimelineExportJob::cancel()
{
    signalThreadShouldExit();
    notify();
}

juce::String TimelineExportJob::message() const
{
    const std::scoped_lock hold (messageLock);
    return failure;
}

void TimelineExportJob::finish (const juce::Result& result)
{
    {
        const std::scoped_lock hold (messageLock);
        failure = result.getErrorMessage();
    }

    finished.store (true);
}

std::int64_t TimelineExportJob::plannedTotal (const TimelineExportPlan& plan)
{
    const auto vocalEnd = plan.clipsEnd < 0 ? plan.length : plan.clipsEnd;
    auto tail = 0.0;

    if (vocalEnd > 0 && (plan.lane.reverb > 0.0f || plan.lane.delay > 0.0f))
    {
        const auto reverbTail = plan.lane.reverb > 0.0f ? 16.0 : 0.0;
        auto delayTail = 0.0;

        if (plan.lane.delay > 0.0f)
        {
            const auto bpm = juce::jlimit (40.0, 240.0, (double) plan.lane.tempo);
            const auto feedback = std::isfinite (plan.lane.feedback) ? (double) plan.lane.feedback : 0.28;
            const auto repeats = feedback > 0.0 ? std::ceil (-11.512925464970229 / std::log (juce::jmin (feedback, 0.75))) + 2.0 : 2.0;
            delayTail = VocalLaneSettings::beats (plan.lane.noteIndex) * 60.0 / bpm * repeats + 0.5;
        }

        tail = juce::jmax (reverbTail, delayTail);
    }

    return juce::jmax (vocalEnd + (std::int64_t) std::ceil (plan.sampleRate * tail), plan.length);
}

void TimelineExportJob::run()
{
    finish (render());
}

juce::Result TimelineExportJob::render()
{
    const auto rate = plan.sampleRate;

    if (! (std::isfinite (rate) && rate > 0.0) || plan.length <= 0 || plan.clips == nullptr)
        return juce::Result::fail (exportNothingMessage);

    const auto vocalEnd = plan.clipsEnd < 0 ? plan.length : plan.clipsEnd;
    const auto total = plannedTotal (plan);

    if (total > TimelineExportPlan::maxFrames)
        return juce::Result::fail (exportTooLongMessage);

    // Destroyed without a commit, the writer removes its temporary file.
    AtomicFileWriter file (target, FileAccess::shared);

    if (file.status().failed())
        return juce::Result::fail (exportUnwritableMessage);

    auto stream = std::make_unique<TemporaryFileStream> (file);
    auto* streamView = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("Could not prepare the timeline WAV. Please try again.");

    stream.release(); // the writer owns it now

    StandaloneVocalEffects effects;
    effects.prepare (rate, plan.lane);
    StandaloneOutputStage limiter;
    limiter.prepare (rate, 1.0f);

    juce::AudioBuffer<float> storage (2, blockFrames);
    std::int64_t position = 0;

    while (position < total)
    {
        if (threadShouldExit())
            return juce::Result::fail (exportCancelledMessage);

        const auto n = (int) juce::jmin ((std::int64_t) blockFrames, total - position);
        storage.clear();
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);

        if (const auto rendered = plan.clips (block, position, *this); rendered.failed())
            return rendered;

        const auto live = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) n, vocalEnd - position);
        const auto effected = effects.process (block, plan.lane, live);

        if (plan.backing != nullptr)
            plan.backing (block, position);

        const auto frames = juce::jmax ((int) juce::jlimit ((std::int64_t) 0, (std::int64_t) n, plan.length - position), effected);

        if (frames == 0)
            break;

        juce::AudioBuffer<float> written (storage.getArrayOfWritePointers(), 2, frames);
        limiter.process (written, 1.0f);

        if (! writer->writeFromFloatArrays (written.getArrayOfReadPointers(), 2, frames) || streamView->failed())
            return juce::Result::fail (exportUnwritableMessage);

        position += frames;
        done.store ((float) ((double) position / (double) total));

        if (position >= plan.length && effects.tailSamplesRemaining() == 0)
            break;
    }

    const auto flushed = writer->flush() && ! streamView->failed();
    writer.reset();

    if (! flushed || file.status().failed())
        return juce::Result::fail ("Could not finish saving the timeline. Please try again.");

    if (threadShouldExit())
        return juce::Result::fail (exportCancelledMessage);

    if (file.commit().failed())
        return juce::Result::fail (exportUnwritableMessage);

    done.store (1.0f);
    return juce::Result::ok();
}
} // namespace teqo
