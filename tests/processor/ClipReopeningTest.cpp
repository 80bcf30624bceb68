#include "processor/ClipReopening.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using Step = ReopenEntry::Step;

TEST (ClipReopening, EntryRulesDecideBeforeAnythingLoads)
{
    struct EntryCase
    {
        std::string name;
        ReopenContext context;
        juce::String clipId, jobId;
        Step step;
        juce::String notice;
    };

    const ReopenContext plugin { false, false, false, "current" };
    const ReopenContext ara { true, false, false, "current" };
    const ReopenContext worker { false, true, false, "current" };
    const ReopenContext busy { false, true, true, "current" };

    const std::vector<EntryCase> cases {
        { "a job under ARA", ara, "current", "job", Step::refuse, copySettingsNotice },
        { "another clip under ARA", ara, "other", "", Step::refuse, selectClipInHostNotice },
        { "the current clip under ARA", ara, "current", "", Step::openSetup, "" },
        { "a job in a host's main processor", plugin, "other", "job", Step::refuse, copySettingsNotice },
        { "a job in a worker", worker, "other", "job", Step::load, "" },
        { "a local clip", plugin, "other", "", Step::load, "" },
        { "the current clip only opens its setup", plugin, "current", "", Step::openSetup, "" },
        { "the current clip while a job runs", busy, "current", "", Step::openSetup, "" },
        { "another clip while a job runs", busy, "other", "job", Step::ignore, "" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto entry = reopenEntry (row.context, row.clipId, row.jobId);
        EXPECT_EQ (entry.step, row.step);
        EXPECT_EQ (entry.notice, row.notice);
    }
}

TEST (ClipReopening, StandaloneClipSettingsKeepOnlyUsableValues)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto record = [] (const char* key, const juce::var& value)
    {
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty (key, value);
        return juce::var (object.get());
    };

    EXPECT_EQ (reopenedStandaloneClip ({}).tuning, -1.0f) << "missing";
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", 1.5)).tuning, 1.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", -0.2)).tuning, -1.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", -infinity)).tuning, -1.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", infinity)).tuning, 0.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", std::nan (""))).tuning, 0.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", 0.4)).tuning, 0.4f);

    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningKey", 12)).tuningKey, 0);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningKey", 11)).tuningKey, 11);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningScale", "dorian")).tuningScale, "chromatic");
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningScale", "min")).tuningScale, "min");

    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipSourceStart", -1.0)).sourceStart, 0.0);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneResultSourceStart", 2.5)).resultSourceStart, 2.5);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipViewDuration", infinity)).viewDuration, -1.0);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipViewDuration", 8.0)).viewDuration, 8.0);
}
} // namespace
} // namespace teqo
