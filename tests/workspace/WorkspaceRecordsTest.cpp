#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
juce::var record (const juce::String& key, const juce::String& id, const char* extra = "{}")
{
    auto value = json (extra);
    value.getDynamicObject()->setProperty (juce::Identifier (key), id);
    return value;
}

std::vector<std::string> idsOf (const juce::Array<juce::var>& records, const char* key = "id")
{
    std::vector<std::string> ids;

    for (auto& entry : records)
        ids.push_back (entry[key].toString().toStdString());

    return ids;
}

juce::Array<juce::var> historyOf (const PluginWorkspaceState& state)
{
    const std::scoped_lock sl (state.lock);
    return state.historyJobs();
}

juce::var storedJob (const PluginWorkspaceState& state, const juce::String& id)
{
    const auto jobs = state.savedState()["jobs"];

    if (auto* list = jobs.getArray())
        for (auto& job : *list)
            if (job["id"].toString() == id)
                return job;

    return {};
}

//==============================================================================
TEST (JobRecords, ClipIdComesFromTheContextThenTheJobThenTheState)
{
    PluginWorkspaceState state;
    state.remember (json (R"({"id": "a", "clipId": "own", "client_context": {"clip_id": "sender"}})"));
    state.remember (json (R"({"id": "b", "clipId": "own"})"));
    state.remember (json (R"({"id": "c"})"));

    EXPECT_EQ (storedJob (state, "a")["clipId"].toString(), "sender");
    EXPECT_EQ (storedJob (state, "b")["clipId"].toString(), "own");
    EXPECT_EQ (storedJob (state, "c")["clipId"].toString(), state.getClipId());
}

TEST (JobRecords, IgnoresJobsWithoutAnId)
{
    PluginWorkspaceState state;

    for (auto job : { json (R"({"id": ""})"), json (R"({"state": "running"})"), json (R"(["id"])"), juce::var ("a") })
        state.remember (job);

    EXPECT_EQ (state.savedState()["jobs"].size(), 0);
}

TEST (JobRecords, HigherOrEqualRevisionReplacesLowerNever)
{
    struct Step
    {
        int revision;
        const char* state;
        const char* stored;
    };

    PluginWorkspaceState state;

    for (auto [revision, jobState, stored] : { Step { 5, "running", "running" }, Step { 4, "failed", "running" },
                                               Step { 5, "succeeded", "succeeded" }, Step { 6, "cancelled", "cancelled" },
                                               Step { 0, "queued", "cancelled" } })
    {
        auto job = record ("id", "job");
        job.getDynamicObject()->setProperty ("revision", revision);
        job.getDynamicObject()->setProperty ("state", jobState);
        state.remember (job);

        EXPECT_EQ (storedJob (state, "job")["state"].toString(), juce::String (stored)) << revision;
        EXPECT_EQ (state.savedState()["jobs"].size(), 1);
    }
}

TEST (JobRecords, ReplacementKeepsItsPlaceAndNewJobsGoFirst)
{
    PluginWorkspaceState state;

    for (auto* id : { "a", "b", "c" })
        state.remember (record ("id", id));

    state.remember (record ("id", "b", R"({"revision": 2})"));
    EXPECT_EQ (idsOf (*state.savedState()["jobs"].getArray()), (std::vector<std::string> { "c", "b", "a" }));
}

TEST (JobRecords, KeepsTheNewestHundred)
{
    PluginWorkspaceState state;

    for (int i = 0; i < 101; ++i)
        state.remember (record ("id", "job-" + juce::String (i)));

    const auto jobs = *state.savedState()["jobs"].getArray();
    ASSERT_EQ (jobs.size(), PluginWorkspaceState::maxRecords);
    EXPECT_EQ (jobs.getFirst()["id"].toString(), "job-100");
    EXPECT_EQ (jobs.getLast()["id"].toString(), "job-1");
}

TEST (JobRecords, SecretsNeverReachARecord)
{
    PluginWorkspaceState state;
    state.remember (json (R"({"id": "a", "access_token": "t", "settings": {"voice": "Nova", "access_token": "t",
                             "dirovi_zoda": {"x": 1}, "_dirovi_zoda_device_token": "d"}})"));

    const auto text = jsonText (state.snapshot()) + jsonText (state.savedState());
    EXPECT_FALSE (text.contains ("access_token"));
    EXPECT_FALSE (text.contains ("dirovi_zoda"));
    EXPECT_EQ (storedJob (state, "a")["settings"]["voice"].toString(), "Nova");
}

