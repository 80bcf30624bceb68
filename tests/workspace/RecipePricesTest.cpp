#include "workspace/RecipePrices.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::doublesPricing;
using test::expectedText;
using test::value;
using test::text;

std::string doublesGroupOf (int count, const std::string& extra = R"("performance_version": 2, "rate_revision": 7)")
{
    return R"({"mode": "doubles", "count": )" + std::to_string (count)
           + R"(, "takes_per_singer": 1, "seed": 1, "timing_ms": 20, "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0)"
           + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string harmonyGroupOf (int count)
{
    return R"({"mode": "harmony", "count": )" + std::to_string (count)
           + R"(, "takes_per_singer": 1, "seed": 1, "timing_ms": 20, "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 4})";
}

constexpr auto choirGroupOfThree = R"({"mode": "choir", "count": 3, "takes_per_singer": 1, "seed": 1, "timing_ms": 20, "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 7})";

// Two parts: one sung by the clone (1 take), one by a voice of its own (2 takes).
constexpr auto mixedStack = R"({"scale": "Cmaj", "width": 0.5, "parts": [{"interval": 3, "takes": 1},
    {"interval": -5, "takes": 2, "voice": {"voice": "Ava", "model_reference": {"id": 11, "revision": 1}}}]})";

// Three parts of one take each, all sung by the clone.
constexpr auto cloneStack = R"({"scale": "Amin", "width": 1, "parts": [{"interval": 3, "takes": 1}, {"interval": 5, "takes": 1}, {"interval": 7, "takes": 1}]})";

const std::string quotes = std::string (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 2, "take_pricing": )")
                           + doublesPricing + R"(}, "harmony": {"enabled": true, "credits_per_second": 8, "revision": 4}})";

struct RecipeRateCase
{
    const char* name;
    int baseRate;
    std::string stackQuotes;
    std::string group;
    std::string harmonyStack;
    int takes;
    int rate;
};

void PrintTo (const RecipeRateCase& c, std::ostream* os) { *os << c.name; }

class CloneRecipeRate : public ::testing::TestWithParam<RecipeRateCase>
{
};

TEST_P (CloneRecipeRate, PricesOnlyWhatTheQuotesCover)
{
    const auto& c = GetParam();
    const auto group = value (c.group);
    const auto stack = value (c.harmonyStack);

    EXPECT_EQ (cloneTakeCount (group, stack), c.takes);
    EXPECT_EQ (cloneRecipeRate (c.baseRate, value (c.stackQuotes), group, stack), c.rate);
}

const std::string pricedDoubles = std::string (R"("performance_version": 2, "rate_revision": 7, "take_price_version": 2, "take_pricing": )");

INSTANTIATE_TEST_SUITE_P (
    Cases,
    CloneRecipeRate,
    ::testing::Values (
        RecipeRateCase { "plainClone", 30, "null", "null", "null", 1, 30 },
        RecipeRateCase { "plainCloneLargestRate", 10000, "null", "null", "null", 1, 10000 },
        RecipeRateCase { "plainCloneRateTooHigh", 10001, "null", "null", "null", 1, -1 },
        RecipeRateCase { "plainCloneNegativeRate", -1, "null", "null", "null", 1, -1 },
        RecipeRateCase { "stackWithoutGroup", 30, quotes, "null", cloneStack, 0, -1 },
        RecipeRateCase { "doubles", 20, R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})", doublesGroupOf (4), "null", 4, 85 },
        RecipeRateCase { "doublesStaleRevision", 20, R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 8}})", doublesGroupOf (4), "null", 4, -1 },
        RecipeRateCase { "doublesDisabled", 20, R"({"doubles": {"enabled": false, "credits_per_second": 5, "revision": 7}})", doublesGroupOf (4), "null", 4, -1 },
        RecipeRateCase { "doublesNoQuote", 20, R"({"harmony": {"enabled": true, "credits_per_second": 5, "revision": 7}})", doublesGroupOf (4), "null", 4, -1 },
        RecipeRateCase { "doublesQuoteInvalid", 20, R"({"doubles": {"enabled": true, "credits_per_second": "5", "revision": 7}})", doublesGroupOf (4), "null", 4, -1 },
        RecipeRateCase { "doublesPerformance1", 20, quotes, doublesGroupOf (4, R"("performance_version": 1, "rate_revision": 7)"), "null", 0, -1 },
        RecipeRateCase { "doublesNoRevision", 20, quotes, doublesGroupOf (4, R"("performance_version": 2)"), "null", 0, -1 },
        RecipeRateCase { "doublesWithStack", 20, quotes, doublesGroupOf (4), cloneStack, 0, -1 },
        RecipeRateCase { "doublesInvalidGroup", 20, quotes, doublesGroupOf (9), "null", 0, -1 },
        RecipeRateCase { "choir", 20, quotes, choirGroupOfThree, "null", 0, -1 },
        RecipeRateCase { "harmonyMixedStack", 20, quotes, harmonyGroupOf (3), mixedStack, 1, 8 + 20 },
        RecipeRateCase { "harmonyCloneStack", 20, quotes, harmonyGroupOf (3), cloneStack, 3, 8 + 3 * 20 },
        RecipeRateCase { "harmonyTakesMismatch", 20, quotes, harmonyGroupOf (4), cloneStack, 0, -1 },
        RecipeRateCase { "harmonyWithoutStack", 20, quotes, harmonyGroupOf (3), "null", 0, -1 },
        RecipeRateCase { "harmonyInvalidStack", 20, quotes, harmonyGroupOf (1), R"({"scale": "Hmaj", "width": 1, "parts": [{"interval": 3, "takes": 1}]})", 0, -1 },
        RecipeRateCase { "doublesTakePriceVersion1", 20, quotes, doublesGroupOf (3, R"("performance_version": 2, "rate_revision": 7, "take_price_version": 1)"), "null", 3, -1 },
        RecipeRateCase { "doublesTakePriced", 20, quotes, doublesGroupOf (3, pricedDoubles + doublesPricing), "null", 3, 20 },
        RecipeRateCase { "doublesTakePricedOtherPercent", 20, quotes,
                   doublesGroupOf (3, pricedDoubles + R"({"kind": "doubles", "base_credits_per_second": 10, "take_percent": 50})"), "null", 3, -1 },
        RecipeRateCase { "doublesTakePricedOtherBase", 20, quotes,
                   doublesGroupOf (3, pricedDoubles + R"({"kind": "doubles", "base_credits_per_second": 11, "take_percent": 40})"), "null", 3, -1 },
        RecipeRateCase { "doublesTakePricedQuoteUnpriced", 20, R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})",
                   doublesGroupOf (3, pricedDoubles + doublesPricing), "null", 3, -1 }));

