#include "cloud/JobMetadata.h"

#include "workspace/GroupSettings.h"

#include "tests/workspace/RecipeTestSupport.h"

#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::choirMember;
using test::json;

struct MetadataCase
{
    std::string name;
    std::string selection;  // JSON text
    std::string expected;   // one-line JSON text of the result, or "absent"
};

// Rewrites JSON text into the one-line form, so that expectations may be spaced freely.
std::string oneLineJson (const std::string& expected)
{
    return expected == "absent" ? expected : test::text (json (expected.c_str()));
}

void expectTable (juce::var (*function) (const juce::var&), const std::vector<MetadataCase>& cases)
{
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto selection = json (row.selection.c_str());
        const auto before = test::text (selection);

        EXPECT_EQ (test::text (function (selection)), oneLineJson (row.expected));
        EXPECT_EQ (test::text (selection), before) << "the selection must stay untouched";
    }
}

// The "operations" of the metadata as one-line text, or "absent".
juce::var operationsOf (const juce::var& selection)
{
    const auto metadata = asyncMetadataFromLegacySelection (selection);
    return metadata.isObject() ? metadata["operations"] : juce::var();
}

constexpr auto unratedCloneMember = R"("clone": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5})";
constexpr auto cloneOp = R"({"type": "clone", "reference_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "rate_revision": 4, "threshold_db": -50.0})";
constexpr auto doublesGroupMember = R"("group": {"mode": "doubles", "count": 2, "takes_per_singer": 1, "seed": 1, "timing_ms": 20,
    "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 7})";
constexpr auto harmonyGroupMember = R"("group": {"mode": "harmony", "count": 1, "takes_per_singer": 1, "seed": 1, "timing_ms": 20,
    "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 4})";
constexpr auto stackMember = R"("harmonyStack": {"scale": "Cmaj", "parts": [{"interval": 3, "takes": 1}], "width": 0.5})";

// The doubles group as the group operation carries it.
std::string normalisedDoubles()
{
    return test::text (groupSettings (json (doublesGroupMember + 8)));
}

std::string selectionWith (std::initializer_list<std::string> members)
{
    std::string text = "{";

    for (const auto& member : members)
        text += (text.size() > 1 ? ", " : "") + member;

    return text + "}";
}

