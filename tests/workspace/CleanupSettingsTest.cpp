#include "workspace/CleanupSettings.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;

TEST (CleanupSettings, NormalisesTheCleanup)
{
    const auto base = json (R"({"breath_reduction_db": 12})");

    test::expectNormalises (cleanupSettings, {
        { "reduction only", base, R"({"breath_reduction_db": 12, "deess_db": 0, "breath_detector": "heuristic"})" },
        { "every key, input order shuffled", json (R"({"breath_detector": "respiro", "x": 1, "deess_db": 0.0, "breath_reduction_db": 6.5})"),
          R"({"breath_reduction_db": 6.5, "deess_db": 0, "breath_detector": "respiro"})" },
        { "reduction missing", json ("{}"), "absent" },
        { "reduction 0", with (base, "breath_reduction_db", 0), R"({"breath_reduction_db": 0, "deess_db": 0, "breath_detector": "heuristic"})" },
        { "reduction 48.0", with (base, "breath_reduction_db", 48.0), R"({"breath_reduction_db": 48.0, "deess_db": 0, "breath_detector": "heuristic"})" },
        { "reduction 48.5", with (base, "breath_reduction_db", 48.5), "absent" },
        { "negative reduction", with (base, "breath_reduction_db", -1), "absent" },
        { "reduction as text", with (base, "breath_reduction_db", "12"), "absent" },
        { "detector with a capital letter", with (base, "breath_detector", "Respiro"), "absent" },
        { "unknown detector", with (base, "breath_detector", "neural"), "absent" },
        { "de-essing 3 is refused, not clamped", with (base, "deess_db", 3), "absent" },
        { "de-essing as the text 0", with (base, "deess_db", "0"), R"({"breath_reduction_db": 12, "deess_db": 0, "breath_detector": "heuristic"})" },
        { "absent input", juce::var(), "absent" },
        { "number input", juce::var (12), "absent" },
    });
}

TEST (CleanupSettings, NormalisesTheSourceCleanup)
{
    test::expectNormalises (sourceCleanupSettings, {
        { "denoise only", json (R"({"denoise": true})"), R"({"denoise": true, "dereverb": false})" },
        { "empty object", json ("{}"), R"({"denoise": false, "dereverb": false})" },
        { "input order shuffled", json (R"({"dereverb": true, "denoise": false})"), R"({"denoise": false, "dereverb": true})" },
        { "a third key", json (R"({"denoise": true, "dereverb": false, "strength": 1})"), "absent" },
        { "denoise as number", json (R"({"denoise": 1})"), "absent" },
        { "dereverb as text", json (R"({"dereverb": "true"})"), "absent" },
        { "absent input", juce::var(), "absent" },
        { "boolean input", juce::var (true), "absent" },
    });

    const struct
    {
        const char* name;
        juce::var sourceCleanup;
        bool active;
    } cases[] = {
        { "denoise", json (R"({"denoise": true})"), true },
        { "dereverb", json (R"({"dereverb": true})"), true },
        { "both off", json (R"({"denoise": false, "dereverb": false})"), false },
        { "empty", json ("{}"), false },
        { "unacceptable though a flag is on", json (R"({"denoise": true, "gate": true})"), false },
        { "absent", juce::var(), false },
    };

    for (const auto& row : cases)
        EXPECT_EQ (sourceCleanupActive (row.sourceCleanup), row.active) << row.name;
}