constexpr auto recordedPolicy = R"({"schema_version": 1,
    "modes": {"clone": {"denoise": true, "dereverb": false}, "voice_conversion": {"denoise": true, "dereverb": true},
              "clean_only": {"denoise": true, "dereverb": true}, "enhance": {"denoise": true}},
    "enhance": {"enabled": true, "rate": {"credits_per_second": 3, "revision": 2, "note": "x"}},
    "clean_only_rate": {"credits_per_second": 1, "revision": 1}})";

struct RecordedCase
{
    const char* name;
    std::string policy;
    const char* selection;
    bool allowed;
    const char* rate;
};

void PrintTo (const RecordedCase& c, std::ostream* os) { *os << c.name; }

class RecordedVocal : public ::testing::TestWithParam<RecordedCase>
{
};

TEST_P (RecordedVocal, AllowsAndPricesTheRecordedVocalMode)
{
    const auto& c = GetParam();
    const auto policy = value (c.policy);
    const auto selection = value (c.selection);

    EXPECT_EQ (recordedVocalProcessingAllowed (policy, selection), c.allowed);
    EXPECT_EQ (text (recordedVocalRate (policy, selection)), expectedText (c.rate));
}

std::string policyWith (const std::string& change)
{
    auto text = std::string (recordedPolicy);
    return text.substr (0, text.size() - 1) + ", " + change + "}";
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    RecordedVocal,
    ::testing::Values (
        RecordedCase { "nothing", recordedPolicy, "{}", true, "absent" },
        RecordedCase { "nothingWithoutPolicy", "null", "{}", true, "absent" },
        RecordedCase { "cleanOnlyWithoutCleanup", recordedPolicy, R"({"processingMode": "clean_only"})", false, R"({"credits_per_second": 1, "revision": 1})" },
        RecordedCase { "cleanOnlyInactiveCleanup", recordedPolicy, R"({"processingMode": "clean_only", "sourceCleanup": {"denoise": false}})", false,
                       R"({"credits_per_second": 1, "revision": 1})" },
        RecordedCase { "cleanOnly", recordedPolicy, R"({"processingMode": "clean_only", "sourceCleanup": {"dereverb": true}})", true,
                       R"({"credits_per_second": 1, "revision": 1})" },
        RecordedCase { "enhance", recordedPolicy, R"({"processingMode": "enhance"})", true, R"({"credits_per_second": 3, "revision": 2})" },
        RecordedCase { "enhanceDisabled", policyWith (R"("enhance": {"enabled": false, "rate": {"credits_per_second": 3, "revision": 2}})"),
                       R"({"processingMode": "enhance"})", false, R"({"credits_per_second": 3, "revision": 2})" },
        RecordedCase { "enhanceEnabledText", policyWith (R"("enhance": {"enabled": "true"})"), R"({"processingMode": "enhance"})", false, "absent" },
        RecordedCase { "enhanceNotAnnounced", R"({"schema_version": 1})", R"({"processingMode": "enhance"})", false, "absent" },
        RecordedCase { "enhanceSchema2", policyWith (R"("schema_version": 2)"), R"({"processingMode": "enhance"})", false,
                       R"({"credits_per_second": 3, "revision": 2})" },
        RecordedCase { "enhanceDereverbRefused", recordedPolicy, R"({"processingMode": "enhance", "sourceCleanup": {"dereverb": true}})", false,
                       R"({"credits_per_second": 3, "revision": 2})" },
        RecordedCase { "cloneDenoise", recordedPolicy, R"({"clone": {}, "sourceCleanup": {"denoise": true}})", true, "absent" },
        RecordedCase { "cloneDereverb", recordedPolicy, R"({"clone": {}, "sourceCleanup": {"dereverb": true}})", false, "absent" },
        RecordedCase { "voiceDenoiseSchema2", policyWith (R"("schema_version": 2)"), R"({"sourceCleanup": {"denoise": true}})", false, "absent" },
        RecordedCase { "processWithoutEntry", recordedPolicy, R"({"choir": {}, "sourceCleanup": {"denoise": true}})", false, "absent" },
        RecordedCase { "unacceptableCleanupNeedsNothing", policyWith (R"("schema_version": 2)"), R"({"sourceCleanup": {"denoise": 1}})", true, "absent" },
        RecordedCase { "modeCapitalised", recordedPolicy, R"({"processingMode": "Enhance"})", true, "absent" },
        RecordedCase { "cleanOnlyRateInvalid", policyWith (R"("clean_only_rate": {"credits_per_second": 1, "revision": 0})"),
                       R"({"processingMode": "clean_only", "sourceCleanup": {"denoise": true}})", true, "absent" }));
} // namespace
} // namespace teqo
