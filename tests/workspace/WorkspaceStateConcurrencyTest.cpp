#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace teqo::test
{
namespace
{
// Setters, records, snapshots and save/restore from several threads at once: every reader sees a
// whole state and nothing it holds changes under it.
TEST (WorkspaceStateConcurrency, SettersSnapshotsAndRecordsFromSeveralThreads)
{
    static constexpr int rounds = 300;

    PluginWorkspaceState state;
    fillState (state);
    std::atomic<int> brokenSnapshots { 0 };

    std::vector<std::thread> threads;

    threads.emplace_back ([&state]
    {
        for (int i = 0; i < rounds; ++i)
        {
            state.setClone (i % 2 == 0 ? validClone() : juce::var());
            state.setHarmonyStack (validHarmonyStack());
            state.setSourceCleanup (validSourceCleanup(), i % 3 == 0);
            state.setProcessingQuality (validQualitySelection());
            state.setResultSettings (json (R"({"voice": "Nova", "transpose": 1})"));
        }
    });

    threads.emplace_back ([&state]
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto job = json (R"({"state": "succeeded", "settings": {"voice": "Nova", "access_token": "t"}})");
            job.getDynamicObject()->setProperty ("id", "job-" + juce::String (i % 120));
            job.getDynamicObject()->setProperty ("revision", i);
            state.remember (job);
            state.rememberLocalClip (json (R"({"id": "clip", "resultPath": "/a.wav"})"));
            state.rememberLocalResult ("job-" + juce::String (i), json (R"({"id": "clip", "resultPath": "/a.wav"})"));
            state.relinkLocalResult ("job-1", "/a.wav", "/b.wav");
        }
    });

    threads.emplace_back ([&state]
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto presentation = json (R"({"view": "history"})");
            presentation.getDynamicObject()->setProperty ("clipId", state.getClipId());
            state.setPresentation (presentation);
            state.stageReplacement ({}, {}, false, "prompt", "record", json (R"({"n": 1})"));
            state.clearReplacement (false);
        }
    });

    for (int reader = 0; reader < 2; ++reader)
    {
        threads.emplace_back ([&state, &brokenSnapshots]
        {
            for (int i = 0; i < rounds; ++i)
            {
                auto snapshot = state.snapshot();

                if (snapshot["clipId"].toString().length() != 32 || ! snapshot["jobs"].isArray())
                    ++brokenSnapshots;

                // Readers may change what they hold without locking.
                snapshot.getDynamicObject()->setProperty ("clipId", "mine");

                if (auto* jobs = snapshot["jobs"].getArray(); jobs != nullptr && ! jobs->isEmpty())
                    jobs->getReference (0).getDynamicObject()->setProperty ("state", "scribbled");

                juce::ignoreUnused (state.resultDisplayName ("x"), state.jobClip ("job-1", {}), state.getPresentation());
            }
        });
    }

    threads.emplace_back ([&state]
    {
        for (int i = 0; i < rounds / 10; ++i)
        {
            const auto saved = state.savedState();
            state.restore (saved);
        }
    });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (brokenSnapshots.load(), 0);
    EXPECT_FALSE (jsonText (state.savedState()).contains ("scribbled"));
    EXPECT_FALSE (jsonText (state.savedState()).contains ("access_token"));
    EXPECT_LE (state.savedState()["jobs"].size(), PluginWorkspaceState::maxRecords);
}
} // namespace
} // namespace teqo::test
