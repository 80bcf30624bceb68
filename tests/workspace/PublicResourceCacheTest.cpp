#include "workspace/PublicResourceCache.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
using CacheOutcome = PublicResourceCache::Outcome;

struct ResourceCase
{
    const char* name;
    const char* key;
    std::string value;
    bool kept;
};

void PrintTo (const ResourceCase& c, std::ostream* out)
{
    *out << c.name;
}

class PublicResourceShapes : public ::testing::TestWithParam<ResourceCase> {};

TEST_P (PublicResourceShapes, KeepOnlyTheFiveKeysInTheirShapes)
{
    const auto& c = GetParam();
    PublicResourceCache cache;

    const auto outcome = cache.store (c.key, value (c.value), 1700000000123);

    EXPECT_EQ (outcome, c.kept ? CacheOutcome::changed : CacheOutcome::refused);
    EXPECT_EQ (cache.snapshot().hasProperty (c.key), c.kept);
}

INSTANTIATE_TEST_SUITE_P (
    Resources, PublicResourceShapes,
    ::testing::Values (ResourceCase { "libraryWithDocument", "library", R"({"document": {"rows": []}})", true },
                       ResourceCase { "libraryWithoutDocument", "library", R"({"rows": []})", false },
                       ResourceCase { "libraryDocumentAsArray", "library", R"({"document": [1]})", false },
                       ResourceCase { "choirModelsWithList", "choir-models", R"({"models": []})", true },
                       ResourceCase { "choirModelsListAsObject", "choir-models", R"({"models": {}})", false },
                       ResourceCase { "discover", "discover", R"({"rows": [1]})", true },
                       ResourceCase { "diroviZoda", "dirovi-zoda", R"({})", true },
                       ResourceCase { "capabilities", "capabilities", R"({"a": 1})", true },
                       ResourceCase { "arrayValue", "discover", R"([1, 2])", false },
                       ResourceCase { "textValue", "discover", R"("rows")", false },
                       ResourceCase { "unknownKey", "catalog", R"({"rows": []})", false },
                       ResourceCase { "keyInOtherCase", "Library", R"({"document": {}})", false }),
    [] (const auto& row) { return std::string (row.param.name); });

// A resource whose one-line JSON text has exactly this many bytes.
juce::var resourceOfBytes (std::size_t bytes)
{
    const auto frame = juce::JSON::toString (json (R"({"text": ""})"), true).getNumBytesAsUTF8();
    return json ((R"({"text":")" + std::string (bytes - frame, 'x') + "\"}").c_str());
}

TEST (PublicResourceCache, TakesTwoMebibytesAndRefusesOneByteMoreLeavingTheEntryAlone)
{
    PublicResourceCache cache;
    ASSERT_EQ (cache.store ("discover", resourceOfBytes (PublicResourceCache::maxResourceBytes), 1), CacheOutcome::changed);

    EXPECT_EQ (cache.store ("discover", resourceOfBytes (PublicResourceCache::maxResourceBytes + 1), 2), CacheOutcome::refused);

    const auto kept = cache.snapshot()["discover"];
    EXPECT_EQ (juce::JSON::toString (kept["value"], true).getNumBytesAsUTF8(), PublicResourceCache::maxResourceBytes);
    EXPECT_EQ ((juce::int64) kept["receivedAt"], 1);
}

TEST (PublicResourceCache, TellsAChangedValueFromTheSameOneAgain)
{
    PublicResourceCache cache;
    const auto library = value (R"({"document": {"rows": [1]}})");

    EXPECT_EQ (cache.store ("library", library, 1), CacheOutcome::changed);
    EXPECT_EQ (cache.store ("library", value (R"({"document": {"rows": [1]}})"), 2), CacheOutcome::unchanged);
    EXPECT_EQ (cache.store ("library", value (R"({"document": {"rows": [2]}})"), 3), CacheOutcome::changed);
    // Each key is compared with its own entry only.
    EXPECT_EQ (cache.store ("discover", value (R"({"document": {"rows": [2]}})"), 4), CacheOutcome::changed);

    // The time of the latest store is kept, as a 64-bit integer.
    const auto entry = cache.snapshot()["library"];
    EXPECT_EQ (text (entry), R"({"value": {"document": {"rows": [2]}}, "receivedAt": 3})");
    EXPECT_TRUE (entry["receivedAt"].isInt64());
}

TEST (PublicResourceCache, SharesNoNodeWithThePageOrWithTheCopiesItHandsOut)
{
    PublicResourceCache cache;
    auto sent = value (R"({"document": {"rows": [1]}})");
    cache.store ("library", sent, 1);

    sent["document"].getDynamicObject()->setProperty ("rows", "changed by the page");
    auto copy = cache.snapshot();
    copy["library"]["value"]["document"].getDynamicObject()->setProperty ("rows", "changed by the reader");

    EXPECT_EQ (text (cache.snapshot()["library"]["value"]), R"({"document": {"rows": [1]}})");
}
} // namespace
} // namespace teqo::test
