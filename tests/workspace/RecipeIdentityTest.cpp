#include "workspace/RecipeIdentity.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;
using test::minimalClone;
using test::sampleLocalCopyId;
using test::sampleReferenceId;

constexpr auto otherReferenceId = "9b2e4c1a-3f5d-4e7a-8c6b-1d2e3f4a5b6c";


juce::String activeDenoiseJson()
{
    return juce::JSON::toString (json (R"({"denoise": true, "dereverb": false})"), true);
}

TEST (RecipeIdentity, IdentifiesClones)
{
    const struct
    {
        const char* name;
        juce::var clone;
        juce::String identity;
    } cases[] = {
        { "id without local copy", minimalClone(), sampleReferenceId },
        { "local copy wins", with (minimalClone(), "localId", sampleLocalCopyId), sampleLocalCopyId },
        { "invalid local copy falls back to the id", with (minimalClone(), "localId", "not-a-uuid"), sampleReferenceId },
        { "unacceptable part", without (minimalClone(), "duration"), {} },
        { "absent part", juce::var(), {} },
    };

    for (const auto& row : cases)
        EXPECT_EQ (cloneIdentity (row.clone), row.identity) << row.name;

    // The local copy identifies the clone, whatever the upload's id.
    EXPECT_EQ (cloneIdentity (with (minimalClone(), "localId", sampleLocalCopyId)),
               cloneIdentity (with (with (minimalClone(), "id", otherReferenceId), "localId", sampleLocalCopyId)));
    EXPECT_NE (cloneIdentity (minimalClone()), cloneIdentity (with (minimalClone(), "id", otherReferenceId)));
}

TEST (RecipeIdentity, IdentifiesTheSourceCleanupOfAMode)
{
    const struct
    {
        const char* name;
        juce::var sourceCleanup;
        const char* mode;
        juce::String identity;
    } cases[] = {
        { "no mode, none", juce::var(), "", "process:" },
        { "no mode, both off", json (R"({"denoise": false, "dereverb": false})"), "", "process:" },
        { "no mode, unacceptable", json (R"({"denoise": true, "gain": 2})"), "", "process:" },
        { "no mode, active", json (R"({"denoise": true})"), "", "process:" + activeDenoiseJson() },
        { "clean only, inactive", json ("{}"), "clean_only", "clean_only:" },
        { "clean only, active", json (R"({"denoise": true})"), "clean_only", "clean_only:" + activeDenoiseJson() },
        { "enhance, absent", juce::var(), "enhance", "enhance:" },
        { "enhance, input order shuffled", json (R"({"dereverb": false, "denoise": true})"), "enhance", "enhance:" + activeDenoiseJson() },
    };

    for (const auto& row : cases)
        EXPECT_EQ (sourceCleanupSelectionIdentity (row.sourceCleanup, row.mode), row.identity) << row.name;
}

TEST (RecipeIdentity, IdentifiesTheSourceCleanupOfASelection)
{
    const struct
    {
        const char* name;
        const char* selection;
        juce::String identity;
    } cases[] = {
        { "nothing", "{}", "process:" },
        { "flags off", R"({"sourceCleanup": {"denoise": false, "dereverb": false}})", "process:" },
        { "unacceptable", R"({"sourceCleanup": {"denoise": 1}})", "process:" },
        { "enhance with denoise", R"({"processingMode": "enhance", "sourceCleanup": {"denoise": true}})", "enhance:" + activeDenoiseJson() },
        { "capitalised mode", R"({"processingMode": "Clean_only", "sourceCleanup": {"denoise": true}})", "process:" + activeDenoiseJson() },
        { "clean only", R"({"processingMode": "clean_only"})", "clean_only:" },
    };

    for (const auto& row : cases)
        EXPECT_EQ (sourceCleanupIdentity (json (row.selection)), row.identity) << row.name;
}

TEST (RecipeIdentity, VocalRecipeIdentityFollowsOnlyWhatShapesTheAudio)
{
    const auto base = json (R"({"voice": "Alto", "transpose": 2, "quality": "standard",
        "harmonyStack": {"scale": "Amin", "parts": [{"interval": 3, "takes": 1}], "width": 0.5},
        "cleanup": {"breath_reduction_db": 12}, "processingMode": "enhance", "sourceCleanup": {"denoise": true}})");
    const auto identity = vocalRecipeIdentity (base);

    const auto expected = with (json (R"({"harmonyStack": {"scale": "Amin", "parts": [{"interval": 3, "takes": 1, "voice": null}], "width": 0.5},
        "cleanup": {"breath_reduction_db": 12, "deess_db": 0, "breath_detector": "heuristic"}, "sourceCleanupIdentity": ""})"),
                                "sourceCleanupIdentity", "enhance:" + activeDenoiseJson());
    EXPECT_EQ (identity.toStdString(), test::text (expected));
    EXPECT_EQ (vocalRecipeIdentity (json ("{}")).toStdString(), test::text (json (R"({"harmonyStack": null, "cleanup": null, "sourceCleanupIdentity": "process:"})")));

    const struct
    {
        const char* name;
        juce::var selection;
        bool equal;
    } cases[] = {
        { "other voice", with (base, "voice", "Tenor"), true },
        { "with a clone", with (base, "clone", minimalClone()), true },
        { "with a choir", with (base, "choir", json (R"({"ensemble": "mixed"})")), true },
        { "with a group", with (base, "group", json (R"({"mode": "doubles"})")), true },
        { "other quality", with (base, "quality", "hq"), true },
        { "other transpose", with (base, "transpose", -5), true },
        { "stack key the normaliser drops", with (base, "harmonyStack", with (base["harmonyStack"], "note", "x")), true },
        { "clean-up written in another order", with (base, "cleanup", json (R"({"breath_detector": "heuristic", "breath_reduction_db": 12, "deess_db": 0})")), true },
        { "source clean-up with dereverb spelled out", with (base, "sourceCleanup", json (R"({"dereverb": false, "denoise": true})")), true },
        { "other stack width", with (base, "harmonyStack", with (base["harmonyStack"], "width", 0.6)), false },
        { "other stack interval", with (base, "harmonyStack", with (base["harmonyStack"], "parts", json (R"([{"interval": 4, "takes": 1}])"))), false },
        { "no stack", without (base, "harmonyStack"), false },
        { "other breath reduction", with (base, "cleanup", json (R"({"breath_reduction_db": 13})")), false },
        { "other breath detector", with (base, "cleanup", json (R"({"breath_reduction_db": 12, "breath_detector": "respiro"})")), false },
        { "no clean-up", without (base, "cleanup"), false },
        { "clean only instead of enhance", with (base, "processingMode", "clean_only"), false },
        { "no mode", without (base, "processingMode"), false },
        { "dereverb instead of denoise", with (base, "sourceCleanup", json (R"({"dereverb": true})")), false },
        { "source clean-up off", without (base, "sourceCleanup"), false },
    };

    for (const auto& row : cases)
    {
        const auto other = vocalRecipeIdentity (row.selection);
        EXPECT_EQ (other == identity, row.equal) << row.name << "\n" << other << "\n" << identity;
    }
}
} // namespace
} // namespace teqo
