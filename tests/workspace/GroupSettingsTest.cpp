#include "workspace/GroupSettings.h"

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

// The JSON text of a complete group part of the mode; `extra` adds or overrides keys. Cases keep
// texts, not values, so that no JSON object outlives the test run.
std::string groupText (const std::string& mode, int count, int takes, const std::string& extra = {})
{
    return "{\"mode\": \"" + mode + "\", \"count\": " + std::to_string (count) + ", \"takes_per_singer\": "
           + std::to_string (takes)
           + R"(, "seed": 7, "timing_ms": 20, "pitch_cents": 5, "breath_reduction_db": 6, "deess_db": 3)"
           + (extra.empty() ? "" : ", " + extra) + "}";
}

juce::var group (const std::string& mode, int count, int takes, const std::string& extra = {})
{
    return value (groupText (mode, count, takes, extra));
}

constexpr auto choirPricing = R"({"kind": "choir", "base_credits_per_second": 10, "first_takes": 2, "next_takes": 2, "next_take_percent": 50, "additional_take_percent": 25})";

struct AcceptanceCase
{
    const char* name;
    std::string input;
    bool accepted;
    const char* drop = nullptr;
};

void PrintTo (const AcceptanceCase& c, std::ostream* os) { *os << c.name; }

class GroupAcceptance : public ::testing::TestWithParam<AcceptanceCase>
{
};

TEST_P (GroupAcceptance, AcceptsOrRefusesWholePart)
{
    const auto& c = GetParam();
    auto input = value (c.input);

    if (c.drop != nullptr)
        input.getDynamicObject()->removeProperty (c.drop);

    EXPECT_EQ (groupSettings (input).isObject(), c.accepted) << text (input);
}

const std::string pricingKeys = std::string (R"("take_price_version": 2, "take_pricing": )");

INSTANTIATE_TEST_SUITE_P (
    ModeCountsAndRequiredKeys,
    GroupAcceptance,
    ::testing::Values (
        AcceptanceCase { "doubles8", groupText ("doubles", 8, 1), true },
        AcceptanceCase { "doubles9", groupText ("doubles", 9, 1), false },
        AcceptanceCase { "doubles0", groupText ("doubles", 0, 1), false },
        AcceptanceCase { "doublesTwoTakes", groupText ("doubles", 2, 2), false },
        AcceptanceCase { "choir1", groupText ("choir", 1, 1), false },
        AcceptanceCase { "choir7TwoTakes", groupText ("choir", 7, 2), true },
        AcceptanceCase { "choir8", groupText ("choir", 8, 1), false },
        AcceptanceCase { "harmony14", groupText ("harmony", 14, 1), true },
        AcceptanceCase { "harmony15", groupText ("harmony", 15, 1), false },
        AcceptanceCase { "harmonyTwoTakes", groupText ("harmony", 2, 2), false },
        AcceptanceCase { "modeCapitalised", groupText ("Doubles", 2, 1), false },
        AcceptanceCase { "countAsDouble", groupText ("doubles", 2, 1, R"("count": 2.0)"), false },
        AcceptanceCase { "notAnObject", "[1, 2]", false },
        AcceptanceCase { "seedLargest", groupText ("doubles", 2, 1, R"("seed": 4294967281)"), true },
        AcceptanceCase { "seedOneMore", groupText ("doubles", 2, 1, R"("seed": 4294967282)"), false },
        AcceptanceCase { "seedNegative", groupText ("doubles", 2, 1, R"("seed": -1)"), false },
        AcceptanceCase { "seedAsDouble", groupText ("doubles", 2, 1, R"("seed": 7.0)"), false },
        AcceptanceCase { "noTiming", groupText ("doubles", 2, 1), false, "timing_ms" },
        AcceptanceCase { "noPitch", groupText ("doubles", 2, 1), false, "pitch_cents" },
        AcceptanceCase { "noBreath", groupText ("doubles", 2, 1), false, "breath_reduction_db" },
        AcceptanceCase { "noDeess", groupText ("doubles", 2, 1), false, "deess_db" },
        AcceptanceCase { "pitch20", groupText ("doubles", 2, 1, R"("pitch_cents": 20)"), true },
        AcceptanceCase { "pitch20.5", groupText ("doubles", 2, 1, R"("pitch_cents": 20.5)"), false },
        AcceptanceCase { "timingAsText", groupText ("doubles", 2, 1, R"("timing_ms": "20")"), false },
        AcceptanceCase { "deess12", groupText ("doubles", 2, 1, R"("deess_db": 12)"), true },
        AcceptanceCase { "deess13", groupText ("doubles", 2, 1, R"("deess_db": 13)"), false },
        AcceptanceCase { "breath48", groupText ("doubles", 2, 1, R"("breath_reduction_db": 48)"), true },
        AcceptanceCase { "timing100.1", groupText ("doubles", 2, 1, R"("timing_ms": 100.1)"), false }));