TEST (JobRecords, ServiceSettingsAreAdaptedWhenRemembered)
{
    PluginWorkspaceState state;
    state.remember (json (R"({"id": "a", "settings": {"schema_version": 1, "voice": "Nova", "key": 2}})"));
    EXPECT_EQ (storedJob (state, "a")["settings"]["nativeVoice"].toString(), "Nova");
}

//==============================================================================
// Ids that are arrays or objects are damage: the live operations read them as restore does, as no id,
// so two of them never collapse into one record under a shared or pointer-dependent text.
class DamagedRecordIds : public ::testing::TestWithParam<const char*>
{
protected:
    // A second damaged id of the same kind, different from the first.
    static const char* otherIdOf (const char* id)
    {
        return juce::String (id).startsWith ("[") ? "[2]" : R"({"b": 2})";
    }

    static juce::var withId (const char* key, const char* idJson, const char* extra = "{}")
    {
        auto value = json (extra);
        value.getDynamicObject()->setProperty (key, json (idJson));
        return value;
    }

    PluginWorkspaceState state;
};

TEST_P (DamagedRecordIds, AreNeverStoredAsJobsClipsOrResults)
{
    for (auto* id : { GetParam(), otherIdOf (GetParam()) })
    {
        state.remember (withId ("id", id, R"({"state": "running"})"));
        state.rememberLocalClip (withId ("id", id, R"({"resultPath": "/clip.wav"})"));
        state.rememberSharedLocalResult (withId ("jobId", id, R"({"resultPath": "/result.wav"})"));
    }

    const auto saved = state.savedState();
    EXPECT_EQ (saved["jobs"].size(), 0);
    EXPECT_EQ (saved["localClips"].size(), 0);
    EXPECT_EQ (saved["localResults"].size(), 0);
    EXPECT_EQ (state.jobForResultPath ("/result.wav"), "");
}

TEST_P (DamagedRecordIds, DamagedClipOfAJobFallsBackToTheNextSource)
{
    auto job = record ("id", "job", R"({"clipId": "own"})");
    job.getDynamicObject()->setProperty ("client_context", withId ("clip_id", GetParam()));
    state.remember (job);
    state.remember (withId ("clipId", GetParam(), R"({"id": "orphan"})"));

    EXPECT_EQ (storedJob (state, "job")["clipId"].toString(), "own");
    EXPECT_EQ (storedJob (state, "orphan")["clipId"].toString(), state.getClipId());
}

TEST_P (DamagedRecordIds, ServerHistoryEntriesStaySeparate)
{
    {
        const std::scoped_lock sl (state.lock);
        state.serverHistory.add (withId ("id", GetParam(), R"({"state": "running"})"));
        state.serverHistory.add (withId ("id", otherIdOf (GetParam()), R"({"state": "succeeded"})"));
    }

    EXPECT_EQ (historyOf (state).size(), 2);
}

TEST_P (DamagedRecordIds, MatchNoClipAndReopenNothing)
{
    // One damaged value as job id, clip id and current clip id, so that even a pointer text agrees.
    const auto job = withId ("id", GetParam(), R"({"state": "succeeded", "settings": {"voice": "Nova"}})");
    job.getDynamicObject()->setProperty ("clipId", job["id"]);
    const auto textOfDamage = job["id"].toString();
    const auto currentClip = json (R"({"sourcePath": "/current.wav"})");
    currentClip.getDynamicObject()->setProperty ("id", job["id"]);

    EXPECT_FALSE (historyMatchesClip (job, textOfDamage, juce::var (juce::Array<juce::var> { textOfDamage })));

    {
        const std::scoped_lock sl (state.lock);
        state.serverHistory.add (job);
    }

    EXPECT_TRUE (state.jobClip (textOfDamage, currentClip).isVoid());
    EXPECT_TRUE (state.jobClip ({}, currentClip).isVoid());
}

INSTANTIATE_TEST_SUITE_P (RecordIds,
                          DamagedRecordIds,
                          ::testing::Values ("[1]", R"({"a": 1})"),
                          [] (const auto& idCase) { return juce::String (idCase.param).startsWith ("[") ? "Array" : "Object"; });

