#include "account/ProcessingAccessPolicy.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::expectedText;
using test::value;
using test::text;

// A schema 1 policy whose "clone" entry is the valid entry with `change` applied.
juce::var cloneEntryPolicy (const std::string& change)
{
    return value (R"({"schema_version": 1, "modes": {"clone": {"enabled": true, "max_processing_seconds": 120,
        "additional_credits_per_second": 5, "rate_revision": 3)"
                 + (change.empty() ? "" : ", " + change) + "}}}");
}

struct QualityPolicyEntryCase
{
    const char* name;
    std::string change;
    bool kept;
};

void PrintTo (const QualityPolicyEntryCase& c, std::ostream* os) { *os << c.name; }

class QualityPolicyEntry : public ::testing::TestWithParam<QualityPolicyEntryCase>
{
};

TEST_P (QualityPolicyEntry, KeepsOnlyValidEnabledEntries)
{
    const auto& c = GetParam();
    const auto modes = processingQualityPolicy (cloneEntryPolicy (c.change))["modes"];

    ASSERT_TRUE (modes.getDynamicObject() != nullptr);
    EXPECT_EQ (modes.getDynamicObject()->hasProperty ("clone"), c.kept);
}

INSTANTIATE_TEST_SUITE_P (
    Bounds,
    QualityPolicyEntry,
    ::testing::Values (
        QualityPolicyEntryCase { "valid", "", true },
        QualityPolicyEntryCase { "extraRateMax", R"("additional_credits_per_second": 10000)", true },
        QualityPolicyEntryCase { "extraRateZero", R"("additional_credits_per_second": 0)", true },
        QualityPolicyEntryCase { "extraRateTooHigh", R"("additional_credits_per_second": 10001)", false },
        QualityPolicyEntryCase { "extraRateNegative", R"("additional_credits_per_second": -1)", false },
        QualityPolicyEntryCase { "extraRateFraction", R"("additional_credits_per_second": 2.5)", false },
        QualityPolicyEntryCase { "extraRateText", R"("additional_credits_per_second": "5")", false },
        QualityPolicyEntryCase { "secondsZero", R"("max_processing_seconds": 0)", false },
        QualityPolicyEntryCase { "secondsLargest", R"("max_processing_seconds": 2147483647)", true },
        QualityPolicyEntryCase { "secondsTooLarge", R"("max_processing_seconds": 2147483648)", false },
        QualityPolicyEntryCase { "revisionZero", R"("rate_revision": 0)", false },
        QualityPolicyEntryCase { "revisionLargest", R"("rate_revision": 2147483647)", true },
        QualityPolicyEntryCase { "revisionMissing", R"("rate_revision": null)", false },
        QualityPolicyEntryCase { "disabled", R"("enabled": false)", false },
        QualityPolicyEntryCase { "enabledText", R"("enabled": "true")", false },
        QualityPolicyEntryCase { "enabledNumber", R"("enabled": 1)", false },
        QualityPolicyEntryCase { "enabledMissing", R"("enabled": null)", false }));

TEST (ProcessingQualityPolicy, ReadsOnlyTheThreeCloneProcessesInFixedOrder)
{
    const auto entry = std::string (R"({"enabled": true, "max_processing_seconds": 60, "additional_credits_per_second": 2, "rate_revision": 1, "note": "x"})");
    const auto policy = value (R"({"schema_version": 1, "modes": {"hq": )" + entry + R"(, "doubles": )" + entry
                              + R"(, "clone_harmony": )" + entry + R"(, "clone": )" + entry + "}}");

    const auto clean = std::string (R"({"enabled": true, "max_processing_seconds": 60, "additional_credits_per_second": 2, "rate_revision": 1})");
    EXPECT_EQ (text (processingQualityPolicy (policy)),
               expectedText (R"({"schema_version": 1, "modes": {"clone": )" + clean + R"(, "clone_harmony": )" + clean + "}}"));
}

TEST (ProcessingQualityPolicy, OtherSchemasOfferNothing)
{
    const auto empty = expectedText (R"({"schema_version": 1, "modes": {}})");

    for (const auto* schema : { "2", "\"1\"", "1.0", "null", "true" })
    {
        auto policy = cloneEntryPolicy ("");
        policy.getDynamicObject()->setProperty ("schema_version", value (schema));
        EXPECT_EQ (text (processingQualityPolicy (policy)), empty) << schema;
    }

    EXPECT_EQ (text (processingQualityPolicy ({})), empty);
    EXPECT_EQ (text (processingQualityPolicy (value ("[1]"))), empty);
    EXPECT_EQ (text (processingQualityPolicy (value (R"({"schema_version": 1, "modes": [1]})"))), empty);
}

TEST (ProcessingQualityPolicy, IsIdempotent)
{
    for (const auto& policy : { cloneEntryPolicy (""), cloneEntryPolicy (R"("enabled": false)"), value ("{}") })
    {
        const auto once = processingQualityPolicy (policy);
        EXPECT_EQ (text (processingQualityPolicy (once)), text (once));
    }
}

struct AccessPolicyReplyCase
{
    const char* name;
    const char* reply;
    const char* stored;
};

void PrintTo (const AccessPolicyReplyCase& c, std::ostream* os) { *os << c.name; }

class ProcessingAccessReply : public ::testing::TestWithParam<AccessPolicyReplyCase>
{
};

TEST_P (ProcessingAccessReply, BuildsTheStoredObject)
{
    const auto& c = GetParam();
    EXPECT_EQ (text (processingAccessFromReply (value (c.reply))), expectedText (c.stored));
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ProcessingAccessReply,
    ::testing::Values (
        AccessPolicyReplyCase { "noReply", "null", R"({"schema_version": 1, "choir": false})" },
        AccessPolicyReplyCase { "otherSchema", R"({"schema_version": 2, "choir": true, "source_cleanup": {"schema_version": 1}})",
                    R"({"schema_version": 1, "choir": false})" },
        AccessPolicyReplyCase { "choirText", R"({"schema_version": 1, "choir": "true"})",
                    R"({"schema_version": 1, "choir": false, "processing_quality": {"schema_version": 1, "modes": {}}})" },
        AccessPolicyReplyCase { "sourceCleanupSchema2", R"({"schema_version": 1, "choir": true, "source_cleanup": {"schema_version": 2}})",
                    R"({"schema_version": 1, "choir": true, "processing_quality": {"schema_version": 1, "modes": {}}})" },
        AccessPolicyReplyCase { "complete",
                    R"({"schema_version": 1, "choir": true, "extra": 1,
                        "source_cleanup": {"schema_version": 1, "modes": {"clone": {"denoise": true}}, "enhance": {"enabled": true}},
                        "processing_quality": {"schema_version": 1, "modes": {"clone": {"enabled": true, "max_processing_seconds": 120, "additional_credits_per_second": 5, "rate_revision": 3}}}})",
                    R"({"schema_version": 1, "choir": true,
                        "source_cleanup": {"schema_version": 1, "modes": {"clone": {"denoise": true}}, "enhance": {"enabled": true}},
                        "processing_quality": {"schema_version": 1, "modes": {"clone": {"enabled": true, "max_processing_seconds": 120, "additional_credits_per_second": 5, "rate_revision": 3}}}})" }));
} // namespace
} // namespace teqo