INSTANTIATE_TEST_SUITE_P (
    OptionalKeys,
    GroupAcceptance,
    ::testing::Values (
        AcceptanceCase { "octaveNull", groupText ("choir", 2, 1, R"("octave_balance": null)"), false },
        AcceptanceCase { "octaveTooHigh", groupText ("choir", 2, 1, R"("octave_balance": 1.5)"), false },
        AcceptanceCase { "rateRevisionNull", groupText ("doubles", 2, 1, R"("rate_revision": null)"), true },
        AcceptanceCase { "rateRevisionZero", groupText ("doubles", 2, 1, R"("rate_revision": 0)"), false },
        AcceptanceCase { "rateRevisionLargest", groupText ("doubles", 2, 1, R"("rate_revision": 2147483647)"), true },
        AcceptanceCase { "rateRevisionTooLarge", groupText ("doubles", 2, 1, R"("rate_revision": 2147483648)"), false },
        AcceptanceCase { "performanceNull", groupText ("doubles", 2, 1, R"("performance_version": null)"), true },
        AcceptanceCase { "performance3", groupText ("doubles", 2, 1, R"("performance_version": 3)"), false },
        AcceptanceCase { "detectorRespiro", groupText ("doubles", 2, 1, R"("breath_detector": "respiro")"), true },
        AcceptanceCase { "detectorCapitalised", groupText ("doubles", 2, 1, R"("breath_detector": "Heuristic")"), false },
        AcceptanceCase { "detectorNull", groupText ("doubles", 2, 1, R"("breath_detector": null)"), false },
        AcceptanceCase { "doublesPanLayout", groupText ("doubles", 2, 1, R"("pan_layout_version": 2)"), false },
        AcceptanceCase { "doublesSingerTakes", groupText ("doubles", 2, 1, R"("singer_takes": [1, 1])"), false },
        AcceptanceCase { "doublesPlacement", groupText ("doubles", 2, 1, R"("stereo_placement": {"version": 1})"), false },
        AcceptanceCase { "doublesDoublingPrice", groupText ("doubles", 2, 1, R"("doubling_price_version": 2)"), false },
        AcceptanceCase { "doublesWidth", groupText ("doubles", 2, 1, R"("stereo_width": 1)"), true },
        AcceptanceCase { "choirWidth", groupText ("choir", 2, 1, R"("stereo_width": 0.5)"), false },
        AcceptanceCase { "choirPanLayout4", groupText ("choir", 2, 1, R"("pan_layout_version": 4)"), false },
        AcceptanceCase { "choirArcLayout2", groupText ("choir", 2, 1, R"("pan_layout_version": 2, "stereo_arc": 0.5)"), false },
        AcceptanceCase { "choirArcLayout3", groupText ("choir", 2, 1, R"("pan_layout_version": 3, "stereo_arc": 0.5)"), true },
        AcceptanceCase { "choirArcNoLayout", groupText ("choir", 2, 1, R"("stereo_arc": 0.5)"), false },
        AcceptanceCase { "harmonyArc", groupText ("harmony", 2, 1, R"("stereo_arc": 0.5)"), true },
        AcceptanceCase { "doublesArcTooWide", groupText ("doubles", 2, 1, R"("stereo_arc": 1.1)"), false },
        AcceptanceCase { "singerTakesMatchCount", groupText ("choir", 3, 2, R"("singer_takes": [2, 1, 2])"), true },
        AcceptanceCase { "singerTakesShort", groupText ("choir", 3, 2, R"("singer_takes": [2, 1])"), false },
        AcceptanceCase { "singerTakesThree", groupText ("choir", 2, 2, R"("singer_takes": [3, 1])"), false }));

