#include "workspace/SourceTuningSettings.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
using test::expectedText;
using test::value;
using test::text;

SourceTuningSettings tuning (double amount, juce::int64 key, const char* scale)
{
    return SourceTuningSettings::normalised (amount, key, scale);
}

void expectSettings (const SourceTuningSettings& s, float amount, int key, const char* scale)
{
    EXPECT_FLOAT_EQ (s.amount, amount);
    EXPECT_EQ (s.key, key);
    EXPECT_EQ (s.scale, scale);
}

TEST (SourceTuningSettings, NormalisesAmountKeyAndScale)
{
    expectSettings (tuning (0.5, 3, "maj"), 0.5f, 3, "maj");
    expectSettings (tuning (-0.1, 11, "min"), 0.0f, 11, "min");
    expectSettings (tuning (1.5, 12, "major"), 1.0f, 0, "chromatic");
    expectSettings (tuning (std::numeric_limits<double>::quiet_NaN(), -1, "Maj"), 0.0f, 0, "chromatic");
    expectSettings (tuning (std::numeric_limits<double>::infinity(), 5, ""), 0.0f, 5, "chromatic");
    expectSettings (tuning (1.0e300, 5, "min"), 0.0f, 5, "min"); // beyond float: infinite, so off
}

struct EqualityCase
{
    SourceTuningSettings a, b;
    bool equal;
};

TEST (SourceTuningSettings, EqualityIgnoresWhatDoesNotTune)
{
    for (const auto& c : { EqualityCase { tuning (0, 5, "maj"), tuning (0, 9, "min"), true },
                           EqualityCase { tuning (0.5, 2, "chromatic"), tuning (0.5, 7, "chromatic"), true },
                           EqualityCase { tuning (0.5, 2, "maj"), tuning (0.5, 2, "min"), false },
                           EqualityCase { tuning (0.5, 2, "maj"), tuning (0.6, 2, "maj"), false },
                           EqualityCase { tuning (0.5, 2, "maj"), tuning (0.5, 3, "maj"), false },
                           EqualityCase { tuning (0.5, 2, "maj"), tuning (0.5, 2, "maj"), true },
                           EqualityCase { tuning (0.5, 2, "chromatic"), tuning (0.5, 2, "maj"), false } })
    {
        EXPECT_EQ (c.a == c.b, c.equal);
        EXPECT_EQ (c.a != c.b, ! c.equal);
        EXPECT_EQ (c.b == c.a, c.equal);
    }
}

TEST (SourceTuningSettings, ResultFormRoundTrips)
{
    juce::DynamicObject::Ptr target = new juce::DynamicObject();
    target->setProperty ("sourceTuning", "old");
    target->setProperty ("other", 1);

    tuning (0.25, 9, "min").publishResult (*target);

    const juce::var result (target.get());
    EXPECT_EQ (text (result), expectedText (R"({"sourceTuning": 0.25, "other": 1, "sourceTuningKey": 9, "sourceTuningScale": "min"})"));
    EXPECT_TRUE (result["sourceTuning"].isDouble());
    EXPECT_EQ (SourceTuningSettings::fromResult (result), tuning (0.25, 9, "min"));
    expectSettings (SourceTuningSettings::fromResult (result), 0.25f, 9, "min");
}

TEST (SourceTuningSettings, FromResultReadsDefaultsAndNormalises)
{
    expectSettings (SourceTuningSettings::fromResult (value ("{}")), 0.0f, 0, "chromatic");
    expectSettings (SourceTuningSettings::fromResult ({}), 0.0f, 0, "chromatic");
    expectSettings (SourceTuningSettings::fromResult (value (R"({"sourceTuning": 2, "sourceTuningKey": 12, "sourceTuningScale": "major"})")),
                    1.0f, 0, "chromatic");
    expectSettings (SourceTuningSettings::fromResult (value (R"({"sourceTuning": "0.5", "sourceTuningKey": "4", "sourceTuningScale": "maj"})")),
                    0.5f, 4, "maj");
    expectSettings (SourceTuningSettings::fromResult (value (R"({"sourceTuning": 0.5, "sourceTuningKey": 7.9, "sourceTuningScale": "min"})")),
                    0.5f, 7, "min");
    expectSettings (SourceTuningSettings::fromResult (value (R"({"sourceTuning": 1e300, "sourceTuningKey": 1e300, "sourceTuningScale": "min"})")),
                    0.0f, 0, "min");
    expectSettings (SourceTuningSettings::fromResult (value (R"({"sourceTuning": 0.5, "sourceTuningKey": 4294967300})")),
                    0.5f, 0, "chromatic");
}

