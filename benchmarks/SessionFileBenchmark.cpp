#include "standalone/sessions/SessionDigest.h"
#include "standalone/sessions/StandaloneSessionFile.h"
#include "tests/standalone/sessions/SessionTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using teqo::StandaloneSessionFile;
using namespace teqo::test::sessions;

const StandaloneSessionFile::KeepGoing always = [] { return true; };

// The media to save: the files of the folder TEQO_SESSION_BENCH_MEDIA names
// (benchmarks/session-vs-zip.sh passes the ones it gives the tools), else four files of 64 MiB of
// random bytes made once.
juce::Array<juce::File> benchmarkMedia()
{
    static const auto media = []
    {
        if (const auto* named = std::getenv ("TEQO_SESSION_BENCH_MEDIA"))
            return juce::File (named).findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("teqo-session-bench-media");
        juce::Array<juce::File> made;
        juce::Random random (42);
        juce::HeapBlock<char> bytes (1 << 20);

        for (int i = 0; i < 4; ++i)
        {
            const auto file = folder.getChildFile ("take" + juce::String (i) + ".wav");
            made.add (file);

            if (file.getSize() == (64 << 20))
                continue;

            folder.createDirectory();
            juce::FileOutputStream out (file);
            out.setPosition (0);
            out.truncate();

            for (int mebibyte = 0; mebibyte < 64; ++mebibyte)
            {
                random.fillBitsRandomly (bytes.get(), 1 << 20);
                out.write (bytes.get(), 1 << 20);
            }
        }

        return made;
    }();

    return media;
}

juce::ValueTree stateNaming (const juce::Array<juce::File>& files)
{
    juce::Array<juce::var> clips;

    for (const auto& file : files)
    {
        auto clip = std::make_unique<juce::DynamicObject>();
        clip->setProperty ("sourcePath", file.getFullPathName());
        clips.add (juce::var (clip.release()));
    }

    auto workspace = std::make_unique<juce::DynamicObject>();
    workspace->setProperty ("localClips", clips);
    return stateTree ({ { "workspace", juce::JSON::toString (juce::var (workspace.release())) } });
}

juce::int64 totalSize (const juce::Array<juce::File>& files)
{
    juce::int64 total = 0;

    for (const auto& file : files)
        total += file.getSize();

    return total;
}

juce::File scratch (const char* name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.createDirectory();
    return folder;
}

// Hashing every medium, writing the archive with them stored, re-checking them and replacing the
// target.
void sessionSave (benchmark::State& state)
{
    const auto media = benchmarkMedia();
    const auto blob = blobOf (stateNaming (media));
    const auto target = scratch ("teqo-session-bench").getChildFile ("bench.teqosession");

    for (auto _ : state)
        if (StandaloneSessionFile::save (target, blob, always).failed())
            state.SkipWithError ("the save failed");

    state.SetBytesProcessed (state.iterations() * totalSize (media));
}

// Opening that session into an empty media folder: every medium extracted and checked.
void sessionLoad (benchmark::State& state)
{
    const auto media = benchmarkMedia();
    const auto target = scratch ("teqo-session-bench").getChildFile ("bench.teqosession");
    const auto folder = scratch ("teqo-session-bench").getChildFile ("media");

    if (! target.existsAsFile() && StandaloneSessionFile::save (target, blobOf (stateNaming (media)), always).failed())
        state.SkipWithError ("the save failed");

    for (auto _ : state)
    {
        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();

        StandaloneSessionFile::Loaded loaded;

        if (StandaloneSessionFile::load (target, folder, "TeqoParameters", loaded, always).failed())
            state.SkipWithError ("the load failed");
    }

    state.SetBytesProcessed (state.iterations() * totalSize (media));
}

// The digest of a session of 100 takes, as the controller takes it after a change.
void sessionDigestOfHundredTakes (benchmark::State& state)
{
    juce::String records;

    for (int i = 0; i < 20; ++i)
        records << (i > 0 ? ", " : "") << R"({"id": "record-)" << i << R"(", "sourcePath": "/take.wav", "settings": {"voice": "Alto", "transpose": 2}})";

    std::vector<juce::ValueTree> takes;

    for (int i = 0; i < 100; ++i)
    {
        const auto id = "take-" + juce::String (i);
        auto nested = takeState (id, { { "voice", "Alto" }, { "cps", 4 }, { "userRecordingFilePath", "/recordings/" + id + ".wav" } });
        nested.setProperty ("workspace", "{\"clipId\": \"" + id + "\", \"voice\": \"Alto\", \"localClips\": [" + records + "], \"presentation\": {\"open\": true}}", nullptr);
        takes.push_back (clip (id, nested, i * 2.0, 1.5));
    }

    auto tree = stateTree ({ { "standaloneVocalLane", R"({"volume": 0.8})" }, { "standaloneSessionTempo", 120.0 } });
    const auto blob = blobOf (withTakes (tree, takes));

    for (auto _ : state)
        benchmark::DoNotOptimize (teqo::sessionDigest (blob));

    state.SetBytesProcessed (state.iterations() * (juce::int64) blob.getSize());
}

BENCHMARK (sessionSave)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sessionLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sessionDigestOfHundredTakes)->Unit (benchmark::kMillisecond);
} // namespace
