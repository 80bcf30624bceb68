#include "commands/WorkspaceSnapshot.h"
#include "utilities/JsonText.h"
#include "utilities/PageEventScript.h"

#include "tests/commands/SnapshotTestSupport.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr int ownJobs = 50;
constexpr int serverJobs = 50;
constexpr int catalogueVoices = 50;

juce::String uuid()
{
    return juce::Uuid().toDashedString();
}

// A signed-in standalone program whose workspace lists 100 jobs (half its own records, half the
// server's history), each with its clip's source and result files on disk, and whose personal
// catalogue holds 50 voices; every account load has been asked for already, as after the first
// publishes.
class SignedInWorkspace
{
public:
    SignedInWorkspace()
    {
        folder.createDirectory();
        editor.signIn ("token-a", "user-1");
        editor.setOnline (true);

        auto& workspace = processor->workspace;
        juce::Array<juce::var> serverHistory;
        const auto currentClip = workspace.getClipId();
        processor->userRecordingFilePath = file ("take.wav").getFullPathName();
        processor->recordBufferLen = 441000;
        processor->voice = "Alto";

        for (int i = 0; i < ownJobs + serverJobs; ++i)
        {
            const auto jobId = uuid();
            const auto clipId = i % 10 == 0 ? currentClip : uuid();
            const auto created = juce::Time (2026, 0, 1 + i % 28, 10, i % 60).toISO8601 (true);
            auto job = teqo::test::jsonValue (R"({"state": "succeeded", "preview": false, "revision": 3,
                "result_expires_at": "2999-01-01T00:00:00Z", "recovery": {"enabled": true},
                "client_context": {"clip_name": "Take )" + juce::String (i) + R"(.wav", "clip_duration": 12.5},
                "settings": {"voice": "Voice )" + juce::String (i) + R"(", "transpose": 0, "timing": 10,
                             "operations": [{"type": "voice", "model": "m-)" + juce::String (i) + R"("}]}})");
            job.getDynamicObject()->setProperty ("id", jobId);
            job.getDynamicObject()->setProperty ("clipId", clipId);
            job.getDynamicObject()->setProperty ("created_at", created);

            // The clip record of the job's clip, and the record of its result, which carries it.
            auto clip = teqo::test::jsonValue (R"({"name": "Take )" + juce::String (i) + R"(", "duration": 12.5, "voice": "Alto"})");
            clip.getDynamicObject()->setProperty ("id", clipId);
            clip.getDynamicObject()->setProperty ("sourcePath", file ("source-" + juce::String (i) + ".wav").getFullPathName());

            if (clipId != currentClip)
                workspace.rememberLocalClip (clip);

            auto result = clip.clone();
            result.getDynamicObject()->setProperty ("resultPath", file ("result-" + juce::String (i) + ".wav").getFullPathName());
            workspace.rememberLocalResult (jobId, result);

            if (i < ownJobs)
                workspace.remember (job);
            else
                serverHistory.add (job);
        }

        juce::Array<juce::var> voices;
        for (int i = 0; i < catalogueVoices; ++i)
            voices.add (teqo::test::jsonValue (R"({"id": ")" + uuid() + R"(", "name": "Voice )" + juce::String (i)
                                               + R"(", "tags": ["pop", "warm", "female"], "favorite": false, "price": 2,
                                                 "portrait": "https://media.teqo.test/portraits/)" + juce::String (i) + R"(.jpg",
                                                 "preview": {"url": "https://media.teqo.test/previews/)" + juce::String (i) + R"(.mp3", "seconds": 8}})"));

        auto catalogue = teqo::test::jsonValue (R"({"loading": false, "scope": "personal"})");
        catalogue.getDynamicObject()->setProperty ("models", voices);
        editor.catalog = { catalogue, {} };

        // The first publish takes the caches over for the account and asks for every load; the
        // server's history pages arrive for that account.
        editor.snapshot();
        const std::scoped_lock hold (workspace.lock);
        workspace.serverHistory.addArray (serverHistory);
    }

    ~SignedInWorkspace() { folder.deleteRecursively(); }

    juce::var snapshot() { return editor.snapshot(); }

private:
    juce::File file (const juce::String& name)
    {
        const auto written = folder.getChildFile (name);
        written.replaceWithText ("RIFF");
        return written;
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("snapshot-benchmark", "");
    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    teqo::test::FakeSnapshotEditor editor { *processor };
};

const auto compact = juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none);

// What the 10 Hz publish pays before it compares: the state object built and written as the
// compact text the web view host compares with the last one sent.
void snapshotBuiltAndWritten (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    SignedInWorkspace workspace;

    if (workspace.snapshot()["workspace"]["jobs"].size() != ownJobs + serverJobs)
        state.SkipWithError ("the workspace does not list every job");

    for (auto _ : state)
    {
        const auto text = teqo::jsonText (workspace.snapshot(), compact);
        benchmark::DoNotOptimize (text.getCharPointer().getAddress());
    }
}
BENCHMARK (snapshotBuiltAndWritten)->Unit (benchmark::kMicrosecond);

// Its halves: building the object, and writing it, by our writer and by the framework's.
void snapshotBuilt (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    SignedInWorkspace workspace;

    for (auto _ : state)
        benchmark::DoNotOptimize (workspace.snapshot());
}
BENCHMARK (snapshotBuilt)->Unit (benchmark::kMicrosecond);

template <typename Write>
void writeBuilt (benchmark::State& state, Write&& write)
{
    teqo::benchmark::startJuce();
    SignedInWorkspace workspace;
    const auto built = workspace.snapshot();
    state.counters["bytes"] = (double) write (built).getNumBytesAsUTF8();

    for (auto _ : state)
    {
        const auto text = write (built);
        benchmark::DoNotOptimize (text.getCharPointer().getAddress());
    }
}

void snapshotWritten (benchmark::State& state)
{
    writeBuilt (state, [] (const juce::var& built) { return teqo::jsonText (built, compact); });
}
BENCHMARK (snapshotWritten)->Unit (benchmark::kMicrosecond);

void snapshotWrittenByFramework (benchmark::State& state)
{
    writeBuilt (state, [] (const juce::var& built) { return juce::JSON::toString (built, compact); });
}
BENCHMARK (snapshotWrittenByFramework)->Unit (benchmark::kMicrosecond);

// And what a changed state costs on top: the script that hands it to the page.
void snapshotScript (benchmark::State& state)
{
    writeBuilt (state, [] (const juce::var& built) { return teqo::pageEventScript ("teqoWorkspaceState", built); });
}
BENCHMARK (snapshotScript)->Unit (benchmark::kMicrosecond);
} // namespace