//==============================================================================
class JobHistory : public ::testing::Test
{
protected:
    void setServerHistory (std::initializer_list<const char*> entries)
    {
        const std::scoped_lock sl (state.lock);
        state.serverHistory.clear();

        for (auto* entry : entries)
            state.serverHistory.add (json (entry));
    }

    PluginWorkspaceState state;
};

TEST_F (JobHistory, ServerEntryOfEqualOrHigherRevisionWinsAndKeepsTheClip)
{
    state.remember (json (R"({"id": "a", "revision": 3, "state": "running", "clipId": "mine"})"));
    state.remember (json (R"({"id": "b", "revision": 3, "state": "running", "clipId": "mine"})"));
    setServerHistory ({ R"({"id": "a", "revision": 3, "state": "succeeded"})",
                        R"({"id": "b", "revision": 2, "state": "succeeded", "clipId": "theirs"})",
                        R"({"id": "c", "revision": 1, "state": "succeeded", "clipId": "theirs"})" });

    const auto history = historyOf (state);
    ASSERT_EQ (history.size(), 3);
    EXPECT_EQ (idsOf (history), (std::vector<std::string> { "b", "a", "c" }));
    EXPECT_EQ (history[1]["state"].toString(), "succeeded");
    EXPECT_EQ (history[1]["clipId"].toString(), "mine");
    EXPECT_EQ (history[0]["state"].toString(), "running");
}

TEST_F (JobHistory, SortedNewestFirstWithStableTiesAndUnreadableTimesLast)
{
    state.remember (json (R"({"id": "undated"})"));
    state.remember (json (R"({"id": "old", "created_at": "2025-05-01T08:00:00Z"})"));
    state.remember (json (R"({"id": "tie-own", "created_at": "2026-01-01T12:00:00.000Z"})"));
    setServerHistory ({ R"({"id": "yesterday", "created_at": "yesterday"})",
                        R"({"id": "tie-server", "created_at": "2026-01-01T12:00:00Z"})",
                        R"({"id": "newest", "created_at": "2026-03-01T00:00:00+02:00"})" });

    EXPECT_EQ (idsOf (historyOf (state)),
               (std::vector<std::string> { "newest", "tie-own", "tie-server", "old", "undated", "yesterday" }));
}

TEST_F (JobHistory, SnapshotPublishesTheMergedHistoryAndTheSavedFormOnlyOwnJobs)
{
    state.remember (json (R"({"id": "own"})"));
    setServerHistory ({ R"({"id": "server"})" });

    EXPECT_EQ (state.snapshot()["jobs"].size(), 2);
    EXPECT_EQ (idsOf (*state.savedState()["jobs"].getArray()), (std::vector<std::string> { "own" }));
}

//==============================================================================
TEST (HistoryClipMatch, MatchesByClipOrInheritedId)
{
    struct Case
    {
        const char* job;
        const char* clipId;
        const char* inherited;
        bool matches;
    };

    for (auto [job, clipId, inherited, matches] :
         { Case { R"({"id": "a", "clipId": "c1"})", "c1", "[]", true },
           Case { R"({"id": "a", "clipId": "c2"})", "c1", "[]", false },
           Case { R"({"id": "a", "clipId": "c2"})", "c1", R"(["x", "a"])", true },
           Case { R"({"id": "a", "clipId": ""})", "", "[]", false },
           Case { R"({"id": "a", "clipId": "c2"})", "", R"(["a"])", false },
           Case { R"({"id": "a", "clipId": "c2"})", "c1", R"({"a": 1})", false } })
        EXPECT_EQ (historyMatchesClip (json (job), clipId, json (inherited)), matches) << job << " " << inherited;
}

TEST (HistoryClipMatch, MemberUsesTheStateClipAndInheritedIds)
{
    PluginWorkspaceState state;
    {
        const std::scoped_lock sl (state.lock);
        state.inheritedHistoryJobs = json (R"(["old-job"])");
    }

    EXPECT_TRUE (state.historyMatchesClip (record ("id", "old-job", R"({"clipId": "elsewhere"})")));
    EXPECT_TRUE (state.historyMatchesClip (record ("clipId", state.getClipId())));
    EXPECT_FALSE (state.historyMatchesClip (record ("id", "new-job", R"({"clipId": "elsewhere"})")));
}

