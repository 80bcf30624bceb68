#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace teqo::test
{
namespace
{
using Keys = std::vector<std::string>;

TEST (PluginWorkspaceStateSnapshot, FreshStateHasTheBaseKeysInOrder)
{
    PluginWorkspaceState state;
    const auto snapshot = state.snapshot();

    EXPECT_EQ (keysOf (snapshot),
               (Keys { "clipId", "inheritedHistoryJobs", "resultJobId", "jobs", "presentation", "configured" }));

    const auto clipId = snapshot["clipId"].toString();
    EXPECT_EQ (clipId.length(), 32);
    EXPECT_TRUE (clipId.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (snapshot["inheritedHistoryJobs"].size(), 0);
    EXPECT_TRUE (snapshot["inheritedHistoryJobs"].isArray());
    EXPECT_EQ (snapshot["resultJobId"].toString(), "");
    EXPECT_EQ (snapshot["jobs"].size(), 0);
    EXPECT_EQ (jsonText (snapshot["presentation"]), "null");
    EXPECT_EQ (snapshot["configured"], juce::var (false));
}

TEST (PluginWorkspaceStateSnapshot, FullStateHasEveryKeyInOrder)
{
    PluginWorkspaceState state;
    fillState (state);

    EXPECT_EQ (keysOf (state.snapshot()),
               (Keys { "clipId", "inheritedHistoryJobs", "resultJobId", "preserveSetupFromClipId", "harmonyStack",
                       "cleanup", "sourceCleanup", "processingMode", "recordedVocalQuote", "quality", "qualityQuote",
                       "group", "clone", "choir", "modelReference", "jobs", "presentation", "configured",
                       "resultVoice", "resultSettings" }));
}

TEST (PluginWorkspaceStateSnapshot, TwoStatesHaveDifferentClipIds)
{
    PluginWorkspaceState first, second;
    EXPECT_NE (first.getClipId(), second.getClipId());
}

TEST (PluginWorkspaceStateSnapshot, QuoteIsPublishedOnlyWithAMode)
{
    PluginWorkspaceState state;
    state.setSourceCleanup (validSourceCleanup(), false);
    state.setRecordedVocalQuote (validRecordedVocalQuote());
    EXPECT_EQ (keysOf (state.snapshot()).size(), 7u); // the base keys plus "sourceCleanup"
    EXPECT_FALSE (state.snapshot().hasProperty ("recordedVocalQuote"));

    state.setProcessingMode ("enhance");
    EXPECT_EQ (jsonText (state.snapshot()["recordedVocalQuote"]), jsonText (validRecordedVocalQuote()));
}

//==============================================================================
TEST (PluginWorkspaceStateSetters, RefusedCloneClearsTheStoredOne)
{
    PluginWorkspaceState state;
    state.setClone (validClone());
    ASSERT_TRUE (state.getClone().isObject());

    state.setClone (json (R"({"id": "not-a-uuid", "name": "x", "duration": 5})"));
    EXPECT_TRUE (state.getClone().isVoid());
    EXPECT_FALSE (state.snapshot().hasProperty ("clone"));
}

TEST (PluginWorkspaceStateSetters, SourceCleanupSetsTheModeAndDropsTheQuote)
{
    PluginWorkspaceState state;
    state.setProcessingMode ("enhance");
    state.setRecordedVocalQuote (validRecordedVocalQuote());

    state.setSourceCleanup (validSourceCleanup(), true);
    EXPECT_EQ (state.getProcessingMode(), "clean_only");
    EXPECT_FALSE (state.snapshot().hasProperty ("recordedVocalQuote"));

    state.setSourceCleanup (validSourceCleanup(), false);
    EXPECT_EQ (state.getProcessingMode(), "");
}

TEST (PluginWorkspaceStateSetters, ProcessingModeIsExact)
{
    struct Case
    {
        const char* input;
        const char* stored;
    };

    for (auto [input, stored] : { Case { "enhance", "enhance" }, Case { "clean_only", "clean_only" },
                                  Case { "Enhance", "" }, Case { "clean only", "" }, Case { "", "" } })
    {
        PluginWorkspaceState state;
        state.setProcessingMode ("enhance");
        state.setProcessingMode (input);
        EXPECT_EQ (state.getProcessingMode(), juce::String (stored)) << input;
    }
}

TEST (PluginWorkspaceStateSetters, StandardQualityLeavesNoQualityKeys)
{
    PluginWorkspaceState state;
    state.setProcessingQuality (validQualitySelection());
    EXPECT_EQ (state.snapshot()["quality"].toString(), "hq");

    state.setProcessingQuality (json (R"({"quality": "standard", "qualityQuote": {"mode": "clone"}})"));
    EXPECT_FALSE (state.snapshot().hasProperty ("quality"));
    EXPECT_FALSE (state.snapshot().hasProperty ("qualityQuote"));
}

//==============================================================================
// Every value handed out is a copy: changing it never reaches the state.
struct CopyCase
{
    const char* name;
    std::function<juce::var (PluginWorkspaceState&)> read;
};

void PrintTo (const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginWorkspaceStateCopies : public ::testing::TestWithParam<CopyCase>
{
};

void scribble (juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        for (auto& property : object->getProperties())
        {
            auto child = property.value;
            scribble (child);
        }

        object->setProperty ("scribbled", true);
        object->removeProperty ("clipId");
        object->removeProperty ("name");
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
        {
            auto child = element;
            scribble (child);
        }

        array->add ("scribbled");
    }
}

TEST_P (PluginWorkspaceStateCopies, ChangingTheResultLeavesTheStateAlone)
{
    PluginWorkspaceState state;
    fillState (state);
    state.stageReplacement ({}, {}, false, "prompt", "record", json (R"({"signature": "abc", "nested": {"n": 1}})"));
    const auto before = jsonText (state.savedState()) + jsonText (state.pendingDetails());

    auto value = GetParam().read (state);
    ASSERT_TRUE (value.isObject() || value.isArray()) << GetParam().name;
    scribble (value);

    EXPECT_EQ (jsonText (state.savedState()) + jsonText (state.pendingDetails()), before) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (
    Getters,
    PluginWorkspaceStateCopies,
    ::testing::Values (CopyCase { "snapshot", [] (auto& s) { return s.snapshot(); } },
                       CopyCase { "savedState", [] (auto& s) { return s.savedState(); } },
                       CopyCase { "clone", [] (auto& s) { return s.getClone(); } },
                       CopyCase { "group", [] (auto& s) { return s.getGroup(); } },
                       CopyCase { "harmonyStack", [] (auto& s) { return s.getHarmonyStack(); } },
                       CopyCase { "sourceCleanup", [] (auto& s) { return s.getSourceCleanup(); } },
                       CopyCase { "presentation", [] (auto& s) { return s.getPresentation(); } },
                       CopyCase { "quality", [] (auto& s) { return s.getProcessingQuality(); } },
                       CopyCase { "resultSettings", [] (auto& s) { return s.resultSettings(); } },
                       CopyCase { "resultSnapshot", [] (auto& s) { return s.resultSnapshot(); } },
                       CopyCase { "replacement", [] (auto& s) { return s.replacement(); } },
                       CopyCase { "pendingDetails", [] (auto& s) { return s.pendingDetails(); } },
                       CopyCase { "localClip", [] (auto& s) { return s.localClip ("clip-1"); } },
                       CopyCase { "localResult", [] (auto& s) { return s.localResult ("job-1"); } },
                       CopyCase { "jobClip", [] (auto& s) { return s.jobClip ("job-1", {}); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PluginWorkspaceStateCopies, ChangingWhatWasStoredLeavesTheStateAlone)
{
    PluginWorkspaceState state;
    auto job = json (R"({"id": "job-1", "settings": {"voice": "Nova"}, "client_context": {"clip_id": "a"}})");
    auto clip = json (R"({"id": "clip-1", "resultPath": "/a.wav"})");
    state.remember (job);
    state.rememberLocalClip (clip);
    const auto before = jsonText (state.savedState());

    scribble (job);
    scribble (clip);

    EXPECT_EQ (jsonText (state.savedState()), before);
}
} // namespace
} // namespace teqo::test
