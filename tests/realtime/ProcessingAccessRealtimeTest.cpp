#include "account/ProcessingAccess.h"

#include "tests/account/BillingTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

// Every state snapshot asks for the processing access policy; while no request is due the call
// must cost no heap block. (The service connection's own lock is taken: the snapshot runs on the
// message thread, not the audio thread.)
TEST (ProcessingAccessRefresh, TheNotDuePathAllocatesNothing)
{
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    teqo::test::BillingTestEditor editor (processor->account);
    processor->noteServiceConnection (true);
    editor.signIn ("ada", "token-a");

    auto& state = processor->account.accountState();
    state.clock = [] { return 1'000'000.0; };
    // A policy held for this account, its request 1 s old: no request is due.
    state.processingAccess.owner = "token-a";
    state.processingAccess.requestedAt = 999'000.0;

    teqo::test::RealtimeCounts counts;
    {
        const teqo::test::ScopedRealtimeCheck check;
        for (int snapshot = 0; snapshot < 100; ++snapshot)
            teqo::refreshProcessingAccess (editor, false);
        counts = check.counts();
    }

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_EQ (state.processingAccess.requestedAt, 999'000.0) << "no request started";
}
