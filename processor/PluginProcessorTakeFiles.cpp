// The clip as audio files: WAV copies of takes and processed results in the product folder, and
// the clip as WAV bytes for upload and export.

#include "processor/PluginProcessor.h"

#include "cloud/AudioResampler.h"
#include "processor/capture/TakeFiles.h"
#include "processor/jobs/TightnessRender.h"
#include "utilities/AtomicFile.h"

#include <cmath>
#include <limits>

juce::String AudioPluginAudioProcessor::doDumpBuffer (bool processed)
{
    if (! processed && ! recordData.load())
        finishCaptureSpool();

    const auto productPath = teqo::getTeqoPath (teqo::inStandaloneProgram (wrapperType));

    if (productPath.isEmpty())
        return {};

    const auto folder = juce::File (productPath).getChildFile (processed ? "Processed" : "User Recordings");

    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    const auto workerId = worker ? juce::Uuid().toString() : juce::String();
    const auto file = teqo::nonexistentChildFile (folder, teqo::takeFileStem (juce::Time::getCurrentTime(), processed, voice, workerId), ".wav");

    // The name is one path component of the folder, whatever the voice was called.
    if (file.getParentDirectory() != folder)
        return {};

    juce::MemoryBlock bytes;

    if (processed)
    {
        if (! dumpToMemoryBlock (bytes, (float) clipPositionSampleRate, true, true))
            return {};
    }
    else
    {
        const auto length = recordBufferLen.load();
        const auto rate = clipPositionSampleRate;

        if (length <= 0 || length > recordBuffer.getNumSamples() || recordBuffer.getNumChannels() < 1 || ! std::isfinite (rate) || rate <= 0.0)
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                              (unsigned int) recordBuffer.getNumChannels(), 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (recordBuffer, 0, (int) length))
            return {};
    }

    if (! teqo::writeFileAtomically (file, bytes).wasOk())
        return {};

    return file.getFullPathName();
}

//==============================================================================
// The clip as WAV bytes: the source range through the timing render for upload and export,
// or the processed result with dither for its file copy.
namespace
{
constexpr int ditherBlockSamples = 4096;

// 16-bit PCM with triangular dither; false on a non-finite sample.
bool writeDithered (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& audio)
{
    juce::Random random;
    random.setSeedRandomly();
    const auto next = [&random] { return (double) (std::uint32_t) random.nextInt() / 4294967296.0; };

    const auto channels = audio.getNumChannels();
    juce::HeapBlock<int> scratch ((size_t) channels * ditherBlockSamples);
    juce::HeapBlock<const int*> pointers ((size_t) channels + 1, true);

    for (int channel = 0; channel < channels; ++channel)
        pointers[channel] = scratch.get() + (size_t) channel * ditherBlockSamples;

    for (int start = 0; start < audio.getNumSamples(); start += ditherBlockSamples)
    {
        const auto count = juce::jmin (ditherBlockSamples, audio.getNumSamples() - start);

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* samples = audio.getReadPointer (channel, start);
            auto* ints = scratch.get() + (size_t) channel * ditherBlockSamples;

            for (int i = 0; i < count; ++i)
            {
                if (! std::isfinite (samples[i]))
                    return false;

                const auto r1 = next();
                const auto r2 = next();
                const auto value = juce::jlimit (-32768.0, 32767.0, std::round ((double) samples[i] * 32768.0 + r1 - r2));
                ints[i] = (int) value * 65536; // the writer takes left-justified 32-bit samples
            }
        }

        if (! writer.write (pointers.get(), count))
            return false;
    }

    return true;
}
} // namespace

float AudioPluginAudioProcessor::sourceTuningIntensity() const
{
    return sourceTuning.current().amount;
}

std::pair<int, int> AudioPluginAudioProcessor::standaloneSourceRange() const
{
    const auto taken = (int) juce::jmin (recordBufferLen.load(), (std::int64_t) recordBuffer.getNumSamples());
    const auto rate = clipPositionSampleRate;

    if (taken < 1)
        return { 0, 0 };

    if ((isStandaloneMainProcessor() || isStandaloneClipWorker()) && rate > 0.0 && standaloneClipViewDuration >= 0.0)
    {
        const auto start = juce::jlimit (0, taken, (int) std::llround (standaloneClipSourceStart * rate));
        const auto end = juce::jlimit (start, taken, start + (int) std::llround (standaloneClipViewDuration * rate));
        return { start, end };
    }

    return { 0, taken };
}

bool AudioPluginAudioProcessor::dumpToMemoryBlock (juce::MemoryBlock& out, float sampleRate, bool processed, bool ignoreTiming) const
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0f)
        return false;

    juce::AudioBuffer<float> audio;
    const auto rate = clipPositionSampleRate;

    if (processed)
    {
        audio.makeCopyOf (processedBuffer);
    }
    else
    {
        const auto length = recordBufferLen.load();

        if (length <= 0 || length > recordBuffer.getNumSamples() || recordBuffer.getNumChannels() < 1 || ! std::isfinite (rate) || rate <= 0.0)
            return false;

        const auto timing = ignoreTiming ? 0.0f : timingValue->load();
        const auto tuned = sourceTuningIntensity() > 0.0f;

        // The tuned take must be whole before it can be uploaded.
        if (tuned && (tunedSource == nullptr || tunedSource->getNumSamples() != length || tunedSource->getNumChannels() < 1))
            return false;

        const auto* input = tuned ? tunedSource->getReadPointer (0) : recordBuffer.getReadPointer (0);
        const auto [start, end] = standaloneSourceRange();

        if (start == end)
            return false;

        audio = teqo::renderTightnessAudio (input + start, end - start, rate, timing);

        if (audio.getNumSamples() == 0)
            return false;

        if (rate != (double) sampleRate)
        {
            if (std::ceil ((double) audio.getNumSamples() * sampleRate / rate) > (double) std::numeric_limits<int>::max())
                return false;

            audio = teqo::resampleBuffer (audio, rate, sampleRate, teqo::resampledLengthRoundedUp (audio.getNumSamples(), rate, sampleRate));
        }
    }

    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return false;

    out.reset();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (out, false), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(), 16, {}, 0));
    if (writer == nullptr)
        return false;

    const auto written = processed ? writeDithered (*writer, audio) : writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // completes the header and trims the block to the bytes written
    return written;
}
