#include "workspace/QualityAccess.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::value;

// Access offering "hq" for plain clones (120 s, 5 extra credits, revision 3) and clone doubles.
constexpr auto qualityAccessReply = R"({"schema_version": 1, "choir": true, "processing_quality": {"schema_version": 1, "modes": {
    "clone": {"enabled": true, "max_processing_seconds": 120, "additional_credits_per_second": 5, "rate_revision": 3},
    "clone_doubles": {"enabled": true, "max_processing_seconds": 60, "additional_credits_per_second": 9, "rate_revision": 1},
    "voice_conversion": {"enabled": true, "max_processing_seconds": 60, "additional_credits_per_second": 9, "rate_revision": 1},
    "doubles": {"enabled": true, "max_processing_seconds": 60, "additional_credits_per_second": 9, "rate_revision": 1}}}})";

std::string hqClone (const std::string& quote = R"({"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 3})",
                     const std::string& extra = {})
{
    return R"({"clone": {"id": "x"}, "quality": "hq", "qualityQuote": )" + quote + (extra.empty() ? "" : ", " + extra) + "}";
}

struct QualityCase
{
    const char* name;
    std::string access;
    std::string selection;
    bool allowed;
    int limitForClip90;
};

void PrintTo (const QualityCase& c, std::ostream* os) { *os << c.name; }

class QualityAccess : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P (QualityAccess, AllowsOnlyQuotesTheOfferStillHonours)
{
    const auto& c = GetParam();
    EXPECT_EQ (processingQualityAllowed (value (c.access), value (c.selection)), c.allowed);
    EXPECT_EQ (processingQualityLimit (value (c.access), value (c.selection), 90), c.limitForClip90);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    QualityAccess,
    ::testing::Values (
        QualityCase { "standardWithoutKey", "null", R"({"clone": {}})", true, 90 },
        QualityCase { "standardNamed", qualityAccessReply, R"({"quality": "standard"})", true, 90 },
        QualityCase { "hqMatching", qualityAccessReply, hqClone(), true, 90 },
        QualityCase { "hqExtraRateRaised", qualityAccessReply, hqClone (R"({"mode": "clone", "additional_credits_per_second": 4, "rate_revision": 3})"), false, 90 },
        QualityCase { "hqRevisionBumped", qualityAccessReply, hqClone (R"({"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 2})"), false, 90 },
        QualityCase { "hqQuoteForOtherProcess", qualityAccessReply, hqClone (R"({"mode": "clone_doubles", "additional_credits_per_second": 5, "rate_revision": 3})"), false, 90 },
        QualityCase { "hqQuoteMissing", qualityAccessReply, R"({"clone": {}, "quality": "hq"})", false, 90 },
        QualityCase { "hqQuoteInvalid", qualityAccessReply, hqClone (R"({"mode": "clone", "additional_credits_per_second": 5.0, "rate_revision": 3})"), false, 90 },
        QualityCase { "hqCloneDoubles", qualityAccessReply,
                      hqClone (R"({"mode": "clone_doubles", "additional_credits_per_second": 9, "rate_revision": 1})", R"("group": {"mode": "doubles"})"), true, 60 },
        QualityCase { "hqCloneHarmonyNotOffered", qualityAccessReply,
                      hqClone (R"({"mode": "clone_harmony", "additional_credits_per_second": 5, "rate_revision": 3})", R"("group": {"mode": "harmony"})"), false, 0 },
        QualityCase { "hqVoiceConversion", qualityAccessReply, R"({"quality": "hq", "qualityQuote": {"mode": "voice_conversion", "additional_credits_per_second": 9, "rate_revision": 1}})", false, 0 },
        QualityCase { "hqHarmonyVoice", qualityAccessReply, R"J({"voice": "Ava - (Cmaj +3)", "quality": "hq"})J", false, 0 },
        QualityCase { "hqDoubles", qualityAccessReply, R"({"group": {"mode": "doubles"}, "quality": "hq", "qualityQuote": {"mode": "doubles", "additional_credits_per_second": 9, "rate_revision": 1}})", false, 0 },
        QualityCase { "hqChoir", qualityAccessReply, R"({"choir": {}, "quality": "hq"})", false, 0 },
        QualityCase { "hqHarmonyStack", qualityAccessReply, R"({"harmonyStack": {}, "quality": "hq"})", false, 0 },
        QualityCase { "hqEnhance", qualityAccessReply, R"({"clone": {}, "processingMode": "enhance", "quality": "hq"})", false, 0 },
        QualityCase { "hqCleanOnly", qualityAccessReply, R"({"clone": {}, "processingMode": "clean_only", "quality": "hq"})", false, 0 },
        QualityCase { "accessSchema2", R"({"schema_version": 2, "processing_quality": {"schema_version": 1, "modes": {"clone": {"enabled": true, "max_processing_seconds": 120, "additional_credits_per_second": 5, "rate_revision": 3}}}})",
                      hqClone(), false, 0 },
        QualityCase { "accessSchemaText", R"({"schema_version": "1", "processing_quality": {"schema_version": 1, "modes": {"clone": {"enabled": true, "max_processing_seconds": 120, "additional_credits_per_second": 5, "rate_revision": 3}}}})",
                      hqClone(), false, 0 },
        QualityCase { "noAccess", "null", hqClone(), false, 0 },
        QualityCase { "otherQualityName", qualityAccessReply, R"({"clone": {}, "quality": "ultra"})", false, 0 },
        QualityCase { "emptyQualityName", qualityAccessReply, R"({"clone": {}, "quality": ""})", false, 0 }));

TEST (QualityAccess, HqLimitIsTheSmallerOfClipAndOffer)
{
    const auto accessValue = value (qualityAccessReply);
    const auto selection = value (hqClone());

    EXPECT_EQ (processingQualityLimit (accessValue, selection, 90), 90);
    EXPECT_EQ (processingQualityLimit (accessValue, selection, 300), 120);
    EXPECT_EQ (processingQualityLimit (accessValue, selection, -1), 120);
    EXPECT_EQ (processingQualityLimit (accessValue, selection, 0), 0);
}

TEST (QualityAccess, StandardLimitIsTheClipLimit)
{
    for (const auto clipLimit : { -1, 0, 1, 90, 2147483647 })
        EXPECT_EQ (processingQualityLimit ({}, value ("{}"), clipLimit), clipLimit);
}

TEST (QualityAccess, OfferIsTheNormalisedModeEntry)
{
    const auto offer = processingQualityOffer (value (qualityAccessReply), value (hqClone()));

    EXPECT_EQ (test::text (offer), test::expectedText (R"({"enabled": true, "max_processing_seconds": 120, "additional_credits_per_second": 5, "rate_revision": 3})"));
    EXPECT_TRUE (processingQualityOffer (value (qualityAccessReply), value (R"({"choir": {}})")).isVoid());
}

TEST (DurationLabel, WordsEveryLimit)
{
    EXPECT_EQ (durationLabel (-1), "No duration limit");
    EXPECT_EQ (durationLabel (-90), "No duration limit");
    EXPECT_EQ (durationLabel (0), "New processing disabled");
    EXPECT_EQ (durationLabel (1), "1 seconds max");
    EXPECT_EQ (durationLabel (90), "90 seconds max");
    EXPECT_EQ (durationLabel (2147483647), "2147483647 seconds max");
}
} // namespace
} // namespace teqo