//==============================================================================
TEST (LocalClips, RefreshInPlaceAndKeepTheNewestHundred)
{
    PluginWorkspaceState state;

    for (int i = 0; i < 101; ++i)
        state.rememberLocalClip (record ("id", "clip-" + juce::String (i)));

    auto clips = *state.savedState()["localClips"].getArray();
    ASSERT_EQ (clips.size(), 100);
    EXPECT_EQ (clips.getFirst()["id"].toString(), "clip-100");
    EXPECT_TRUE (state.localClip ("clip-0").isVoid());

    state.rememberLocalClip (record ("id", "clip-51", R"({"resultPath": "/new.wav"})"));
    clips = *state.savedState()["localClips"].getArray();
    EXPECT_EQ (clips[49]["id"].toString(), "clip-51");
    EXPECT_EQ (clips[49]["resultPath"].toString(), "/new.wav");
    EXPECT_EQ (state.localClip ("clip-51")["resultPath"].toString(), "/new.wav");

    state.rememberLocalClip (json (R"({"resultPath": "/no-id.wav"})"));
    EXPECT_EQ (state.savedState()["localClips"].size(), 100);
}

TEST (LocalResults, BuiltFromTheClipRecordAndItsResultSettings)
{
    PluginWorkspaceState state;
    state.clipId = "clip";
    state.rememberLocalResult ("job-1", json (R"json({"id": "clip", "resultPath": "/r.wav", "blend": 0.5,
        "standaloneClipSourceStart": 4.0, "standaloneClipViewDuration": 9.0, "standaloneResultSourceStart": 4.0, "duration": 9.0,
        "resultSettings": {"nativeVoice": "Nova - (Cmaj +4)", "voice": "Nova", "key": 3, "sourceTuning": 0.25,
                           "sourceTuningKey": 14, "sourceTuningScale": "dorian", "cps": 12}})json"));

    const auto result = state.localResult ("job-1");
    EXPECT_EQ (state.resultSnapshot()["resultJobId"].toString(), "job-1");
    EXPECT_EQ (result["id"].toString(), "clip");
    EXPECT_EQ (result["blend"], juce::var (0.5));
    EXPECT_EQ (result["voice"].toString(), "Nova - (Cmaj +4)");
    EXPECT_EQ (result["transpose"], juce::var (3));
    EXPECT_EQ (result["timing"], juce::var (0));
    EXPECT_EQ (result["cps"], juce::var (12));
    EXPECT_EQ (static_cast<double> (result["sourceTuning"]), 0.25);
    EXPECT_EQ (result["sourceTuningKey"], juce::var (0));
    EXPECT_EQ (result["sourceTuningScale"].toString(), "chromatic");
    EXPECT_EQ (result["standaloneClipTuningScale"].toString(), "chromatic");
    EXPECT_EQ (static_cast<double> (result["standaloneClipSourceStart"]), 4.0);
    EXPECT_EQ (static_cast<double> (result["duration"]), 9.0);
    EXPECT_EQ (result["configured"], juce::var (true));
    EXPECT_EQ (state.jobForResultPath ("/r.wav"), "job-1");
}

TEST (LocalResults, SourceRangeOverridesTheClipRanges)
{
    PluginWorkspaceState state;
    state.rememberLocalResult ("job-1", json (R"({"id": "clip", "duration": 9.0,
        "resultSettings": {"voice": "Nova", "sourceRange": {"start": 1.5}}})"));

    const auto result = state.localResult ("job-1");
    EXPECT_EQ (static_cast<double> (result["standaloneClipSourceStart"]), 1.5);
    EXPECT_EQ (static_cast<double> (result["standaloneClipViewDuration"]), -1.0);
    EXPECT_EQ (static_cast<double> (result["duration"]), 0.0);
}

TEST (LocalResults, AResultKeptForAnotherClipIsThatClipsAlone)
{
    PluginWorkspaceState state;
    state.clipId = "current";
    state.rememberLocalResult ("job-1", json (R"({"id": "current", "resultPath": "/current.wav"})"));
    state.rememberLocalResult ("job-2", json (R"({"id": "earlier", "resultPath": "/earlier.wav"})"));

    EXPECT_EQ (state.resultSnapshot()["resultJobId"].toString(), "job-1");
    EXPECT_EQ (state.localResult ("job-2")["id"].toString(), "earlier");
    EXPECT_EQ (state.jobForResultPath ("/earlier.wav"), "job-2");
}