TEST (JobMetadata, BuildsTheOperationsOfEachRecipeShape)
{
    const auto cloneSelection = [] (std::string key) { return selectionWith ({ unratedCloneMember, R"("clone_rate_revision": 4)", key }); };

    expectTable (asyncMetadataWithoutSourceCleanup, {
        { "plain voice, no key", R"({"voice": "Alto", "username": "u"})",
          R"({"username": "u", "operations": [{"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}]})" },
        { "harmony before the voice conversion", R"j({"voice": "Alto - SM7B - (Cmaj +3)", "key": "-2", "db": "-50"})j",
          R"({"operations": [{"type": "harmony", "scale": "Cmaj", "interval": 3},
              {"type": "voice_conversion", "voice": "Alto", "microphone": "SM7B", "transpose": -2, "threshold_db": -50.0}]})" },
        { "harmony as second part", R"j({"voice": "Alto - (F#min -12)"})j",
          R"({"operations": [{"type": "harmony", "scale": "F#min", "interval": -12},
              {"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}]})" },
        { "interval with a leading zero", R"j({"voice": "Alto - (Cmaj 07)"})j",
          R"({"operations": [{"type": "harmony", "scale": "Cmaj", "interval": 7},
              {"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}]})" },
        { "unbracketed second part is the microphone", R"({"voice": "Alto - Cmaj +3", "key": "  +5 semitones"})",
          R"({"operations": [{"type": "voice_conversion", "voice": "Alto", "microphone": "Cmaj +3", "transpose": 5, "threshold_db": 0.0}]})" },
        { "harmony then microphone", R"j({"voice": "Alto - (Cmaj +3) - SM7B"})j", "absent" },
        { "four parts", R"({"voice": "A - B - C - D"})", "absent" },
        { "empty voice", R"({"voice": " - SM7B"})", "absent" },
        { "no voice at all", R"({})", "absent" },
        { "interval of three digits", R"j({"voice": "Alto - (Cmaj +123)"})j", "absent" },
        { "three pieces in the bracket", R"j({"voice": "Alto - (Cmaj 3 x)"})j", "absent" },
        { "one piece in the bracket", R"j({"voice": "Alto - (Cmaj)"})j", "absent" },
        { "unbracketed third part", R"({"voice": "Alto - SM7B - Cmaj +3"})", "absent" },
        { "clean-up with a plain voice", R"({"voice": "Alto", "cleanup": {"breath_reduction_db": 6}})",
          R"({"operations": [{"type": "cleanup", "settings": {"breath_reduction_db": 6, "deess_db": 0, "breath_detector": "heuristic"}},
              {"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}]})" },
        { "clean-up with a harmony", R"j({"voice": "Alto - (Cmaj +3)", "cleanup": {"breath_reduction_db": 6}})j", "absent" },
        { "group in the voice shape", selectionWith ({ R"("voice": "Alto")", harmonyGroupMember }), "absent" },
        { "clone alone, key 0 has no transpose", cloneSelection (R"("key": "0")"),
          std::string (R"({"operations": [)") + cloneOp + "]}" },
        { "clone with key -24", cloneSelection (R"("key": "-24", "db": -40)"),
          R"({"operations": [{"type": "clone", "reference_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "rate_revision": 4, "threshold_db": -40.0, "transpose": -24}]})" },
        { "clone key 2.5", cloneSelection (R"("key": "2.5")"), "absent" },
        { "clone key 25", cloneSelection (R"("key": "25")"), "absent" },
        { "clone key 1e1", cloneSelection (R"("key": "1e1")"), "absent" },
        { "clone key true", cloneSelection (R"("key": true)"), "absent" },
        { "clone rate revision 0", selectionWith ({ unratedCloneMember, R"("clone_rate_revision": 0)" }), "absent" },
        { "clone rate revision 2147483648", selectionWith ({ unratedCloneMember, R"("clone_rate_revision": 2147483648)" }), "absent" },
        { "clone rate revision 3.0", selectionWith ({ unratedCloneMember, R"("clone_rate_revision": 3.0)" }), "absent" },
        { "clone with a timing offset", cloneSelection (R"("timing": 0.5)"), "absent" },
        { "clone with a choir", selectionWith ({ unratedCloneMember, R"("clone_rate_revision": 4)", choirMember }), "absent" },
        { "clone with doubles", selectionWith ({ unratedCloneMember, R"("clone_rate_revision": 4)", doublesGroupMember }),
          std::string (R"({"operations": [{"type": "group", "settings": )")
              + normalisedDoubles() + "}, " + cloneOp + R"(, {"type": "doubles", "threshold_db": -50.0}]})" },
        { "harmony stack without a group", selectionWith ({ stackMember }), "absent" },
        { "harmony stack with doubles", selectionWith ({ stackMember, doublesGroupMember }), "absent" },
        { "choir with a clone-less doubles group is doubles", selectionWith ({ choirMember, doublesGroupMember, R"("db": "-30")" }),
          std::string (R"({"operations": [{"type": "group", "settings": )")
              + normalisedDoubles() + R"(}, {"type": "doubles", "threshold_db": -30.0}]})" },
    });
}

TEST (JobMetadata, TheMetadataSharesNothingWithTheSelection)
{
    for (auto* build : { asyncMetadataWithoutSourceCleanup, asyncMetadataFromLegacySelection })
    {
        SCOPED_TRACE (build == asyncMetadataWithoutSourceCleanup ? "without source clean-up" : "from the selection");
        const auto selection = json (R"({"voice": "Alto", "client_context": {"clip_id": "c1"}, "dirovi_zoda": {"session_id": "s1"}})");
        const auto metadata = build (selection);
        ASSERT_TRUE (metadata.isObject());

        // A later change of the selection, as the next request makes it.
        selection["client_context"].getDynamicObject()->setProperty ("clip_id", "c2");
        selection["dirovi_zoda"].getDynamicObject()->setProperty ("session_id", "s2");

        EXPECT_EQ (metadata["client_context"]["clip_id"].toString(), "c1");
        EXPECT_EQ (metadata["dirovi_zoda"]["session_id"].toString(), "s1");
    }
}

