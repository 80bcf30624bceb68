#include "account/CloneAccessTerms.h"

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

struct QuoteCase
{
    const char* name;
    std::string stacks;
    const char* quotes;
};

void PrintTo (const QuoteCase& c, std::ostream* os) { *os << c.name; }

class CloneStackQuotes : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P (CloneStackQuotes, KeepsValidQuotesOnly)
{
    const auto& c = GetParam();
    const auto once = cloneStackQuotes (value (c.stacks));

    EXPECT_EQ (text (once), expectedText (c.quotes));
    EXPECT_EQ (text (cloneStackQuotes (once)), text (once)) << "not idempotent";
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    CloneStackQuotes,
    ::testing::Values (
        QuoteCase { "disabledQuoteIsKept", R"({"doubles": {"enabled": false, "credits_per_second": 5, "revision": 3}})",
                    R"({"doubles": {"enabled": false, "credits_per_second": 5, "revision": 3}})" },
        QuoteCase { "revisionZero", R"({"harmony": {"enabled": true, "credits_per_second": 5, "revision": 0}})", "{}" },
        QuoteCase { "bothKindsInFixedOrder",
                    R"({"harmony": {"revision": 2, "credits_per_second": 0, "enabled": true, "x": 1},
                        "doubles": {"enabled": true, "credits_per_second": 10000, "revision": 2147483647}})",
                    R"({"doubles": {"enabled": true, "credits_per_second": 10000, "revision": 2147483647},
                        "harmony": {"enabled": true, "credits_per_second": 0, "revision": 2}})" },
        QuoteCase { "creditsTooHigh", R"({"doubles": {"enabled": true, "credits_per_second": 10001, "revision": 1}})", "{}" },
        QuoteCase { "creditsFraction", R"({"doubles": {"enabled": true, "credits_per_second": 2.5, "revision": 1}})", "{}" },
        QuoteCase { "enabledText", R"({"doubles": {"enabled": "true", "credits_per_second": 2, "revision": 1}})", "{}" },
        QuoteCase { "revisionTooLarge", R"({"harmony": {"enabled": true, "credits_per_second": 2, "revision": 2147483648}})", "{}" },
        QuoteCase { "otherKindsDropped", R"({"choir": {"enabled": true, "credits_per_second": 2, "revision": 1}})", "{}" },
        QuoteCase { "notAnObject", "[1, 2]", "{}" },
        QuoteCase { "doublesTakePricing",
                    std::string (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 2, "take_pricing": )") + doublesPricing + "}}",
                    R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 2,
                        "take_pricing": {"kind": "doubles", "base_credits_per_second": 10, "take_percent": 40}}})" },
        QuoteCase { "takePriceVersionAsText",
                    std::string (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": "2", "take_pricing": )") + doublesPricing + "}}",
                    R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 2,
                        "take_pricing": {"kind": "doubles", "base_credits_per_second": 10, "take_percent": 40}}})" },
        QuoteCase { "takePriceVersion1",
                    std::string (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 1, "take_pricing": )") + doublesPricing + "}}",
                    R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})" },
        QuoteCase { "invalidTakePricing",
                    R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 2, "take_pricing": {"kind": "doubles", "base_credits_per_second": 10}}})",
                    R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})" },
        QuoteCase { "harmonyTakePricingDropped",
                    std::string (R"({"harmony": {"enabled": true, "credits_per_second": 5, "revision": 7, "take_price_version": 2, "take_pricing": )") + doublesPricing + "}}",
                    R"({"harmony": {"enabled": true, "credits_per_second": 5, "revision": 7}})" }));

