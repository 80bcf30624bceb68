#include "account/ProcessingAccess.h"
#include "tests/account/BillingTestSupport.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>

namespace
{
// The call every state snapshot makes (10 times a second while the page is published) when the
// policy is loaded and the last request started less than 30 s ago: string comparisons, the
// connection state and the clock, nothing allocated (the real-time tests count that).
void processingAccessNotDue (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    teqo::test::BillingTestEditor editor (processor->account);
    processor->noteServiceConnection (true);
    editor.signIn ("ada", "token-a");

    auto& access = processor->account.accountState().processingAccess;
    processor->account.accountState().clock = [] { return 1'000'000.0; };
    // A policy held for this account, its request 1 s old: no request is due (and none is sent).
    access.owner = "token-a";
    access.requestedAt = 999'000.0;
    access.access = juce::JSON::parse (R"({"schema_version": 1, "choir": true})");

    for (auto _ : state)
        teqo::refreshProcessingAccess (editor, false);

    if (access.requestedAt != 999'000.0)
        state.SkipWithError ("the not-due path started a request");
}

BENCHMARK (processingAccessNotDue);
} // namespace