TEST (JobMetadata, ChoirDropsPresetsAndLeavesThePerformanceToTheGroup)
{
    const auto alone = asyncMetadataWithoutSourceCleanup (json (selectionWith ({ choirMember }).c_str()))["operations"];
    ASSERT_EQ (alone.size(), 1);
    EXPECT_EQ (alone[0]["type"].toString(), "choir");
    EXPECT_EQ (static_cast<double> (alone[0]["threshold_db"]), -50.0);
    EXPECT_FALSE (alone[0].hasProperty ("octaves"));
    EXPECT_FALSE (alone[0].hasProperty ("preset"));

    const auto choirGroup = R"("group": {"mode": "choir", "count": 3, "takes_per_singer": 1, "seed": 1, "timing_ms": 20, "pitch_cents": 5,
        "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 7})";
    const auto grouped = asyncMetadataWithoutSourceCleanup (json (selectionWith ({ choirMember, choirGroup }).c_str()))["operations"];
    ASSERT_EQ (grouped.size(), 2);
    EXPECT_EQ (grouped[0]["type"].toString(), "group");
    EXPECT_EQ (grouped[1]["type"].toString(), "choir");
    EXPECT_FALSE (grouped[1].hasProperty ("performance"));

    // Type and threshold come after the part's own keys.
    auto* keys = alone[0].getDynamicObject();
    const auto count = keys->getProperties().size();
    EXPECT_EQ (keys->getProperties().getName (count - 2).toString(), "type");
    EXPECT_EQ (keys->getProperties().getName (count - 1).toString(), "threshold_db");
}

TEST (JobMetadata, CopiesTheAccountFieldsInTheirOrderAndValidatesTiming)
{
    const std::string account = R"("dirovi_zoda": "z", "daw": "Host", "os": "Mac OSX 14", "plugin_version": "2.0.3",
        "access_token": "t", "username": "u", "client_context": {"clip_id": "c"}, "modelReference": {"id": 1}, "voice": "Alto")";
    const std::string voiceOnly = R"([{"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}])";
    const auto timed = [&] (const std::string& timing) { return "{" + account + R"(, "timing": )" + timing + "}"; };
    const auto expectedTimed = [&] (const std::string& timing)
    {
        return R"({"operations": )" + voiceOnly + R"(, "username": "u", "access_token": "t", "plugin_version": "2.0.3",
            "os": "Mac OSX 14", "daw": "Host", "timing": )" + timing + R"(, "client_context": {"clip_id": "c"}, "dirovi_zoda": "z"})";
    };

    expectTable (asyncMetadataFromLegacySelection, {
        { "timing text 12.5", timed (R"("12.5")"), expectedTimed ("12.5") },
        { "timing text with spaces", timed (R"("  7 ")"), expectedTimed ("7.0") },
        { "timing text 1e1", timed (R"("1e1")"), expectedTimed ("10.0") },
        { "timing number 50", timed ("50"), expectedTimed ("50") },
        { "timing text 12,5", timed (R"("12,5")"), "absent" },
        { "timing empty text", timed (R"("")"), "absent" },
        { "timing abc", timed (R"("abc")"), "absent" },
        { "timing 50.5", timed (R"("50.5")"), "absent" },
        { "timing 50.000001", timed ("50.000001"), "absent" },
        { "timing -1", timed (R"("-1")"), "absent" },
        { "timing two signs", timed (R"("+-1")"), "absent" },
        { "timing of 65 digits", timed ("\"" + std::string (65, '0') + "\""), "absent" },
        { "timing of 64 digits", timed ("\"" + std::string (64, '0') + "\""), expectedTimed ("0.0") },
        { "timing true", timed ("true"), "absent" },
        { "no timing, no access token", R"({"voice": "Alto", "username": "u"})",
          R"({"operations": )" + voiceOnly + R"(, "username": "u"})" },
        { "an array is no selection", R"(["Alto"])", "absent" },
    });
}

