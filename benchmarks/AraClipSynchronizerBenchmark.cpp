#include "processor/timeline/TimelineSnapshot.h"
#include "tests/support/SimulatedAraHost.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>

namespace
{
// A region's original audio as a clip change reads it: ten minutes of a stereo 96 kHz source
// read from the host in chunks and converted to a 48 kHz processor.
void readOriginalTenMinutesInto48kHz (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    teqo::test::SimulatedAraHost host;
    auto& source = host.addSource (96000.0, 600.0, 2);
    auto& region = host.addRegion (host.addModification (source), 0.0, 600.0, 0.0);
    auto& processor = host.bindProcessor (48000.0);
    auto& sync = *host.synchronizerOf (processor);
    const auto target = sync.targetFor (&region);

    for (auto _ : state)
    {
        juce::AudioBuffer<float> out;

        if (! sync.readOriginal (target, out, 0.0))
            state.SkipWithError ("The read failed.");

        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
}
BENCHMARK (readOriginalTenMinutesInto48kHz)->Unit (benchmark::kMillisecond);

// The document archive of 100 clips of 30 s (mono original and result at 48 kHz), stored
// and restored with every clip's files written again, into a HOME of its own.
void archiveHundredClips (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    const auto home = juce::File::createTempFile ("teqo-archive-benchmark");
    home.createDirectory();
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    const auto store = state.range (0) == 0;
    teqo::test::SimulatedAraHost host;
    auto& source = host.addSource (48000.0, 3000.0, 2);
    auto& modification = host.addModification (source);

    juce::ValueTree tree ("TeqoParameters");
    tree.setProperty ("workspace", "{}", nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);

    for (int i = 0; i < 100; ++i)
    {
        auto& region = host.addRegion (modification, i * 30.0, 30.0, i * 30.0);
        auto clip = std::make_shared<teqo::AraArchivedClip>();
        clip->clipId = juce::String::toHexString (i).paddedLeft ('0', 32);
        clip->rate = 48000.0;
        clip->original.setSize (1, 30 * 48000);
        clip->processed.setSize (1, 30 * 48000);
        clip->original.clear();
        clip->processed.clear();
        clip->savedParams = blob;
        host.controller().rememberClip (&region, clip);
    }

    const auto archive = host.controller().storeArchive();

    for (auto _ : state)
    {
        if (! archive.has_value())
            state.SkipWithError ("The archive could not be written.");
        else if (store)
            benchmark::DoNotOptimize (host.controller().storeArchive());
        else if (! host.controller().restoreArchive (archive->getData(), archive->getSize()))
            state.SkipWithError ("The archive could not be restored.");
    }

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);

    if (oldConfig.isEmpty())
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);

    home.deleteRecursively();
}
BENCHMARK (archiveHundredClips)->Arg (0)->Arg (1)->ArgNames ({ "restore" })->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

namespace
{
// 200 one-second regions on one track, the first of them loaded in a bound processor.
struct TwoHundredRegions
{
    TwoHundredRegions()
    {
        teqo::benchmark::startJuce();
        teqo::AraClipSynchronizer::clock() = [this] { return now; };
        auto& modification = host.addModification (host.addSource (48000.0, 400.0, 2));
        auto& track = host.addSequence (0);

        for (int i = 0; i < 200; ++i)
            regions.push_back (&host.addRegion (modification, i * 2.0, 1.0, i * 2.0, &track));

        sync.followWithoutEditor = true;
        host.select (processor, { regions.front() });
        sync.timerCallback();
        now += 200.0;
        sync.timerCallback();
    }

    ~TwoHundredRegions() { teqo::AraClipSynchronizer::clock() = [] { return juce::Time::getMillisecondCounterHiRes(); }; }

    double now = 1000.0;
    teqo::test::SimulatedAraHost host;
    std::vector<teqo::ara::PlaybackRegion*> regions;
    AudioPluginAudioProcessor& processor = host.bindProcessor (48000.0);
    teqo::AraClipSynchronizer& sync = *host.synchronizerOf (processor);
};

// The 100 ms cycle while the selected region and its clip stay as they are.
void timerCycleOnAnUnchangedTarget (benchmark::State& state)
{
    TwoHundredRegions document;

    if (document.sync.activeRegion != document.regions.front())
        state.SkipWithError ("The region was not loaded.");

    for (auto _ : state)
    {
        document.now += 100.0;
        document.sync.timerCallback();
    }
}
BENCHMARK (timerCycleOnAnUnchangedTarget)->Unit (benchmark::kMicrosecond);

// The timeline views' picture of the document, taken 60 times a second.
void timelineSnapshotOfTwoHundredRegions (benchmark::State& state)
{
    TwoHundredRegions document;

    for (auto _ : state)
    {
        auto snapshot = document.processor.araTimelineSnapshot();

        if (snapshot.clips.size() != 200)
            state.SkipWithError ("Regions are missing.");

        benchmark::DoNotOptimize (snapshot.clips.data());
    }
}
BENCHMARK (timelineSnapshotOfTwoHundredRegions)->Unit (benchmark::kMicrosecond);
} // namespace
