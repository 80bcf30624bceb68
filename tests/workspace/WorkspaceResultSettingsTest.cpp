#include "tests/workspace/WorkspaceTestValues.h"

#include "workspace/SourceTuningSettings.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
juce::var succeededJob (const char* id, const juce::String& clipId, const char* voice, const char* createdAt)
{
    auto job = json (R"({"state": "succeeded", "settings": {}})");
    job.getDynamicObject()->setProperty ("id", id);
    job.getDynamicObject()->setProperty ("created_at", createdAt);
    job.getDynamicObject()->setProperty ("clipId", clipId);
    job["settings"].getDynamicObject()->setProperty ("voice", voice);
    return job;
}

SourceTuningSettings tuningOf (float amount, int key, const char* scale)
{
    SourceTuningSettings tuning;
    tuning.amount = amount;
    tuning.key = key;
    tuning.scale = scale;
    return tuning;
}

TEST (ResultSettings, VoiceOnlySettingsGiveTheFullNormalisedForm)
{
    PluginWorkspaceState state;
    state.setResultSettings (json (R"({"voice": "Nova"})"));
    const auto result = state.resultSettings();

    EXPECT_EQ (keysOf (result),
               (std::vector<std::string> { "voice", "transpose", "timing", "sourceTuning", "sourceTuningKey",
                                           "sourceTuningScale", "modelReference", "choir", "harmonyStack", "cleanup",
                                           "sourceCleanup", "processingMode", "recordedVocalQuote", "clone", "group" }));
    EXPECT_EQ (result["voice"].toString(), "Nova");
    EXPECT_TRUE (result["transpose"].isDouble());
    EXPECT_EQ (static_cast<double> (result["transpose"]), 0.0);
    EXPECT_EQ (result["timing"], juce::var (0));

    for (auto* key : { "modelReference", "choir", "harmonyStack", "cleanup", "clone", "group" })
        EXPECT_EQ (jsonText (result[key]), "null") << key;

    EXPECT_EQ (state.resultVoice(), "Nova");
    EXPECT_EQ (state.resultSnapshot()["resultJobId"].toString(), "");
}

TEST (ResultSettings, SourceRangeNeedsAPositiveDuration)
{
    struct Case
    {
        const char* range;
        bool kept;
    };

    for (auto [range, kept] : { Case { R"({"start": 0, "duration": 0})", false },
                                Case { R"({"start": 0, "duration": 10000000})", true },
                                Case { R"({"start": 0, "duration": 10000000.5})", false },
                                Case { R"({"start": -1, "duration": 3})", false },
                                Case { R"({"start": 10000000, "duration": 3})", true },
                                Case { R"({"duration": 3})", false } })
    {
        PluginWorkspaceState state;
        auto settings = json (R"({"voice": "Nova"})");
        settings.getDynamicObject()->setProperty ("sourceRange", json (range));
        state.setResultSettings (settings);
        EXPECT_EQ (state.resultSettings().hasProperty ("sourceRange"), kept) << range;
    }
}

TEST (ResultSettings, TransposeIsReadFromTextOrKey)
{
    struct Case
    {
        const char* settings;
        double transpose;
    };

    for (auto [settings, transpose] : { Case { R"({"transpose": "-3"})", -3.0 }, Case { R"({"key": 2})", 2.0 },
                                        Case { R"({"transpose": 1, "key": 5})", 1.0 },
                                        Case { R"({"transpose": "up"})", 0.0 } })
    {
        PluginWorkspaceState state;
        state.setResultSettings (json (settings));
        EXPECT_EQ (static_cast<double> (state.resultSettings()["transpose"]), transpose) << settings;
    }
}

TEST (ResultSettings, HarmonyLabelIsTheVoiceAndTheDisplayNameItsPlainName)
{
    PluginWorkspaceState state;
    state.setResultSettings (json (R"json({"nativeVoice": "Nova - (Cmaj +4)", "voice": "Nova"})json"));

    EXPECT_EQ (state.resultVoice(), "Nova - (Cmaj +4)");
    EXPECT_EQ (state.resultDisplayName ("Fallback"), "Nova");
}

TEST (ResultSettings, DisplayNameNamesCloneAndChoirResults)
{
    struct Case
    {
        juce::var settings;
        const char* name;
    };

    auto withPart = [] (const char* key, const juce::var& part)
    {
        auto settings = json (R"({"voice": "Nova - Mic"})");
        settings.getDynamicObject()->setProperty (key, part);
        return settings;
    };
    auto choirGroup = validGroup();
    choirGroup.getDynamicObject()->setProperty ("mode", "choir");

    for (auto& [settings, name] : std::vector<Case> { { withPart ("clone", validClone()), "Clone" },
                                                      { withPart ("choir", validChoir()), "Choir Builder" },
                                                      { withPart ("group", choirGroup), "Choir Builder" },
                                                      { json (R"({"voice": "Nova - Mic"})"), "Nova" },
                                                      { json (R"({})"), "Fallback" } })
    {
        PluginWorkspaceState state;
        state.setResultSettings (settings);
        EXPECT_EQ (state.resultDisplayName ("Fallback - Other"), juce::String (name)) << name;
    }
}