TEST (JobMetadata, AddsSourceCleanupAndTheRecordedVocalModes)
{
    const std::string quote = R"("recordedVocalQuote": {"credits_per_second": 5, "revision": 7})";

    expectTable (operationsOf, {
        { "denoise before the recipe", R"({"voice": "Alto", "sourceCleanup": {"denoise": true}})",
          R"([{"type": "source_cleanup", "settings": {"denoise": true, "dereverb": false}},
              {"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}])" },
        { "both off adds nothing", R"({"voice": "Alto", "sourceCleanup": {"denoise": false, "dereverb": false}})",
          R"([{"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}])" },
        { "unknown source clean-up key", R"({"voice": "Alto", "sourceCleanup": {"denoise": true, "gate": true}})", "absent" },
        { "denoise as text", R"({"voice": "Alto", "sourceCleanup": {"denoise": "true"}})", "absent" },
        { "clean only", selectionWith ({ R"("processingMode": "clean_only", "sourceCleanup": {"dereverb": true}, "voice": "Alto")", quote }),
          R"([{"type": "source_cleanup", "settings": {"denoise": false, "dereverb": true}, "rate_revision": 7}])" },
        { "clean only without clean-up", selectionWith ({ R"("processingMode": "clean_only")", quote }), "absent" },
        { "clean only without a quote", R"({"processingMode": "clean_only", "sourceCleanup": {"dereverb": true}})", "absent" },
        { "enhance", selectionWith ({ R"("processingMode": "enhance")", quote }), R"([{"type": "vocal_enhance", "rate_revision": 7}])" },
        { "enhance after clean-up", selectionWith ({ R"("processingMode": "enhance", "sourceCleanup": {"denoise": true})", quote }),
          R"([{"type": "source_cleanup", "settings": {"denoise": true, "dereverb": false}}, {"type": "vocal_enhance", "rate_revision": 7}])" },
        { "enhance with a transpose", selectionWith ({ R"("processingMode": "enhance", "key": "1")", quote }), "absent" },
        { "enhance with a timing offset", selectionWith ({ R"("processingMode": "enhance", "timing": 2)", quote }), "absent" },
        { "enhance with a clean-up part", selectionWith ({ R"("processingMode": "enhance", "cleanup": {"breath_reduction_db": 6})", quote }), "absent" },
        { "unknown mode", R"({"voice": "Alto", "processingMode": "fast"})", "absent" },
        { "numeric mode", R"({"voice": "Alto", "processingMode": 3})", "absent" },
        { "empty mode is the recipe", R"({"voice": "Alto", "processingMode": ""})",
          R"([{"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": 0, "threshold_db": 0.0}])" },
    });
}

TEST (JobMetadata, AcceptsHighQualityForCloneRecipesOnly)
{
    const std::string cloneRecipe = std::string (unratedCloneMember) + R"(, "clone_rate_revision": 4, "username": "u")";
    const auto hq = [] (const std::string& mode)
    {
        return R"("quality": "hq", "qualityQuote": {"mode": ")" + mode + R"(", "additional_credits_per_second": 3, "rate_revision": 3})";
    };

    expectTable (asyncMetadataFromLegacySelection, {
        { "hq clone", "{" + cloneRecipe + ", " + hq ("clone") + "}",
          std::string (R"({"operations": [)") + cloneOp + R"(], "username": "u", "quality": "hq", "quality_rate_revision": 3})" },
        { "standard clone", "{" + cloneRecipe + R"(, "quality": "standard"})", std::string (R"({"operations": [)") + cloneOp + R"(], "username": "u"})" },
        { "quote for another process", "{" + cloneRecipe + ", " + hq ("clone_doubles") + "}", "absent" },
        { "hq without a quote", "{" + cloneRecipe + R"(, "quality": "hq"})", "absent" },
        { "hq voice conversion", R"({"voice": "Alto", )" + hq ("voice_conversion") + "}", "absent" },
    });
}
} // namespace
} // namespace teqo
