#include "processor/capture/SourceRegisterAnalysis.h"

#include <cmath>
#include <mutex>

namespace teqo
{
namespace
{
constexpr int maxWindows = 8;
constexpr double decodedRate = 44100.0;
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 384000.0;
constexpr int maxChannels = 64;
constexpr std::int64_t maxSamplesRead = 33554432;

// Box averages of `count` samples at `rate` down to the detector's 8 kHz.
std::vector<float> reduced (const float* samples, int count, double rate)
{
    const auto ratio = rate / VocalRegisterDetector::sampleRate;
    const auto outputCount = (int) std::floor (count * VocalRegisterDetector::sampleRate / rate);
    std::vector<float> output ((std::size_t) juce::jmax (0, outputCount));

    for (int k = 0; k < outputCount; ++k)
    {
        const auto from = (int) std::floor (k * ratio);
        const auto to = juce::jmin ((int) std::floor ((k + 1) * ratio), count);
        auto sum = 0.0;

        for (int i = from; i < to; ++i)
            sum += samples[i];

        output[(std::size_t) k] = (float) (sum / juce::jmax (to - from, 1));
    }

    return output;
}

void addWindow (VocalRegisterDetector& detector, const float* samples, int count, double rate,
                const std::function<bool()>& stop)
{
    const auto window = reduced (samples, count, rate);
    detector.add (window.data(), (int) window.size(), stop);
}

juce::String registerName (VocalRegisterProfile::Register vocalRegister)
{
    switch (vocalRegister)
    {
        case VocalRegisterProfile::lower:  return "lower";
        case VocalRegisterProfile::higher: return "higher";
        case VocalRegisterProfile::unknown: break;
    }

    return "unknown";
}

juce::String statusOf (const VocalRegisterProfile& profile)
{
    return profile.vocalRegister != VocalRegisterProfile::unknown ? "ready" : "uncertain";
}
} // namespace

//==============================================================================
class SourceRegisterAnalysis::Worker final : public juce::Thread
{
public:
    explicit Worker (std::shared_ptr<State> shared) : juce::Thread ("TEQO source register"), state (std::move (shared)) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            juce::String path;
            std::uint64_t generation = 0;

            {
                std::unique_lock hold (state->mutex);

                if (state->key.isEmpty() || state->requested.load() == state->completed)
                {
                    hold.unlock();
                    wait (-1);
                    continue;
                }

                path = state->path;
                generation = state->requested.load();
            }

            const auto superseded = [this, generation] { return threadShouldExit() || state->requested.load() != generation; };
            VocalRegisterDetector detector;
            analyseFile (juce::File (path), detector, superseded);

            const auto profile = detector.profile();
            auto result = snapshot (statusOf (profile), profile);

            const std::scoped_lock hold (state->mutex);

            // A superseded analysis is dropped; the loop takes the newer request at once.
            if (! superseded())
            {
                state->result = std::move (result);
                state->completed = generation;
            }
        }
    }

private:
    std::shared_ptr<State> state;
};

//==============================================================================
SourceRegisterAnalysis::SourceRegisterAnalysis() : state (std::make_shared<State>())
{
    state->result = snapshot ("unavailable", {});
    worker = std::make_unique<Worker> (state);
    state->threadStarted = worker->startThread (juce::Thread::Priority::low);
}

SourceRegisterAnalysis::~SourceRegisterAnalysis()
{
    worker->signalThreadShouldExit();
    worker->notify();

    while (worker->isThreadRunning())
        juce::Thread::sleep (2);

    worker.reset();
}

juce::var SourceRegisterAnalysis::request (const juce::String& key, const juce::String& path)
{
    const std::scoped_lock hold (state->mutex);

    if (state->key != key)
    {
        state->key = key;
        state->path = path;
        state->requested.fetch_add (1);
        state->result = snapshot (key.isEmpty() ? "unavailable" : (state->threadStarted ? "analysing" : "uncertain"), {});
        worker->notify();
    }

    return state->result.clone();
}

juce::var SourceRegisterAnalysis::analyse (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Every caller hands over decoded audio at the decoder's 44100 Hz.
    jassertquiet (sampleRate == decodedRate);

    VocalRegisterDetector detector;
    const auto length = (std::int64_t) audio.getNumSamples();

    if (audio.getNumChannels() > 0 && length > 0)
    {
        const auto* samples = audio.getReadPointer (0);
        const auto starts = windowStarts (length, decodedRate);
        const auto windowLength = (int) juce::jmin (length, (std::int64_t) decodedRate);

        for (const auto start : starts)
            addWindow (detector, samples + start, windowLength, decodedRate, {});
    }

    const auto profile = detector.profile();
    return snapshot (statusOf (profile), profile);
}

juce::var SourceRegisterAnalysis::snapshot (const juce::String& status, const VocalRegisterProfile& profile)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("status", status);
    object->setProperty ("register", registerName (profile.vocalRegister));
    object->setProperty ("medianHz", profile.medianHz);
    object->setProperty ("confidence", profile.confidence);
    object->setProperty ("voicedFraction", profile.voicedFraction);

    if (profile.lowHz > 0.0 && profile.highHz >= profile.lowHz)
    {
        object->setProperty ("lowHz", profile.lowHz);
        object->setProperty ("highHz", profile.highHz);
    }

    return juce::var (object);
}

void SourceRegisterAnalysis::analyseFile (const juce::File& file, VocalRegisterDetector& detector,
                                          const std::function<bool()>& stop)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader != nullptr)
        analyseReader (*reader, detector, stop);
}

void SourceRegisterAnalysis::analyseReader (juce::AudioFormatReader& reader, VocalRegisterDetector& detector,
                                            const std::function<bool()>& stop)
{
    const auto rate = reader.sampleRate;
    const auto channels = (int) reader.numChannels;
    const auto length = (std::int64_t) reader.lengthInSamples;

    if (! std::isfinite (rate) || rate < lowestRate || rate > highestRate || channels < 1 || channels > maxChannels
        || length <= 0 || length * juce::jmin (channels, 2) > maxSamplesRead)
        return;

    const auto windowLength = (int) juce::jmin (length, (std::int64_t) rate);
    juce::AudioBuffer<float> window (1, windowLength);

    for (const auto start : windowStarts (length, rate))
    {
        if (stop != nullptr && stop())
            return;

        if (! reader.read (&window, 0, windowLength, start, true, false))
            return;

        addWindow (detector, window.getReadPointer (0), windowLength, rate, stop);
    }
}

std::vector<std::int64_t> SourceRegisterAnalysis::windowStarts (std::int64_t length, double rate)
{
    if (length <= 0 || ! (rate > 0.0))
        return {};

    const auto windowLength = juce::jmin (length, (std::int64_t) rate);
    const auto count = (std::int64_t) std::ceil ((double) length / rate);
    const auto windows = juce::jlimit ((std::int64_t) 1, (std::int64_t) maxWindows, count);

    std::vector<std::int64_t> starts;

    for (std::int64_t i = 0; i < windows; ++i)
        starts.push_back (count >= 2 ? (length - windowLength) * i / (windows - 1) : 0);

    return starts;
}
} // namespace teqo
