#include "workspace/ProcessingQuality.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;

TEST (ProcessingQuality, ReadsTheQualityName)
{
    const struct
    {
        const char* name;
        juce::var selection;
        const char* quality;
    } cases[] = {
        { "no quality key", json (R"({"voice": "Alto"})"), "standard" },
        { "standard", json (R"({"quality": "standard"})"), "standard" },
        { "hq", json (R"({"quality": "hq"})"), "hq" },
        { "empty text is not standard", json (R"({"quality": ""})"), "" },
        { "capitalised", json (R"({"quality": "Standard"})"), "Standard" },
        { "null quality", json (R"({"quality": null})"), "standard" },
        { "number read as text", json (R"({"quality": 2})"), "2" },
        { "not an object", juce::var ("hq"), "standard" },
    };

    for (const auto& row : cases)
        EXPECT_EQ (processingQuality (row.selection), juce::String (row.quality)) << row.name;
}

TEST (ProcessingQuality, NormalisesTheQualityQuote)
{
    const auto base = json (R"({"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 2})");

    test::expectNormalises (processingQualityQuote, {
        { "valid quote, input order shuffled", json (R"({"rate_revision": 2, "x": 1, "additional_credits_per_second": 5, "mode": "clone"})"),
          R"({"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 2})" },
        { "empty mode", with (base, "mode", ""), R"({"mode": "", "additional_credits_per_second": 5, "rate_revision": 2})" },
        { "mode as number", with (base, "mode", 3), "absent" },
        { "mode missing", without (base, "mode"), "absent" },
        { "no extra credits", with (base, "additional_credits_per_second", 0), R"({"mode": "clone", "additional_credits_per_second": 0, "rate_revision": 2})" },
        { "10000 extra credits", with (base, "additional_credits_per_second", 10000), R"({"mode": "clone", "additional_credits_per_second": 10000, "rate_revision": 2})" },
        { "10001 extra credits", with (base, "additional_credits_per_second", 10001), "absent" },
        { "negative extra credits", with (base, "additional_credits_per_second", -1), "absent" },
        { "fractional extra credits", with (base, "additional_credits_per_second", 5.0), "absent" },
        { "extra credits as text", with (base, "additional_credits_per_second", "5"), "absent" },
        { "rate revision 0", with (base, "rate_revision", 0), "absent" },
        { "largest rate revision", with (base, "rate_revision", 2147483647), R"({"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 2147483647})" },
        { "rate revision beyond 32 bits", with (base, "rate_revision", (juce::int64) 2147483648LL), "absent" },
        { "absent input", juce::var(), "absent" },
    });
}

TEST (ProcessingQuality, CopiesTheQualityKeys)
{
    const struct
    {
        const char* name;
        const char* selection;
        const char* target;
    } cases[] = {
        { "standard removes both keys", R"({"quality": "standard", "qualityQuote": {"mode": "clone", "additional_credits_per_second": 1, "rate_revision": 1}})",
          R"({"voice": "Alto"})" },
        { "no quality removes both keys", R"({})", R"({"voice": "Alto"})" },
        { "hq without quote", R"({"quality": "hq"})", R"({"voice": "Alto", "quality": "hq", "qualityQuote": null})" },
        { "hq with quote", R"({"qualityQuote": {"rate_revision": 4, "additional_credits_per_second": 3, "mode": "clone"}, "quality": "hq"})",
          R"({"voice": "Alto", "quality": "hq", "qualityQuote": {"mode": "clone", "additional_credits_per_second": 3, "rate_revision": 4}})" },
        { "empty quality is kept", R"({"quality": ""})", R"({"voice": "Alto", "quality": "", "qualityQuote": null})" },
    };

    for (const auto& row : cases)
    {
        auto target = json (R"({"quality": "hq", "voice": "Alto", "qualityQuote": {"mode": "old"}})");
        copyProcessingQuality (*target.getDynamicObject(), json (row.selection));
        EXPECT_EQ (test::text (target), test::expectedText (row.target)) << row.name;
    }
}

TEST (ProcessingQuality, NormalisesTheRecordedVocalQuote)
{
    const auto base = json (R"({"credits_per_second": 0, "revision": 1})");

    test::expectNormalises (recordedVocalQuote, {
        { "smallest quote", base, R"({"credits_per_second": 0, "revision": 1})" },
        { "extra keys dropped, input order shuffled", json (R"({"revision": 7, "note": "x", "credits_per_second": 10000})"),
          R"({"credits_per_second": 10000, "revision": 7})" },
        { "fractional credits", with (base, "credits_per_second", 12.5), "absent" },
        { "negative credits", with (base, "credits_per_second", -1), "absent" },
        { "10001 credits", with (base, "credits_per_second", 10001), "absent" },
        { "credits as text", with (base, "credits_per_second", "3"), "absent" },
        { "revision 0", with (base, "revision", 0), "absent" },
        { "revision beyond 32 bits", with (base, "revision", (juce::int64) 2147483648LL), "absent" },
        { "revision missing", without (base, "revision"), "absent" },
        { "absent input", juce::var(), "absent" },
    });

    // Values held as 64-bit integers come out as 32-bit integers.
    const auto quote = recordedVocalQuote (with (with (base, "credits_per_second", (juce::int64) 40), "revision", (juce::int64) 2147483647LL));
    EXPECT_TRUE (quote["credits_per_second"].isInt());
    EXPECT_TRUE (quote["revision"].isInt());
    EXPECT_EQ (static_cast<int> (quote["revision"]), 2147483647);
}
} // namespace
} // namespace teqo
