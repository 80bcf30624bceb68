#include "processor/playback/BackingTrackLoader.h"

#include "cloud/AudioFileReading.h"
#include "cloud/SessionAudio.h"
#include "utilities/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace teqo
{
juce::File BackingTrackLoader::libraryFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO").getChildFile ("Backing Tracks");
}

BackingTrackLoader::BackingTrackLoader (AnalyserMaker makerToUse, juce::File libraryToUse)
    : juce::Thread (threadName), makeAnalyser (std::move (makerToUse)), library (std::move (libraryToUse))
{
    const juce::ScopedLock hold (lock);
    started = startThread (juce::Thread::Priority::low);
}

BackingTrackLoader::~BackingTrackLoader()
{
    signalThreadShouldExit();
    cancel();
    stopThread (-1);
}

std::uint64_t BackingTrackLoader::load (const juce::File& file, double sampleRate, const juce::String& name,
                                        const juce::String& id, const juce::var& range)
{
    std::uint64_t loadGeneration = 0;

    {
        const juce::ScopedLock hold (lock);
        loadGeneration = generation.fetch_add (1) + 1;
        results.clear();

        if (started)
            job = Job { loadGeneration, file, sampleRate, name, id, range };
        else
            results.push_back ({ loadGeneration, nullptr, false, notStartedMessage });
    }

    notify();
    return loadGeneration;
}

void BackingTrackLoader::cancel()
{
    {
        const juce::ScopedLock hold (lock);
        generation.fetch_add (1);
        job.reset();
        results.clear();
    }

    notify();
}

std::vector<BackingTrackLoader::Result> BackingTrackLoader::takeResults()
{
    const juce::ScopedLock hold (lock);
    return std::exchange (results, {});
}

void BackingTrackLoader::publish (Result result)
{
    const juce::ScopedLock hold (lock);

    if (result.generation == generation.load() && ! threadShouldExit())
        results.push_back (std::move (result));
}

void BackingTrackLoader::run()
{
    auto analyser = makeAnalyser != nullptr ? makeAnalyser() : nullptr;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    while (! threadShouldExit())
    {
        std::optional<Job> next;

        {
            const juce::ScopedLock hold (lock);
            next.swap (job);
        }

        if (! next.has_value())
        {
            wait (-1);
            continue;
        }

        runJob (*next, analyser.get(), formats);
    }
}

void BackingTrackLoader::runJob (const Job& work, BackingTrackAnalyser* analyser, juce::AudioFormatManager& formats)
{
    const std::function<bool()> keepGoing = [this, &work] { return ! threadShouldExit() && generation.load() == work.generation; };
    const auto fail = [this, &work, &keepGoing] (const juce::String& message)
    {
        if (keepGoing())
            publish ({ work.generation, nullptr, false, message });
    };

    if (work.file.getFullPathName().isNotEmpty() && work.file.existsAsFile() && work.file.getSize() > maxFileBytes)
        return fail (tooLargeMessage);

    const auto fresh = ! work.range.isObject();

    // The library copy is saved with the session as it is: take in only what a session can
    // hold, or the save would write a session that never opens again.
    if (fresh)
        if (const auto holdable = sessionAudio::check (formats, work.file); holdable.failed())
            return fail (holdable.getErrorMessage());

    juce::AudioBuffer<float> decoded;
    double seconds = 0.0;
    const auto read = readStandaloneAudioFile (formats, work.file, work.sampleRate, decoded, seconds, maxSeconds,
                                               true, false, keepGoing, maxDecodedBytes);

    if (read.failed())
        return fail (read.getErrorMessage());

    auto track = std::make_shared<BackingTrackData>();
    track->id = work.id;
    track->name = work.name;
    track->path = work.file.getFullPathName();
    track->sampleRate = work.sampleRate;
    const auto& savedStart = work.range["start"];
    track->start = savedStart.isVoid() || savedStart.isUndefined() ? 0.0 : (double) savedStart;

    if (! std::isfinite (track->start) || track->start < 0.0 || track->start > BackingTrackData::maxStartSeconds)
        return fail (positionMessage);

    if (fresh)
    {
        const auto copy = library.getChildFile (work.id + work.file.getFileExtension());

        if (! library.createDirectory() || copyFileAtomically (work.file, copy).failed())
            return fail (copyMessage);

        if (! keepGoing())
        {
            copy.deleteFile();
            return;
        }

        track->path = copy.getFullPathName();
    }

    track->peaks = backingOverview (decoded, keepGoing);

    if (! keepGoing())
        return;

    track->audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (decoded));

    if (! track->restoreRange (work.range))
        return fail (trimMessage);

    const auto& saved = work.range["analysis"];

    if (! fresh && BackingTrackAnalysis::current (saved))
    {
        track->analysis = BackingTrackAnalysis::fromSaved (saved);
        publish ({ work.generation, track, true, {} });
        return;
    }

    publish ({ work.generation, track, false, {} });

    BackingTrackAnalysis analysis;

    if (analyser != nullptr)
        analysis = analyser->analyse (*track->audio, track->sampleRate, keepGoing);
    else
        analysis.notice = unavailableNotice;

    if (! keepGoing())
        return;

    auto analysed = std::make_shared<BackingTrackData> (*track);
    analysed->analysis = analysis;
    publish ({ work.generation, std::move (analysed), true, {} });
}
} // namespace teqo
