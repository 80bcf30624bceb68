#include "standalone/tuning/SourceTuning.h"

#include <cmath>

namespace teqo
{
namespace
{
bool usable (const juce::AudioBuffer<float>& source, double sampleRate)
{
    const auto channels = source.getNumChannels();
    return source.getNumSamples() > 0 && (channels == 1 || channels == 2)
        && std::isfinite (sampleRate) && sampleRate >= 8000.0 && sampleRate <= 384000.0
        && (long long) channels * source.getNumSamples() <= SourceTuning::valueLimit;
}
} // namespace

SourceTuning::SourceTuning() : SourceTuning (Options {}) {}

SourceTuning::SourceTuning (Options options)
    : juce::Thread ("TEQO source tuning"),
      renderer (std::move (options.render))
{
    if (! renderer)
        renderer = [] (const juce::AudioBuffer<float>& source, double sampleRate, const SourceTuningSettings& settings,
                       const std::function<bool()>& keepGoing)
        {
            return render (source, sampleRate, settings, keepGoing, nullptr, {});
        };

    if (options.start)
        started = options.start (*this);
    else
        started = startThread (juce::Thread::Priority::low);
}

SourceTuning::~SourceTuning()
{
    signalThreadShouldExit();
    cancel();

    while (isThreadRunning())
        juce::Thread::sleep (2);
}

std::uint64_t SourceTuning::submit (const juce::AudioBuffer<float>& source, double sampleRate, SourceTuningSettings settings)
{
    // The private copy is made before taking the lock, so the render thread never waits on it;
    // a source the render would refuse anyway is not copied at all.
    juce::AudioBuffer<float> copy;
    if (usable (source, sampleRate))
        copy.makeCopyOf (source);

    const juce::ScopedLock hold (lock);
    const auto requested = ++generation;
    result.reset();

    if (started)
        pendingJob = Job { requested, std::move (copy), sampleRate, std::move (settings) };
    else
        result = Result { requested, nullptr };

    notify();
    return requested;
}

std::optional<SourceTuning::Result> SourceTuning::take()
{
    const juce::ScopedLock hold (lock);
    auto finished = std::move (result);
    result.reset();
    return finished;
}

void SourceTuning::cancel()
{
    const juce::ScopedLock hold (lock);
    ++generation;
    pendingJob.reset();
    result.reset();
    notify();
}

void SourceTuning::run()
{
    while (! threadShouldExit())
    {
        std::optional<Job> job;
        {
            const juce::ScopedLock hold (lock);
            job = std::move (pendingJob);
            pendingJob.reset();
        }

        if (! job.has_value())
        {
            wait (-1);
            continue;
        }

        const auto jobGeneration = job->generation;
        const auto keepGoing = [this, jobGeneration] { return ! threadShouldExit() && generation.load() == jobGeneration; };
        std::shared_ptr<const juce::AudioBuffer<float>> audio;

        if (usable (job->source, job->sampleRate) && keepGoing())
        {
            if (job->settings.amount == 0.0f)
            {
                auto copy = std::make_shared<juce::AudioBuffer<float>>();
                copy->makeCopyOf (job->source);
                audio = std::move (copy);
            }
            else
            {
                audio = renderer (job->source, job->sampleRate, job->settings, keepGoing);
            }
        }

        const juce::ScopedLock hold (lock);
        if (! threadShouldExit() && generation.load() == jobGeneration)
            result = Result { jobGeneration, std::move (audio) };
    }
}
} // namespace teqo