TEST (SourceTuningSettings, HarmonyScaleOnlyForAKeyedTuning)
{
    EXPECT_EQ (tuning (0, 10, "min").harmonyScale(), "");
    EXPECT_EQ (tuning (0.3, 10, "chromatic").harmonyScale(), "");
    EXPECT_EQ (tuning (0.3, 10, "min").harmonyScale(), "A#min");
    EXPECT_EQ (tuning (1, 1, "maj").harmonyScale(), "C#maj");
    EXPECT_EQ (tuning (1, 0, "maj").harmonyScale(), "Cmaj");
    EXPECT_EQ (tuning (1, 11, "maj").harmonyScale(), "Bmaj");
}

struct LabelCase
{
    const char* label;
    const char* rewritten;
};

TEST (SourceTuningSettings, HarmonyVoiceRewritesOnlyHarmonyLabels)
{
    const auto amin = tuning (0.5, 9, "min");

    for (const auto& c : { LabelCase { "Nova - (Cmaj +3)", "Nova - (Amin +3)" },
                           LabelCase { "Nova - (Ebmin -5)", "Nova - (Amin -5)" },
                           LabelCase { "Nova - (Cmaj 12)", "Nova - (Amin 12)" },
                           LabelCase { "A - (B) - (Cmaj +3)", "A - (B) - (Amin +3)" },
                           LabelCase { "Nova", "Nova" },
                           LabelCase { "Nova - (Cmaj +3", "Nova - (Cmaj +3" },
                           LabelCase { "Nova - (Cmaj +0)", "Nova - (Cmaj +0)" },
                           LabelCase { "Nova - (Cmaj 3 up)", "Nova - (Cmaj 3 up)" },
                           LabelCase { "Nova - (C +3)", "Nova - (C +3)" },
                           LabelCase { "Nova - (Cmaj  +3)", "Nova - (Cmaj  +3)" },
                           LabelCase { "Nova - (Cmaj 3a)", "Nova - (Cmaj 3a)" },
                           LabelCase { "Nova - (Cmaj +-)", "Nova - (Cmaj +-)" },
                           LabelCase { "Nova - ()", "Nova - ()" } })
        EXPECT_EQ (amin.harmonyVoice (c.label), c.rewritten) << c.label;

    EXPECT_EQ (tuning (0.5, 9, "chromatic").harmonyVoice ("Nova - (Cmaj +3)"), "Nova - (Cmaj +3)");
    EXPECT_EQ (tuning (0, 9, "min").harmonyVoice ("Nova - (Cmaj +3)"), "Nova - (Cmaj +3)");
}

TEST (SourceTuningSettings, ApplyHarmonyKeyRewritesEveryHarmonyKey)
{
    const auto settings = value (R"J({"voice": "Nova - (Cmaj +3)", "nativeVoice": "Ava - (Dmin -2)",
        "harmonyStack": {"parts": []}, "choir": {"voices": []}, "harmony_key": "Gmaj",
        "operations": [{"type": "harmony", "scale": "Cmaj"}, {"type": "harmony_stack"},
                       {"type": "choir", "scale": "Emin"}, {"type": "choir"}, {"type": "doubles", "scale": "Cmaj"}, 5]})J");

    const auto applied = tuning (0.5, 9, "min").applyHarmonyKey (settings);

    EXPECT_EQ (text (applied),
               expectedText (R"J({"voice": "Nova - (Amin +3)", "nativeVoice": "Ava - (Amin -2)",
                   "harmonyStack": {"parts": [], "scale": "Amin"}, "choir": {"voices": []}, "harmony_key": "Amin",
                   "operations": [{"type": "harmony", "scale": "Amin"}, {"type": "harmony_stack", "scale": "Amin"},
                                  {"type": "choir", "scale": "Amin"}, {"type": "choir"}, {"type": "doubles", "scale": "Cmaj"}, 5]})J"));

    // The input is left as it was.
    EXPECT_EQ (settings["voice"].toString(), "Nova - (Cmaj +3)");
    EXPECT_FALSE (settings["harmonyStack"].getDynamicObject()->hasProperty ("scale"));
    EXPECT_EQ (settings["operations"][0]["scale"].toString(), "Cmaj");
}

