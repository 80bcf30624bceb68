#include "tests/web/WorkspacePageHostTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
// A workspace state as the page sees it, with a full page of job history.
juce::var stateWithHistory (int jobCount)
{
    juce::Array<juce::var> jobs;

    for (int i = 0; i < jobCount; ++i)
    {
        const auto id = juce::Uuid().toDashedString();
        jobs.add (teqo::test::parsedJson (R"({"id": ")" + id + R"(", "state": "succeeded", "preview": false,
            "clipId": ")" + juce::Uuid().toDashedString() + R"(", "createdAt": "2026-12-01T10:00:00Z",
            "result_expires_at": "2026-12-08T10:00:00Z", "recovery": {"enabled": true},
            "resultAvailable": true, "cloudResult": true, "voice": "Voice )" + juce::String (i) + R"(",
            "settings": {"schema_version": 1, "operations": [{"type": "voice", "model": "m-)" + juce::String (i)
            + R"(", "transpose": 0}, {"type": "choir", "parts": 4}]}})"));
    }

    auto state = teqo::test::parsedJson (R"({"playbackMode": "daw", "recording": false, "processing": false, "busy": false,
        "clip": {"id": "clip-1"}, "account": {"username": "singer", "signedIn": true},
        "jobHistory": {"busy": false, "loaded": true, "nextCursor": "", "message": ""}})");
    state.getDynamicObject()->setProperty ("jobs", jobs);
    return state;
}

// The 10 Hz cost of an idle workspace: the state is pulled and compared, and nothing is sent.
void publishUnchangedState (benchmark::State& benchmarkState)
{
    const auto state = stateWithHistory (200);
    teqo::test::RecordingWorkspaceView view;
    teqo::test::ManualClock clock;

    teqo::WorkspacePageHost host (view, [&state] { return state; }, nullptr, nullptr, nullptr,
                                  { "https://teqo.test/plugin-workspace/workspace.html", nullptr }, clock.function());
    host.retryLoading();
    host.handleReady (teqo::test::parsedJson (R"({"version": 1, "documentId": "doc-1",
        "mediaConfig": {"portraitRoots": ["https://media.teqo.test/portraits/"]}})"));

    for (auto _ : benchmarkState)
        host.publish (false);

    if (view.emissions.size() != 1)
        benchmarkState.SkipWithError ("an unchanged state was sent again");
}

BENCHMARK (publishUnchangedState)->Unit (benchmark::kMicrosecond);
} // namespace
