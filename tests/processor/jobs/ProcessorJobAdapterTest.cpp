#include "processor/jobs/ProcessorJobAdapter.h"
#include "tests/account/AccountTestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::AccountBench;
using test::countOf;
using test::runMessageLoopUntil;

// A job's clone access refresh reaches the open editor's billing on the message thread, only
// while the processor's session is still the job's: the new prices matter to the next job too.
TEST (ProcessorJobAdapter, TheCloneAccessRefreshReachesTheEditorsBillingForTheSameSession)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> meanwhile;
        bool refreshed;
    };

    const Case cases[] {
        { "nothing changed", [] (AudioPluginAudioProcessor&) {}, true },
        { "another job", [] (AudioPluginAudioProcessor& p) { p.cloudJobGeneration.fetch_add (1); }, true },
        { "another account", [] (AudioPluginAudioProcessor& p) { p.account.setAccountAccess ("alice", "other"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AccountBench bench;
        bench.processor->account.setAccountAccess ("bob", "tok");
        ProcessorJobAdapter (*bench.processor, "{}").postCloneAccessRefresh ("tok");
        c.meanwhile (*bench.processor);

        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { handled->store (true); });
        ASSERT_TRUE (runMessageLoopUntil ([handled] { return handled->load(); }));
        EXPECT_EQ (countOf (bench.editor->calls, "refreshCloneAccess"), c.refreshed ? 1u : 0u);
    }
}
} // namespace
} // namespace teqo
