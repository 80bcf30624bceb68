#include "tests/web/SideFeatureHarness.h"

#include <benchmark/benchmark.h>

namespace
{
// The page reading back a staged file of the largest size a drop accepts: every chunk encoded
// as base64 and emitted, all on the message thread within one request.
void readBackLargestStagedFile (benchmark::State& benchmarkState)
{
    teqo::test::SideFeatureHarness harness;
    auto& staged = harness.host->stagedReference;
    staged.bytes.setSize (static_cast<size_t> (teqo::WorkspacePageHost::maximumDropBytes), true);
    staged.token = juce::Uuid().toDashedString();
    staged.uploadGeneration = 3;

    const auto request = harness.addressed (R"({"requestId": "0f8fad5b-d9cb-469f-a165-70867728950e", "token": ")" + staged.token + "\"}");

    for (auto _ : benchmarkState)
    {
        harness.view.emissions.clear();
        harness.host->readNativeFileDrop (request);
    }

    // 20 MiB in chunks of 192 KiB, then the end.
    if (harness.view.emitted ("teqoWorkspaceFileDropReadResult").size() != 108)
        benchmarkState.SkipWithError ("the staged file was not read back whole");

    benchmarkState.SetBytesProcessed (benchmarkState.iterations() * teqo::WorkspacePageHost::maximumDropBytes);
}

BENCHMARK (readBackLargestStagedFile)->Unit (benchmark::kMillisecond);
} // namespace