// A reply that entitles, with `change` applied.
juce::var accessReply (const std::string& change = {})
{
    return value (R"({"credits_per_second": 30, "rate_revision": 4, "reference_version": 2, "consent_version": "2026-10-08",
        "entitled": true, "transpose_version": 1, "reference_max_seconds": 20, "stack_version": 1,
        "stacks": {"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})"
                 + (change.empty() ? "" : ", " + change) + "}");
}

struct EntitlementCase
{
    const char* name;
    int status;
    std::string change;
    bool entitled;
};

void PrintTo (const EntitlementCase& c, std::ostream* os) { *os << c.name; }

class CloneEntitlement : public ::testing::TestWithParam<EntitlementCase>
{
};

TEST_P (CloneEntitlement, NeedsAFullCurrentGrant)
{
    const auto& c = GetParam();
    const auto terms = cloneAccessTerms (c.status, accessReply (c.change));

    EXPECT_EQ (terms.entitled, c.entitled);

    if (! c.entitled)
    {
        EXPECT_EQ (terms.creditsPerSecond, 0);
        EXPECT_EQ (terms.rateRevision, 0);
        EXPECT_FALSE (terms.transposeSupported);
        EXPECT_EQ (terms.transposeLimit, 12);
        EXPECT_EQ (terms.referenceMaxSeconds, 10);
        EXPECT_TRUE (terms.stacks.isVoid());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    CloneEntitlement,
    ::testing::Values (
        EntitlementCase { "complete", 200, "", true },
        EntitlementCase { "largestPrice", 200, R"("credits_per_second": 10000, "rate_revision": 1)", true },
        EntitlementCase { "priceTooHigh", 200, R"("credits_per_second": 10001)", false },
        EntitlementCase { "priceFraction", 200, R"("credits_per_second": 2.5)", false },
        EntitlementCase { "revisionZero", 200, R"("rate_revision": 0)", false },
        EntitlementCase { "otherConsent", 200, R"("consent_version": "2026-10-09")", false },
        EntitlementCase { "referenceVersion3", 200, R"("reference_version": 3)", false },
        EntitlementCase { "noReferenceVersion", 200, R"("reference_version": null)", false },
        EntitlementCase { "entitledText", 200, R"("entitled": "true")", false },
        EntitlementCase { "entitledFalse", 200, R"("entitled": false)", false },
        EntitlementCase { "status403", 403, "", false }));

TEST (CloneAccessTerms, NoReplyIsNotEntitled)
{
    EXPECT_FALSE (cloneAccessTerms (200, {}).entitled);
}

TEST (CloneAccessTerms, ReadsPricesTransposeReferenceAndStacks)
{
    const auto terms = cloneAccessTerms (200, accessReply());

    EXPECT_EQ (terms.creditsPerSecond, 30);
    EXPECT_EQ (terms.rateRevision, 4);
    EXPECT_EQ (terms.referenceMaxSeconds, 20);
    EXPECT_EQ (text (terms.stacks), expectedText (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})"));
}

struct TransposeTermsCase
{
    const char* value;
    bool supported;
    int limit;
};

TEST (CloneAccessTerms, TransposeVersionSetsSupportAndLimit)
{
    for (const auto& c : { TransposeTermsCase { "1", true, 12 },
                           TransposeTermsCase { "2", true, 24 },
                           TransposeTermsCase { "7", true, 24 },
                           TransposeTermsCase { "0", false, 12 },
                           TransposeTermsCase { "null", false, 12 },
                           TransposeTermsCase { "1.5", false, 12 },
                           TransposeTermsCase { "\"2\"", false, 12 } })
    {
        const auto terms = cloneAccessTerms (200, accessReply (std::string (R"("transpose_version": )") + c.value));
        EXPECT_EQ (terms.transposeSupported, c.supported) << c.value;
        EXPECT_EQ (terms.transposeLimit, c.limit) << c.value;
    }
}

TEST (CloneAccessTerms, ReferenceLengthIsTwentyOnlyWhenAnnounced)
{
    for (const auto& [value, seconds] : { std::pair { "20", 20 }, { "15", 10 }, { "30", 10 }, { "null", 10 }, { "20.0", 20 } })
        EXPECT_EQ (cloneAccessTerms (200, accessReply (std::string (R"("reference_max_seconds": )") + value)).referenceMaxSeconds, seconds) << value;
}

TEST (CloneAccessTerms, StacksNeedStackVersion1)
{
    EXPECT_TRUE (cloneAccessTerms (200, accessReply (R"("stack_version": 2)")).stacks.isVoid());
    EXPECT_TRUE (cloneAccessTerms (200, accessReply (R"("stack_version": null)")).stacks.isVoid());

    // A version 1 reply with unusable stacks still yields an (empty) quotes object.
    EXPECT_EQ (text (cloneAccessTerms (200, accessReply (R"("stacks": 5)")).stacks), "{}");
}
} // namespace
} // namespace teqo