TEST (SourceTuningSettings, ApplyHarmonyKeyLeavesUnkeyedInputAlone)
{
    const auto settings = value (R"J({"voice": "Nova - (Cmaj +3)", "harmony_key": "", "choir": {"scale": ""}})J");

    EXPECT_EQ (tuning (0, 9, "min").applyHarmonyKey (settings).getDynamicObject(), settings.getDynamicObject());
    EXPECT_EQ (tuning (0.5, 9, "chromatic").applyHarmonyKey (settings).getDynamicObject(), settings.getDynamicObject());
    EXPECT_EQ (text (tuning (0.5, 9, "min").applyHarmonyKey (value ("[1]"))), "[1]");

    const auto applied = tuning (0.5, 9, "min").applyHarmonyKey (settings);
    EXPECT_EQ (applied["harmony_key"].toString(), "");
    EXPECT_EQ (applied["choir"]["scale"].toString(), "");
}

TEST (SourceTuningSettings, ClipSettingsOverrideGlobalOnlyWhenNotNegative)
{
    SourceTuningMembers members;
    members.standaloneGlobalTuning = 0.5f;
    members.standaloneGlobalTuningKey = 4;
    members.standaloneGlobalTuningScale = "maj";
    members.standaloneClipTuningKey = 7;
    members.standaloneClipTuningScale = "min";

    expectSettings (members.current(), 0.5f, 4, "maj");

    members.standaloneClipTuning = 0.0f; // explicitly off for this clip
    expectSettings (members.current(), 0.0f, 7, "min");
    EXPECT_EQ (members.current(), SourceTuningSettings {});

    members.standaloneClipTuning = 2.0f;
    expectSettings (members.current(), 1.0f, 7, "min");

    members.standaloneGlobalTuningKey = 40;
    expectSettings (members.global(), 0.5f, 0, "maj");
}

struct TuningRoleCase
{
    const char* name;
    SourceTuningRole role;
    bool applies;
};

TEST (SourceTuningSettings, TuningAppliesOnlyToStandaloneMainAndClipWorkers)
{
    SourceTuningMembers members;
    members.standaloneGlobalTuning = 0.5f;
    members.standaloneGlobalTuningScale = "min";

    for (const auto& c : { TuningRoleCase { "standaloneMain", { true, false, false, false, false }, true },
                           TuningRoleCase { "standaloneClipWorker", { true, true, true, false, true }, true },
                           TuningRoleCase { "clipWorkerFlagClear", { true, true, true, false, false }, false },
                           TuningRoleCase { "regionWorker", { true, true, false, false, false }, false },
                           TuningRoleCase { "standaloneBoundToAra", { true, false, false, true, false }, false },
                           TuningRoleCase { "pluginMain", { false, false, false, false, false }, false },
                           TuningRoleCase { "pluginClipWorker", { false, true, true, false, false }, false } })
    {
        EXPECT_EQ (c.role.appliesSourceTuning(), c.applies) << c.name;
        const auto effective = effectiveSourceTuning (c.role, members);
        expectSettings (effective, c.applies ? 0.5f : 0.0f, 0, c.applies ? "min" : "chromatic");
    }
}

TEST (SourceTuningSettings, LeadingIntegerReadsLikeAtoi)
{
    EXPECT_TRUE (leadingIntegerIsNonZero ("+3"));
    EXPECT_TRUE (leadingIntegerIsNonZero ("-12"));
    EXPECT_TRUE (leadingIntegerIsNonZero ("  7 up"));
    EXPECT_TRUE (leadingIntegerIsNonZero ("007"));
    EXPECT_TRUE (leadingIntegerIsNonZero ("99999999999999999999"));
    EXPECT_FALSE (leadingIntegerIsNonZero ("0"));
    EXPECT_FALSE (leadingIntegerIsNonZero ("+0"));
    EXPECT_FALSE (leadingIntegerIsNonZero ("-"));
    EXPECT_FALSE (leadingIntegerIsNonZero ("+-3"));
    EXPECT_FALSE (leadingIntegerIsNonZero (""));
    EXPECT_FALSE (leadingIntegerIsNonZero ("up 3"));
}
} // namespace
} // namespace teqo