INSTANTIATE_TEST_SUITE_P (
    StereoPlacement,
    GroupAcceptance,
    ::testing::Values (
        AcceptanceCase { "harmonyPairCount1", groupText ("harmony", 1, 1, R"("stereo_placement": {"version": 1, "order": [1, 0]})"), false },
        AcceptanceCase { "harmonyPairCount2", groupText ("harmony", 2, 1, R"("stereo_placement": {"version": 1, "order": [1, 0]})"), true },
        AcceptanceCase { "harmonyPairCount3", groupText ("harmony", 3, 1, R"("stereo_placement": {"version": 1, "order": [1, 0]})"), true },
        AcceptanceCase { "harmonyPairCount4", groupText ("harmony", 4, 1, R"("stereo_placement": {"version": 1, "order": [1, 0]})"), true },
        AcceptanceCase { "harmonyPairCount5", groupText ("harmony", 5, 1, R"("stereo_placement": {"version": 1, "order": [1, 0]})"), false },
        AcceptanceCase { "repeatedIndex", groupText ("harmony", 2, 1, R"("stereo_placement": {"version": 1, "order": [0, 0]})"), false },
        AcceptanceCase { "indexOutOfRange", groupText ("harmony", 2, 1, R"("stereo_placement": {"version": 1, "order": [0, 2]})"), false },
        AcceptanceCase { "eightElements", groupText ("harmony", 8, 1, R"("stereo_placement": {"version": 1, "order": [0, 1, 2, 3, 4, 5, 6, 7]})"), false },
        AcceptanceCase { "emptyOrder", groupText ("harmony", 2, 1, R"("stereo_placement": {"version": 1, "order": []})"), false },
        AcceptanceCase { "choirOrderMatchesCount", groupText ("choir", 3, 1, R"("stereo_placement": {"version": 1, "order": [2, 0, 1]})"), true },
        AcceptanceCase { "choirOrderShort", groupText ("choir", 3, 1, R"("stereo_placement": {"version": 1, "order": [1, 0]})"), false },
        AcceptanceCase { "versionOnly", groupText ("choir", 3, 1, R"("stereo_placement": {"version": 1})"), true },
        AcceptanceCase { "version2", groupText ("choir", 3, 1, R"("stereo_placement": {"version": 2})"), false },
        AcceptanceCase { "noVersion", groupText ("harmony", 2, 1, R"("stereo_placement": {"order": [1, 0]})"), false },
        AcceptanceCase { "extraKey", groupText ("choir", 3, 1, R"("stereo_placement": {"version": 1, "mirror": true})"), false },
        AcceptanceCase { "orderAsDoubles", groupText ("harmony", 2, 1, R"("stereo_placement": {"version": 1, "order": [1.0, 0]})"), false }));

INSTANTIATE_TEST_SUITE_P (
    TakePricingVersions,
    GroupAcceptance,
    ::testing::Values (
        AcceptanceCase { "doublesPriced", groupText ("doubles", 3, 1, pricingKeys + doublesPricing), true },
        AcceptanceCase { "choirPriced", groupText ("choir", 3, 1, pricingKeys + choirPricing), true },
        AcceptanceCase { "choirWithDoublesPricing", groupText ("choir", 3, 1, pricingKeys + doublesPricing), false },
        AcceptanceCase { "harmonyPriced", groupText ("harmony", 3, 1, pricingKeys + doublesPricing), false },
        AcceptanceCase { "pricingWithVersion1", groupText ("doubles", 3, 1, std::string (R"("take_price_version": 1, "take_pricing": )") + doublesPricing), false },
        AcceptanceCase { "pricingWithoutVersion", groupText ("doubles", 3, 1, std::string (R"("take_pricing": )") + doublesPricing), false },
        AcceptanceCase { "version2WithoutPricing", groupText ("doubles", 3, 1, R"("take_price_version": 2)"), false },
        AcceptanceCase { "version1Alone", groupText ("harmony", 3, 1, R"("take_price_version": 1)"), true },
        AcceptanceCase { "version3", groupText ("doubles", 3, 1, R"("take_price_version": 3)"), false }));

TEST (GroupSettings, WritesKeysInFixedOrderAndDropsOthers)
{
    const auto input = value (R"({"deess_db": 0, "breath_reduction_db": 6, "pitch_cents": 5, "timing_ms": 20,
        "performance_version": 2, "rate_revision": 3, "stereo_arc": 0.25, "singer_takes": [2, 1, 2],
        "pan_layout_version": 3, "octave_balance": -1, "stereo_placement": {"order": [2, 0, 1], "version": 1},
        "seed": 4294967281, "takes_per_singer": 2, "count": 3, "mode": "choir", "doubling_price_version": 2,
        "unknown": "dropped"})");

    EXPECT_EQ (text (groupSettings (input)),
               expectedText (R"({"mode": "choir", "count": 3, "takes_per_singer": 2, "seed": 4294967281,
                   "stereo_placement": {"version": 1, "order": [2, 0, 1]}, "octave_balance": -1,
                   "pan_layout_version": 3, "doubling_price_version": 2, "singer_takes": [2, 1, 2],
                   "stereo_arc": 0.25, "timing_ms": 20, "pitch_cents": 5, "breath_reduction_db": 6, "deess_db": 0,
                   "breath_detector": "heuristic", "rate_revision": 3, "performance_version": 2})"));
}