TEST (ResultSettings, WithoutStoredSettingsTheNewestMatchingJobOfTheClipAnswers)
{
    PluginWorkspaceState state;
    const auto clip = state.getClipId();
    state.remember (succeededJob ("old", clip, "Nova", "2026-01-01T00:00:00Z"));
    state.remember (succeededJob ("other-clip", "elsewhere", "Other", "2026-01-03T00:00:00Z"));
    state.remember (succeededJob ("new", clip, "Aria", "2026-01-02T00:00:00Z"));

    EXPECT_EQ (state.resultVoice(), "Aria");
    EXPECT_EQ (state.resultSettings()["voice"].toString(), "Aria");

    {
        // A result voice that only the older job has skips the newer one.
        const std::scoped_lock sl (state.lock);
        state.storedResultVoice = "Nova";
    }
    EXPECT_EQ (state.resultSettings()["voice"].toString(), "Nova");

    {
        const std::scoped_lock sl (state.lock);
        state.storedResultVoice = "Nobody";
    }
    EXPECT_TRUE (state.resultSettings().isVoid());
}

TEST (ResultSettings, ResultSnapshotOfAFreshStateHoldsOnlyTheJobId)
{
    PluginWorkspaceState state;
    EXPECT_EQ (jsonText (state.resultSnapshot()), R"({"resultJobId": ""})");
}

//==============================================================================
class ResultMatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.setCleanup (validCleanup());
        state.setResultSettings (json (R"({"voice": "Nova", "transpose": 2, "timing": 1.0,
                                           "cleanup": {"breath_reduction_db": 6}})"));
    }

    PluginWorkspaceState state;
};

TEST_F (ResultMatch, FalseWithoutResultSettings)
{
    PluginWorkspaceState fresh;
    EXPECT_FALSE (fresh.matchesResultSettings ("", 0.0, 0.0, {}));
}

TEST_F (ResultMatch, ComparesVoiceTransposeAndTimingToTheTenth)
{
    struct Case
    {
        const char* voice;
        double transpose;
        double timing;
        bool matches;
    };

    for (auto [voice, transpose, timing, matches] :
         { Case { "Nova", 2.0, 1.0, true }, Case { "Nova", 2.0, 1.04, true }, Case { "Nova", 2.0, 1.06, false },
           Case { "Aria", 2.0, 1.0, false }, Case { "Nova", 3.0, 1.0, false } })
        EXPECT_EQ (state.matchesResultSettings (voice, transpose, timing, {}), matches)
            << voice << " " << transpose << " " << timing;
}

TEST_F (ResultMatch, RecipeChangesBreakTheMatch)
{
    ASSERT_TRUE (state.matchesResultSettings ("Nova", 2.0, 1.0, {}));

    state.setCleanup ({});
    EXPECT_FALSE (state.matchesResultSettings ("Nova", 2.0, 1.0, {}));
    state.setCleanup (validCleanup());

    state.setClone (validClone());
    EXPECT_FALSE (state.matchesResultSettings ("Nova", 2.0, 1.0, {}));
    state.setClone ({});

    state.setProcessingQuality (validQualitySelection());
    EXPECT_FALSE (state.matchesResultSettings ("Nova", 2.0, 1.0, {}));
}

TEST (ResultMatchTuning, KeyCountsOnlyWithTuningAndAKeyedScale)
{
    struct Case
    {
        const char* stored;
        SourceTuningSettings wanted;
        bool matches;
    };

    const std::vector<Case> cases {
        { R"({"voice": "Nova"})", tuningOf (0.0f, 5, "maj"), true },
        { R"({"voice": "Nova", "sourceTuning": 0.5, "sourceTuningKey": 2, "sourceTuningScale": "chromatic"})",
          tuningOf (0.5f, 7, "chromatic"), true },
        { R"({"voice": "Nova", "sourceTuning": 0.5, "sourceTuningKey": 2, "sourceTuningScale": "chromatic"})",
          tuningOf (0.5f, 2, "maj"), false },
        { R"({"voice": "Nova", "sourceTuning": 0.5, "sourceTuningKey": 2, "sourceTuningScale": "min"})",
          tuningOf (0.5f, 2, "min"), true },
        { R"({"voice": "Nova", "sourceTuning": 0.5, "sourceTuningKey": 2, "sourceTuningScale": "min"})",
          tuningOf (0.5f, 3, "min"), false },
        { R"({"voice": "Nova", "sourceTuning": 0.5})", tuningOf (0.6f, 0, "chromatic"), false },
    };

    for (auto& [stored, wanted, matches] : cases)
    {
        PluginWorkspaceState state;
        state.setResultSettings (json (stored));
        EXPECT_EQ (state.matchesResultSettings ("Nova", 0.0, 0.0, wanted), matches) << stored;
    }
}

