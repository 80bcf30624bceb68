#include "tests/workspace/WorkspaceTestValues.h"

#include "utilities/HistoryIds.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
// The snapshot without what a save does not carry.
juce::String restorableText (const PluginWorkspaceState& state)
{
    auto snapshot = state.snapshot();
    snapshot.getDynamicObject()->removeProperty ("preserveSetupFromClipId");
    return jsonText (snapshot);
}

TEST (WorkspaceSavedForm, KeysInOrderWithoutSetupOrigin)
{
    PluginWorkspaceState state;
    fillState (state);

    EXPECT_EQ (keysOf (state.savedState()),
               (std::vector<std::string> { "clipId", "inheritedHistoryJobs", "resultJobId", "harmonyStack", "cleanup",
                                           "sourceCleanup", "processingMode", "recordedVocalQuote", "quality",
                                           "qualityQuote", "group", "clone", "choir", "modelReference", "jobs",
                                           "presentation", "configured", "resultVoice", "resultSettings",
                                           "localClips", "localResults" }));
}

TEST (WorkspaceSavedForm, RoundTripsFreshAndFullStates)
{
    for (bool full : { false, true })
    {
        PluginWorkspaceState original;

        if (full)
            fillState (original);

        const auto saved = juce::JSON::fromString (juce::JSON::toString (original.savedState()));

        PluginWorkspaceState restored;
        restored.restore (saved);

        EXPECT_EQ (restorableText (restored), restorableText (original)) << full;
        EXPECT_EQ (jsonText (restored.savedState()), jsonText (original.savedState())) << full;
    }
}

TEST (WorkspaceSavedForm, RestoreResetsWhatIsNotSaved)
{
    PluginWorkspaceState state;
    fillState (state);
    state.stageReplacement ({}, {}, false, "prompt", "record", {});
    {
        const std::scoped_lock sl (state.lock);
        state.serverHistory.add (json (R"({"id": "server-job"})"));
    }

    state.restore (state.savedState());

    EXPECT_TRUE (state.replacement().isVoid());
    EXPECT_FALSE (state.snapshot().hasProperty ("preserveSetupFromClipId"));
    EXPECT_EQ (state.snapshot()["jobs"].size(), 2); // the own job and the untouched server history
}

TEST (WorkspaceSavedForm, SecretsNeverReachTheSavedForm)
{
    PluginWorkspaceState state;
    state.remember (json (R"({"id": "a", "settings": {"access_token": "secret-1", "dirovi_zoda": true}})"));
    state.rememberLocalClip (json (R"({"id": "c", "resultSettings": {"_dirovi_zoda_device_token": "secret-2"}})"));
    {
        const std::scoped_lock sl (state.lock);
        state.storedResultSettings = json (R"({"voice": "Nova", "access_token": "secret-3"})");
        state.localResults.add (json (R"({"jobId": "direct", "settings": {"access_token": "secret-4"}})"));
    }

    const auto savedText = jsonText (state.savedState());
    EXPECT_FALSE (savedText.contains ("secret"));
    EXPECT_FALSE (savedText.contains ("access_token"));

    state.restore (json (R"({"jobs": [{"id": "b", "access_token": "secret-5"}],
                             "resultSettings": {"voice": "Nova", "dirovi_zoda": "secret-6"},
                             "localClips": [{"id": "c", "access_token": "secret-7"}]})"));
    EXPECT_FALSE ((jsonText (state.snapshot()) + jsonText (state.savedState())).contains ("secret"));
}

//==============================================================================
TEST (WorkspaceRestore, NonObjectsGiveAnEmptyWorkspaceWithANewClip)
{
    for (auto saved : { juce::var(), juce::var ("text"), json ("[1, 2]"), juce::var (5) })
    {
        PluginWorkspaceState state;
        fillState (state);
        const auto oldClip = state.getClipId();

        state.restore (saved);

        const auto snapshot = state.snapshot();
        EXPECT_NE (snapshot["clipId"].toString(), oldClip);
        EXPECT_EQ (snapshot["clipId"].toString().length(), 32);
        EXPECT_EQ (keysOf (snapshot),
                   (std::vector<std::string> { "clipId", "inheritedHistoryJobs", "resultJobId", "jobs", "presentation" }));
        EXPECT_EQ (snapshot["resultJobId"].toString(), "");
        EXPECT_EQ (state.savedState()["localClips"].size(), 0);
        EXPECT_EQ (state.savedState()["localResults"].size(), 0);
    }
}