TEST (CleanupSettings, ReadsTheRecordedVocalMode)
{
    const struct
    {
        const char* name;
        juce::var selection;
        bool enhance;
        bool cleanOnlyMode;
        const char* mode;
    } cases[] = {
        { "enhance", json (R"({"processingMode": "enhance"})"), true, false, "enhance" },
        { "clean only", json (R"({"processingMode": "clean_only"})"), false, true, "clean_only" },
        { "capitalised", json (R"({"processingMode": "Enhance"})"), false, false, "" },
        { "padded", json (R"({"processingMode": " clean_only"})"), false, false, "" },
        { "missing", json ("{}"), false, false, "" },
        { "absent selection", juce::var(), false, false, "" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (vocalEnhance (row.selection), row.enhance);
        EXPECT_EQ (cleanOnly (row.selection), row.cleanOnlyMode);
        EXPECT_EQ (recordedVocalMode (row.selection), juce::String (row.mode));
    }
}

TEST (CleanupSettings, NamesTheServiceProcess)
{
    const struct
    {
        const char* name;
        const char* selection;
        const char* process;
    } cases[] = {
        { "enhance wins over a clone", R"({"processingMode": "enhance", "clone": {}, "group": {"mode": "doubles"}})", "enhance" },
        { "clean only wins over a stack", R"({"processingMode": "clean_only", "harmonyStack": {}})", "clean_only" },
        { "capitalised mode counts as none", R"({"processingMode": "Enhance", "clone": {}})", "clone" },
        { "clone with doubles", R"({"clone": {}, "group": {"mode": "doubles"}})", "clone_doubles" },
        { "clone with harmony group", R"({"clone": {"id": "x"}, "group": {"mode": "harmony"}})", "clone_harmony" },
        { "clone without group", R"({"clone": {"id": "not a uuid"}, "choir": {}})", "clone" },
        { "clone that is no object", R"({"clone": "x", "choir": {}})", "choir" },
        { "arrays are no recipe parts", R"({"clone": [], "harmonyStack": [1], "choir": []})", "voice_conversion" },
        { "stack and choir", R"({"harmonyStack": {}, "choir": {}, "group": {"mode": "doubles"}})", "harmony_stack" },
        { "choir and doubles", R"({"choir": {}, "group": {"mode": "doubles"}})", "choir" },
        { "doubles", R"j({"group": {"mode": "doubles"}, "voice": "Tenor - (3rd up)"})j", "doubles" },
        { "harmony group without clone", R"({"group": {"mode": "harmony"}})", "voice_conversion" },
        { "harmony voice label", R"j({"voice": "Alto - (5th up)"})j", "harmony" },
        { "plain voice", R"({"voice": "Alto"})", "voice_conversion" },
        { "empty selection", "{}", "voice_conversion" },
    };

    for (const auto& row : cases)
        EXPECT_EQ (sourceCleanupProcess (json (row.selection)), juce::String (row.process)) << row.name;
}

TEST (CleanupSettings, CopiesTheSourceCleanupGroup)
{
    const struct
    {
        const char* name;
        const char* selection;
        const char* target;
    } cases[] = {
        { "no mode drops a valid quote",
          R"({"sourceCleanup": {"denoise": true}, "recordedVocalQuote": {"credits_per_second": 2, "revision": 1}})",
          R"({"voice": "Alto", "sourceCleanup": {"denoise": true, "dereverb": false}, "processingMode": null, "recordedVocalQuote": null})" },
        { "enhance with its quote",
          R"({"processingMode": "enhance", "recordedVocalQuote": {"revision": 3, "credits_per_second": 2, "x": 1}})",
          R"({"voice": "Alto", "sourceCleanup": null, "processingMode": "enhance", "recordedVocalQuote": {"credits_per_second": 2, "revision": 3}})" },
        { "clean only with an unacceptable quote and source clean-up",
          R"({"processingMode": "clean_only", "sourceCleanup": {"denoise": 1}, "recordedVocalQuote": {"credits_per_second": 2.5, "revision": 3}})",
          R"({"voice": "Alto", "sourceCleanup": null, "processingMode": "clean_only", "recordedVocalQuote": null})" },
    };

    for (const auto& row : cases)
    {
        // The target already holds stale values, which are replaced where they stand.
        auto target = json (R"({"voice": "Alto", "sourceCleanup": {"denoise": false}, "processingMode": "old", "recordedVocalQuote": 1})");
        copySourceCleanup (*target.getDynamicObject(), json (row.selection));
        EXPECT_EQ (test::text (target), test::expectedText (row.target)) << row.name;
    }
}
} // namespace
} // namespace teqo