TEST (ResultMatchTuning, RestoredKeyOutsideTheTwelveReadsAsC)
{
    // Restored result settings are not normalised: a key that only truncation would bring into range is C.
    PluginWorkspaceState state;
    state.restore (json (R"({"resultSettings": {"voice": "Nova", "sourceTuning": 0.5, "sourceTuningKey": 4294967299,
                                                "sourceTuningScale": "maj"}})"));

    EXPECT_FALSE (state.matchesResultSettings ("Nova", 0.0, 0.0, tuningOf (0.5f, 3, "maj")));
    EXPECT_TRUE (state.matchesResultSettings ("Nova", 0.0, 0.0, tuningOf (0.5f, 0, "maj")));
}

//==============================================================================
juce::var serverJob (const char* settings, const char* clientContext = "{}")
{
    auto job = json (R"({"id": "j"})");
    job.getDynamicObject()->setProperty ("settings", json (settings));
    job.getDynamicObject()->setProperty ("client_context", json (clientContext));
    return job;
}

juce::var adapted (const juce::var& job)
{
    PluginWorkspaceState::adaptServerSettings (job);
    return job["settings"];
}

TEST (ServerSettings, WithoutASchemaVersionNothingChanges)
{
    for (auto* settings : { R"({"voice": "Nova", "key": 3})", R"({"schema_version": 0, "voice": "Nova"})",
                            R"({"schema_version": "0", "voice": "Nova"})" })
    {
        const auto job = serverJob (settings);
        EXPECT_EQ (jsonText (adapted (job)), jsonText (json (settings)));
    }
}

TEST (ServerSettings, LabelsFollowTheOperations)
{
    struct Case
    {
        const char* settings;
        const char* label;
        int transpose;
    };

    const std::vector<Case> cases {
        { R"({"schema_version": 1, "voice": "Nova", "key": "2.9"})", "Nova", 2 },
        { R"({"schema_version": 1, "voice": "Nova", "key": " -3x", "operations": []})", "Nova", -3 },
        { R"({"schema_version": 1, "operations": [{"type": "voice_conversion", "voice": "Aria", "microphone": "U87", "transpose": 5},
                                                  {"type": "harmony", "scale": "Cmaj", "interval": 4}]})",
          "Aria - U87 - (Cmaj +4)", 5 },
        { R"({"schema_version": 1, "voice": "Aria", "operations": [{"type": "harmony", "scale": "Cmaj", "interval": 0}]})",
          "Aria", 0 },
        { R"({"schema_version": 1, "voice": "Aria", "operations": [{"type": "harmony", "scale": "Amin", "interval": -3}]})",
          "Aria - (Amin -3)", 0 },
        { R"({"schema_version": 1, "voice": "Aria", "premium_option": "Tube", "operations": [{"type": "vocal_enhance"}]})",
          "Enhance - Tube", 0 },
        { R"({"schema_version": 1, "operations": [{"type": "source_cleanup", "settings": {"denoise": true}}]})",
          "Clean only", 0 },
        { R"({"schema_version": 1, "operations": [{"type": "harmony_stack", "scale": "Cmaj", "width": 0.5,
                                                   "parts": [{"interval": 4, "takes": 1}]}]})",
          "Harmonies", 0 },
        { R"({"schema_version": 1, "operations": [{"type": "group", "settings": {"mode": "doubles", "count": 2,
              "takes_per_singer": 1, "seed": 7, "timing_ms": 10, "pitch_cents": 5, "breath_reduction_db": 6, "deess_db": 0}}]})",
          "Doubles", 0 },
        { R"({"schema_version": 1, "operations": [{"type": "clone", "reference_id": "6f1c2b1e-8d4a-4c1b-9a57-2f3e4d5c6b7a",
                                                   "transpose": 14}]})",
          "Clone", 14 },
        { R"({"schema_version": 1, "operations": ["junk", {"type": "unknown"}, {"type": "Harmony", "scale": "Cmaj", "interval": 2}]})",
          "", 0 },
    };

    for (auto& [settings, label, transpose] : cases)
    {
        const auto result = adapted (serverJob (settings));
        EXPECT_EQ (result["nativeVoice"].toString(), juce::String (label)) << settings;
        EXPECT_EQ (result["transpose"], juce::var (transpose)) << settings;
    }
}