TEST (GroupSettings, LeavesOutZeroOctaveBalanceAndNullRevisions)
{
    const auto output = groupSettings (group ("harmony", 2, 1, R"("octave_balance": 0, "rate_revision": null, "performance_version": null)"));

    ASSERT_TRUE (output.isObject());
    EXPECT_FALSE (output.getDynamicObject()->hasProperty ("octave_balance"));
    EXPECT_FALSE (output.getDynamicObject()->hasProperty ("rate_revision"));
    EXPECT_FALSE (output.getDynamicObject()->hasProperty ("performance_version"));
    EXPECT_EQ (output["breath_detector"].toString(), "heuristic");
    EXPECT_EQ (text (groupSettings (group ("harmony", 2, 1, R"("octave_balance": 1)"))["octave_balance"]), "1");
}

TEST (GroupSettings, IsIdempotentAndCopiesNestedValues)
{
    auto input = group ("choir", 3, 2, pricingKeys + choirPricing + R"(, "singer_takes": [2, 1, 2], "stereo_placement": {"version": 1, "order": [2, 0, 1]})");
    const auto once = groupSettings (input);

    EXPECT_EQ (text (groupSettings (once)), text (once));

    // The output must not share arrays or objects with the input.
    input["singer_takes"].getArray()->set (0, 1);
    input["take_pricing"].getDynamicObject()->setProperty ("first_takes", 3);
    input["stereo_placement"]["order"].getArray()->set (0, 0);
    EXPECT_EQ (text (once["singer_takes"]), "[2, 1, 2]");
    EXPECT_EQ (static_cast<int> (once["take_pricing"]["first_takes"]), 2);
    EXPECT_EQ (text (once["stereo_placement"]["order"]), "[2, 0, 1]");
}

struct PricingCase
{
    const char* name;
    const char* pricing;
    const char* kind;
    bool valid;
};

void PrintTo (const PricingCase& c, std::ostream* os) { *os << c.name; }

class TakePricing : public ::testing::TestWithParam<PricingCase>
{
};

TEST_P (TakePricing, ChecksKindKeysAndBounds)
{
    const auto& c = GetParam();
    EXPECT_EQ (validTakePricing (value (c.pricing), c.kind), c.valid);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    TakePricing,
    ::testing::Values (
        PricingCase { "doubles", R"({"kind": "doubles", "base_credits_per_second": 10000, "take_percent": 100})", "doubles", true },
        PricingCase { "doublesZeroes", R"({"kind": "doubles", "base_credits_per_second": 0, "take_percent": 0})", "doubles", true },
        PricingCase { "doublesAskedAsChoir", R"({"kind": "doubles", "base_credits_per_second": 10, "take_percent": 40})", "choir", false },
        PricingCase { "doublesFourthKey", R"({"kind": "doubles", "base_credits_per_second": 10, "take_percent": 40, "note": 1})", "doubles", false },
        PricingCase { "doublesMissingPercent", R"({"kind": "doubles", "base_credits_per_second": 10, "first_takes": 1})", "doubles", false },
        PricingCase { "doublesBaseTooHigh", R"({"kind": "doubles", "base_credits_per_second": 10001, "take_percent": 40})", "doubles", false },
        PricingCase { "doublesPercentAsDouble", R"({"kind": "doubles", "base_credits_per_second": 10, "take_percent": 40.0})", "doubles", false },
        PricingCase { "doublesPercent101", R"({"kind": "doubles", "base_credits_per_second": 10, "take_percent": 101})", "doubles", false },
        PricingCase { "choir", R"({"kind": "choir", "base_credits_per_second": 10, "first_takes": 10, "next_takes": 4, "next_take_percent": 50, "additional_take_percent": 50})", "choir", true },
        PricingCase { "choirTooManyTakes", R"({"kind": "choir", "base_credits_per_second": 10, "first_takes": 10, "next_takes": 5, "next_take_percent": 50, "additional_take_percent": 25})", "choir", false },
        PricingCase { "choirAdditionalAboveNext", R"({"kind": "choir", "base_credits_per_second": 10, "first_takes": 2, "next_takes": 2, "next_take_percent": 50, "additional_take_percent": 51})", "choir", false },
        PricingCase { "choirNoFirstTakes", R"({"kind": "choir", "base_credits_per_second": 10, "first_takes": 0, "next_takes": 2, "next_take_percent": 50, "additional_take_percent": 25})", "choir", false },
        PricingCase { "choirWithTakePercent", R"({"kind": "choir", "base_credits_per_second": 10, "take_percent": 2, "next_takes": 2, "next_take_percent": 50, "additional_take_percent": 25})", "choir", false },
        PricingCase { "otherKind", R"({"kind": "harmony", "base_credits_per_second": 10, "take_percent": 40})", "harmony", false },
        PricingCase { "notAnObject", R"([1, 2, 3])", "doubles", false }));