TEST (WorkspaceRestore, DamagedFieldsAreDroppedOneByOne)
{
    PluginWorkspaceState state;
    state.restore (json (R"({
        "clipId": {"not": "text"},
        "inheritedHistoryJobs": ["x", "x", "", 5, "y", "line\nbreak"],
        "resultJobId": ["no"],
        "harmonyStack": {"scale": "Hmaj"},
        "cleanup": "loud",
        "sourceCleanup": {"denoise": 1},
        "processingMode": "Enhance",
        "recordedVocalQuote": {"credits_per_second": 1.5, "revision": 1},
        "quality": "hq",
        "qualityQuote": "cheap",
        "group": {"mode": "orchestra"},
        "clone": {"id": "x"},
        "choir": [],
        "modelReference": {"id": "42", "revision": 1},
        "jobs": [{"id": ""}, "text", {"id": "ok-1"}, 7, {"id": "ok-2", "preview": true, "state": "running"},
                 {"id": "ok-3", "state": "running"}],
        "presentation": {"view": "x", "evil": "y"},
        "localClips": ["clip", {"id": "c1"}, {"noId": 1}],
        "localResults": {"jobId": "not-a-list"},
        "unknownKey": 1})"));

    const auto snapshot = state.snapshot();
    EXPECT_EQ (snapshot["clipId"].toString().length(), 32);
    EXPECT_EQ (jsonText (snapshot["inheritedHistoryJobs"]), R"(["x", "y"])");
    EXPECT_EQ (snapshot["resultJobId"].toString(), "");
    EXPECT_EQ (keysOf (snapshot), (std::vector<std::string> { "clipId", "inheritedHistoryJobs", "resultJobId", "quality",
                                                              "qualityQuote", "jobs", "presentation" }));
    EXPECT_EQ (jsonText (snapshot["qualityQuote"]), "null");
    EXPECT_EQ (jsonText (snapshot["presentation"]), R"({"view": "x"})");

    const auto saved = state.savedState();
    const auto jobs = *saved["jobs"].getArray();
    ASSERT_EQ (jobs.size(), 3);
    EXPECT_EQ (jobs[0]["id"].toString(), "ok-1");
    EXPECT_EQ (jobs[1]["state"].toString(), "cancelled");
    EXPECT_EQ (jobs[2]["state"].toString(), "running");
    EXPECT_EQ (saved["localClips"].size(), 1);
    EXPECT_EQ (saved["localResults"].size(), 0);
}

TEST (WorkspaceRestore, KeepsTheFirstHundredOfEachListInSavedOrder)
{
    juce::Array<juce::var> jobs, clips, results;

    for (int i = 0; i < 150; ++i)
    {
        jobs.add (json (("{\"id\": \"job-" + juce::String (i) + "\"}").toRawUTF8()));
        clips.add (json (("{\"id\": \"clip-" + juce::String (i) + "\"}").toRawUTF8()));
        results.add (json (("{\"jobId\": \"job-" + juce::String (i) + "\"}").toRawUTF8()));
    }

    auto saved = json ("{}");
    saved.getDynamicObject()->setProperty ("jobs", jobs);
    saved.getDynamicObject()->setProperty ("localClips", clips);
    saved.getDynamicObject()->setProperty ("localResults", results);

    PluginWorkspaceState state;
    state.restore (saved);
    const auto restored = state.savedState();

    for (auto* key : { "jobs", "localClips", "localResults" })
    {
        ASSERT_EQ (restored[key].size(), 100) << key;
    }

    EXPECT_EQ (restored["jobs"][0]["id"].toString(), "job-0");
    EXPECT_EQ (restored["jobs"][99]["id"].toString(), "job-99");
    EXPECT_EQ (restored["localClips"][99]["id"].toString(), "clip-99");
    EXPECT_EQ (restored["localResults"][99]["jobId"].toString(), "job-99");
}

TEST (WorkspaceRestore, StandardQualityIsNeitherSavedNorInvented)
{
    PluginWorkspaceState state;
    state.setProcessingQuality (json (R"({"quality": "standard"})"));
    const auto saved = state.savedState();
    EXPECT_FALSE (saved.hasProperty ("quality"));
    EXPECT_FALSE (saved.hasProperty ("qualityQuote"));

    PluginWorkspaceState restored;
    restored.restore (saved);
    EXPECT_FALSE (restored.snapshot().hasProperty ("quality"));
}

TEST (WorkspaceRestore, ModeAndQuoteComeBackTogether)
{
    PluginWorkspaceState state;
    state.setSourceCleanup (validSourceCleanup(), false);
    state.setProcessingMode ("enhance");
    state.setRecordedVocalQuote (validRecordedVocalQuote());

    PluginWorkspaceState restored;
    restored.restore (state.savedState());
    EXPECT_EQ (restored.getProcessingMode(), "enhance");
    EXPECT_EQ (jsonText (restored.snapshot()["recordedVocalQuote"]), jsonText (validRecordedVocalQuote()));
}

TEST (WorkspaceRestore, SavedServiceSettingsAreAdapted)
{
    PluginWorkspaceState state;
    state.restore (json (R"({"jobs": [{"id": "a", "settings": {"schema_version": 1, "voice": "Nova"}}]})"));
    EXPECT_EQ (state.savedState()["jobs"][0]["settings"]["nativeVoice"].toString(), "Nova");
}

//==============================================================================
TEST (HistoryIds, KeepsUniqueShortSingleLineStrings)
{
    struct Case
    {
        const char* input;
        const char* ids;
    };

    for (auto [input, ids] : { Case { R"(["x", "x", "", 5, "y"])", R"(["x", "y"])" },
                               Case { R"(["a\rb", "ok"])", R"(["ok"])" },
                               Case { R"({"a": "b"})", "[]" },
                               Case { R"("x")", "[]" } })
        EXPECT_EQ (jsonText (historyIds (value (input))), juce::String (ids)) << input;

    juce::Array<juce::var> many;
    many.add (juce::String::repeatedString ("a", 128));
    many.add (juce::String::repeatedString ("b", 129));

    for (int i = 0; i < 120; ++i)
        many.add ("id-" + juce::String (i));

    const auto kept = historyIds (many);
    ASSERT_EQ (kept.size(), 100);
    EXPECT_EQ (kept[0].toString().length(), 128);
    EXPECT_EQ (kept[1].toString(), "id-0");
}
} // namespace
} // namespace teqo::test