TEST (ServerSettings, LoneSourceCleanupIsCleanOnlyButNotBesideOthers)
{
    const auto lone = adapted (serverJob (R"({"schema_version": 1, "operations": [{"type": "source_cleanup", "settings": {}}]})"));
    EXPECT_EQ (lone["processingMode"].toString(), "clean_only");
    EXPECT_EQ (jsonText (lone["sourceCleanup"]), R"({"denoise": false, "dereverb": false})");

    const auto beside = adapted (serverJob (R"({"schema_version": 1, "voice": "Nova",
        "operations": [{"type": "source_cleanup", "settings": {}}, {"type": "voice_conversion"}]})"));
    EXPECT_FALSE (beside.hasProperty ("processingMode"));
    EXPECT_EQ (beside["nativeVoice"].toString(), "Nova");
}

TEST (ServerSettings, ClonePartIsTheNamedReference)
{
    const auto settings = adapted (serverJob (R"({"schema_version": 1, "voice": "Nova", "operations": [
        {"type": "clone", "reference_id": "6f1c2b1e-8d4a-4c1b-9a57-2f3e4d5c6b7a", "transpose": 3}]})"));

    EXPECT_EQ (settings["clone"]["name"].toString(), "Reference voice");
    EXPECT_EQ (static_cast<double> (settings["clone"]["duration"]), 2.0);
    EXPECT_EQ (settings["clone"]["id"].toString(), "6f1c2b1e-8d4a-4c1b-9a57-2f3e4d5c6b7a");
    EXPECT_EQ (settings["transpose"], juce::var (3));
    EXPECT_EQ (settings["nativeVoice"].toString(), "Nova");

    const auto refused = adapted (serverJob (R"({"schema_version": 1, "operations": [{"type": "clone", "reference_id": "x"}]})"));
    EXPECT_TRUE (refused.hasProperty ("clone"));
    EXPECT_EQ (jsonText (refused["clone"]), "null");
}

TEST (ServerSettings, ChoirTakesItsOctavesAndPresetFromTheClientContext)
{
    auto operation = validChoir();
    operation.getDynamicObject()->setProperty ("type", "choir");
    auto settings = json (R"({"schema_version": 1})");
    settings.getDynamicObject()->setProperty ("operations", juce::Array<juce::var> { operation });

    auto job = serverJob ("{}");
    job.getDynamicObject()->setProperty ("settings", settings);
    const auto withoutContext = adapted (job);
    EXPECT_EQ (withoutContext["choir"]["octaves"].toString(), "auto");
    EXPECT_EQ (withoutContext["choir"]["preset"].toString(), "custom");
    EXPECT_EQ (withoutContext["nativeVoice"].toString(), "Choir");

    auto contextJob = serverJob ("{}", R"({"choir_octaves": "spread", "choir_preset": "studio"})");
    contextJob.getDynamicObject()->setProperty ("settings", json (jsonText (settings).toRawUTF8()));
    const auto withContext = adapted (contextJob);
    EXPECT_EQ (withContext["choir"]["octaves"].toString(), "spread");
    EXPECT_EQ (withContext["choir"]["preset"].toString(), "studio");
}

TEST (ServerSettings, KeysAreWrittenInOrderAndModelReferenceNormalised)
{
    const auto settings = adapted (serverJob (R"({"schema_version": 1, "voice": "Nova", "transpose": "old",
        "model_reference": {"id": 4, "revision": 2, "x": 1}, "operations": [{"type": "cleanup", "settings": {"breath_reduction_db": 3}}]})"));

    EXPECT_EQ (keysOf (settings), (std::vector<std::string> { "schema_version", "voice", "transpose", "model_reference",
                                                              "operations", "cleanup", "nativeVoice", "modelReference" }));
    EXPECT_EQ (jsonText (settings["modelReference"]), R"({"id": 4, "revision": 2})");
}

TEST (ServerSettings, RunningTwiceEqualsRunningOnce)
{
    auto operation = validChoir();
    operation.getDynamicObject()->setProperty ("type", "choir");
    auto settings = json (R"({"schema_version": 1, "voice": "Nova", "premium_option": "Tube", "operations": [
        {"type": "voice_conversion", "voice": "Aria", "transpose": 2}, {"type": "harmony", "scale": "Cmaj", "interval": 3},
        {"type": "source_cleanup", "settings": {"dereverb": true}}, {"type": "vocal_enhance"}]})");
    settings["operations"].getArray()->add (operation);
    auto job = serverJob ("{}");
    job.getDynamicObject()->setProperty ("settings", settings);

    const auto once = jsonText (adapted (job));
    EXPECT_EQ (jsonText (adapted (job)), once);
}
} // namespace
} // namespace teqo::test