TEST (GroupAudioIdentity, IgnoresPriceKeysAndWritesDefaults)
{
    const auto plain = groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 2)"));

    EXPECT_EQ (plain, groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 2, "rate_revision": 9)")));
    EXPECT_EQ (plain, groupAudioIdentity (group ("doubles", 3, 1, pricingKeys + doublesPricing + R"(, "performance_version": 2)")));
    EXPECT_EQ (plain, groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 2, "stereo_width": 1)")));
    EXPECT_EQ (plain, groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 2, "stereo_width": 1.0)")));
    EXPECT_NE (plain, groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 2, "stereo_width": 0.5)")));
    EXPECT_NE (plain, groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 1)")));
    EXPECT_NE (plain, groupAudioIdentity (group ("doubles", 3, 1, R"("performance_version": 2, "seed": 8)")));

    // The width is appended last, as a floating-point number.
    EXPECT_TRUE (plain.endsWith ("\"stereo_width\": 1.0}")) << plain;

    const auto choir = groupAudioIdentity (group ("choir", 3, 1, R"("pan_layout_version": 3)"));
    EXPECT_EQ (choir, groupAudioIdentity (group ("choir", 3, 1, R"("pan_layout_version": 3, "stereo_arc": 0.8, "doubling_price_version": 2)")));
    EXPECT_NE (choir, groupAudioIdentity (group ("choir", 3, 1, R"("pan_layout_version": 3, "stereo_arc": 0.5)")));
    EXPECT_NE (choir, groupAudioIdentity (group ("choir", 3, 1, R"("pan_layout_version": 2)")));
}

TEST (GroupAudioIdentity, AbsentGroupsShareTheAbsentIdentity)
{
    EXPECT_EQ (groupAudioIdentity ({}), "null");
    EXPECT_EQ (groupAudioIdentity (group ("doubles", 9, 1)), "null");
}

struct MultiplierCase
{
    const char* name;
    std::string group;
    double multiplier;
};

void PrintTo (const MultiplierCase& c, std::ostream* os) { *os << c.name; }

class GroupPriceMultiplier : public ::testing::TestWithParam<MultiplierCase>
{
};

TEST_P (GroupPriceMultiplier, MultipliesByTakesUnderItsPriceVersion)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ (groupPriceMultiplier (value (c.group)), c.multiplier);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    GroupPriceMultiplier,
    ::testing::Values (
        MultiplierCase { "absent", "null", 1.0 },
        MultiplierCase { "invalid", groupText ("doubles", 9, 1, R"("take_price_version": 1)"), 1.0 },
        MultiplierCase { "doublesUnversioned", groupText ("doubles", 4, 1), 1.0 },
        MultiplierCase { "doublesVersion1", groupText ("doubles", 4, 1, R"("take_price_version": 1)"), 4.0 },
        MultiplierCase { "choirVersion1", groupText ("choir", 3, 2, R"("take_price_version": 1, "singer_takes": [2, 1, 2])"), 5.0 },
        MultiplierCase { "choirDoublingPrice", groupText ("choir", 4, 2, R"("doubling_price_version": 2)"), 2.0 },
        MultiplierCase { "choirDoublingPriceSingerTakes", groupText ("choir", 4, 2, R"("doubling_price_version": 2, "singer_takes": [2, 1, 1, 1])"), 1.25 },
        MultiplierCase { "choirUnversioned", groupText ("choir", 4, 2), 1.0 },
        MultiplierCase { "choirTakePricing", groupText ("choir", 3, 2, pricingKeys + choirPricing + R"(, "singer_takes": [2, 1, 2])"), 3.25 },
        MultiplierCase { "choirTakePricingFewTakes", groupText ("choir", 2, 1, pricingKeys + choirPricing), 2.0 },
        MultiplierCase { "doublesTakePricing", groupText ("doubles", 3, 1, pricingKeys + doublesPricing), 1.2 }));
} // namespace
} // namespace teqo