TEST (LocalResults, KnownJobOnlyMovesTheResultJobId)
{
    PluginWorkspaceState state;
    state.clipId = "clip";
    state.rememberLocalResult ("job-1", json (R"({"id": "clip", "resultPath": "/first.wav"})"));
    state.setResultSettings (json (R"({"voice": "x"})"));
    ASSERT_EQ (state.resultSnapshot()["resultJobId"].toString(), "");

    state.rememberLocalResult ("job-1", json (R"({"id": "clip", "resultPath": "/second.wav"})"));
    EXPECT_EQ (state.resultSnapshot()["resultJobId"].toString(), "job-1");
    EXPECT_EQ (state.localResult ("job-1")["resultPath"].toString(), "/first.wav");

    state.rememberSharedLocalResult (json (R"({"jobId": "job-1", "resultPath": "/third.wav"})"));
    EXPECT_EQ (state.localResult ("job-1")["resultPath"].toString(), "/first.wav");

    state.rememberSharedLocalResult (json (R"({"jobId": "job-2", "resultPath": "/shared.wav"})"));
    EXPECT_EQ (state.localResult ("job-2")["resultPath"].toString(), "/shared.wav");
    EXPECT_EQ (idsOf (*state.savedState()["localResults"].getArray(), "jobId"),
               (std::vector<std::string> { "job-2", "job-1" }));

    state.rememberLocalResult ("", json (R"({"id": "clip"})"));
    state.rememberLocalResult ("job-3", juce::var ("not an object"));
    EXPECT_EQ (state.savedState()["localResults"].size(), 2);
}

TEST (LocalResults, RelinkMovesMatchingResultsAndEveryClipOnTheOldPath)
{
    PluginWorkspaceState state;
    state.rememberLocalResult ("job-1", json (R"({"id": "c1", "resultPath": "/lost.wav", "resultRecovery": {"resultPath": "/lost.wav"}})"));
    state.rememberLocalClip (json (R"({"id": "c1", "resultPath": "/lost.wav", "resultRecovery": {"resultPath": "/lost.wav"}})"));
    state.rememberLocalClip (json (R"({"id": "c2", "resultPath": "/other.wav"})"));
    state.rememberLocalClip (json (R"({"id": "c3", "resultPath": ""})"));

    state.relinkLocalResult ("job-1", "/missing.wav", "/found.wav");
    EXPECT_EQ (state.localResult ("job-1")["resultPath"].toString(), "/lost.wav");

    state.relinkLocalResult ("job-9", "/lost.wav", "/found.wav");
    EXPECT_EQ (state.localResult ("job-1")["resultPath"].toString(), "/lost.wav");
    EXPECT_EQ (state.localClip ("c1")["resultPath"].toString(), "/found.wav");
    EXPECT_EQ (state.localClip ("c1")["resultRecovery"]["resultPath"].toString(), "/found.wav");

    state.relinkLocalResult ("job-1", "/lost.wav", "/found.wav");
    EXPECT_EQ (state.localResult ("job-1")["resultPath"].toString(), "/found.wav");
    EXPECT_EQ (state.localResult ("job-1")["resultRecovery"]["resultPath"].toString(), "/found.wav");
    EXPECT_EQ (state.localClip ("c2")["resultPath"].toString(), "/other.wav");

    // An empty old path names no file: clips without a result stay without one.
    state.relinkLocalResult ("job-1", "", "/found.wav");
    EXPECT_EQ (state.localClip ("c3")["resultPath"].toString(), "");
}

TEST (LocalResults, EmptyPathFindsNoJob)
{
    PluginWorkspaceState state;
    state.rememberLocalResult ("job-1", json (R"({"id": "c1", "resultPath": ""})"));
    EXPECT_EQ (state.jobForResultPath (""), "");
    EXPECT_EQ (state.jobForResultPath ("/unknown.wav"), "");
}

//==============================================================================
class JobClip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.rememberLocalClip (json (R"({"id": "clip-a", "sourcePath": "/src.wav", "resultPath": "/result.wav",
            "resultVoice": "Nova", "resultSettings": {"voice": "Nova", "transpose": "2", "timing": 0}})"));
        state.remember (json (R"({"id": "older", "clipId": "clip-a", "state": "succeeded", "created_at": "2026-01-01T00:00:00Z",
            "settings": {"voice": "Aria", "transpose": 5}})"));
        state.remember (json (R"({"id": "preview", "clipId": "clip-a", "state": "succeeded", "preview": true,
            "created_at": "2026-01-03T00:00:00Z", "settings": {"voice": "Nova", "transpose": 2}})"));
        state.remember (json (R"({"id": "newest", "clipId": "clip-a", "state": "succeeded", "created_at": "2026-01-02T00:00:00Z",
            "settings": {"voice": "Nova", "transpose": 2, "cps": 9}})"));
    }

    PluginWorkspaceState state;
};

TEST_F (JobClip, NewestMatchingJobKeepsTheClipsResult)
{
    const auto setup = state.jobClip ("newest", {});
    EXPECT_EQ (setup["resultPath"].toString(), "/result.wav");
    EXPECT_EQ (setup["resultVoice"].toString(), "Nova");
    EXPECT_EQ (setup["sourcePath"].toString(), "/src.wav");
    EXPECT_EQ (setup["voice"].toString(), "Nova");
    EXPECT_EQ (setup["cps"], juce::var (9));
    EXPECT_EQ (setup["configured"], juce::var (true));
}

TEST_F (JobClip, OlderJobGetsItsRecipeWithoutTheResult)
{
    const auto setup = state.jobClip ("older", {});
    EXPECT_EQ (setup["resultPath"].toString(), "");
    EXPECT_FALSE (setup.hasProperty ("resultVoice"));
    EXPECT_FALSE (setup.hasProperty ("resultSettings"));
    EXPECT_EQ (setup["voice"].toString(), "Aria");
    EXPECT_EQ (setup["transpose"], juce::var (5));
    EXPECT_EQ (jsonText (setup["clone"]), "null");
    EXPECT_FALSE (setup.hasProperty ("cps"));
}

TEST_F (JobClip, PreviewJobNeverKeepsTheResult)
{
    EXPECT_EQ (state.jobClip ("preview", {})["resultPath"].toString(), "");
}

TEST_F (JobClip, LocalResultWinsAndUnknownClipsGiveNothing)
{
    state.rememberLocalResult ("elsewhere", json (R"({"id": "clip-z", "resultPath": "/z.wav"})"));
    EXPECT_EQ (state.jobClip ("elsewhere", {})["resultPath"].toString(), "/z.wav");

    state.remember (json (R"({"id": "stranger", "clipId": "clip-unknown", "state": "succeeded", "settings": {"voice": "Nova"}})"));
    EXPECT_TRUE (state.jobClip ("stranger", {}).isVoid());
    EXPECT_TRUE (state.jobClip ("no-such-job", {}).isVoid());

    const auto current = json (R"({"id": "clip-unknown", "sourcePath": "/current.wav"})");
    EXPECT_EQ (state.jobClip ("stranger", current)["sourcePath"].toString(), "/current.wav");
}

TEST_F (JobClip, GivenHistoryReplacesTheMergedOne)
{
    juce::Array<juce::var> history { json (R"({"id": "server-only", "clipId": "clip-a", "state": "succeeded",
                                               "settings": {"voice": "Nova", "transpose": 2}})") };
    const auto setup = state.jobClip ("server-only", {}, &history);
    EXPECT_EQ (setup["resultPath"].toString(), "/result.wav");
    EXPECT_TRUE (state.jobClip ("newest", {}, &history).isVoid());
}
TEST_F (JobClip, AllAtOnceGivesWhatEachGivesAlone)
{
    state.rememberLocalResult ("elsewhere", json (R"({"id": "clip-z", "resultPath": "/z.wav"})"));
    state.remember (json (R"({"id": "stranger", "clipId": "clip-now", "state": "succeeded", "settings": {"voice": "Nova"}})"));
    const auto current = json (R"({"id": "clip-now", "sourcePath": "/current.wav"})");

    // A second entry of "older" that only the first of them may answer for, and one without a clip.
    auto history = state.historyJobs();
    history.add (json (R"({"id": "older", "clipId": "clip-z", "state": "succeeded", "settings": {"voice": "Late"}})"));
    history.add (json (R"({"id": "unclipped", "state": "succeeded", "settings": {"voice": "Nova"}})"));

    const juce::StringArray ids { "newest", "older", "preview", "elsewhere", "stranger", "unclipped", "no-such-job", "", "newest" };
    const auto setups = state.jobClips (ids, current, history);

    ASSERT_EQ (setups.size(), (size_t) ids.size());
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (jsonText (setups[(size_t) i]), jsonText (state.jobClip (ids[i], current, &history))) << ids[i];
}
} // namespace
} // namespace teqo::test
