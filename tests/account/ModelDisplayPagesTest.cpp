#include "account/WorkspaceModelDisplay.h"
#include "tests/account/CatalogueTestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::jsonLine;
using test::parsedJson;

// A display reply of `count` public models around the given fields.
juce::var displayReply (const juce::String& fields, int count)
{
    juce::StringArray models;
    for (int i = 0; i < count; ++i)
        models.add (R"({"modelName": "m)" + juce::String (i) + R"(", "modelId": )" + juce::String (i) + "}");
    return parsedJson ("{" + fields + R"(, "models": [)" + models.joinIntoString (",") + "]}");
}

struct ModelPageReplyCase
{
    const char* name;
    juce::String fields;
    int models;
    bool accepted;
};

class DisplayReplies : public ::testing::TestWithParam<ModelPageReplyCase> {};

TEST_P (DisplayReplies, AreAcceptedOnlyWithinTheirBounds)
{
    const auto& c = GetParam();
    const auto page = WorkspaceModelDisplay::publicPage (displayReply (c.fields, c.models), false);
    EXPECT_EQ (page.getDynamicObject() != nullptr, c.accepted) << jsonLine (page);
}

INSTANTIATE_TEST_SUITE_P (
    ModelDisplayPages, DisplayReplies,
    ::testing::Values (ModelPageReplyCase { "valid", R"("version": 2, "total": 30, "page": 1, "pageSize": 24)", 24, true },
                       ModelPageReplyCase { "emptyAndZero", R"("version": 2, "total": 0, "page": 1, "pageSize": 24)", 0, true },
                       ModelPageReplyCase { "moreModelsThanPageSize", R"("version": 2, "total": 30, "page": 1, "pageSize": 24)", 25, false },
                       ModelPageReplyCase { "versionOne", R"("version": 1, "total": 30, "page": 1, "pageSize": 24)", 1, false },
                       ModelPageReplyCase { "noVersion", R"("total": 30, "page": 1, "pageSize": 24)", 1, false },
                       ModelPageReplyCase { "versionAsText", R"("version": "2", "total": 30, "page": 1, "pageSize": 24)", 1, false },
                       ModelPageReplyCase { "pageZero", R"("version": 2, "total": 30, "page": 0, "pageSize": 24)", 1, false },
                       ModelPageReplyCase { "pageAsNumberWithFraction", R"("version": 2, "total": 30, "page": 1.0, "pageSize": 24)", 1, false },
                       ModelPageReplyCase { "totalTooLarge", R"("version": 2, "total": 10000001, "page": 1, "pageSize": 24)", 1, false },
                       ModelPageReplyCase { "pageSizeTooLarge", R"("version": 2, "total": 30, "page": 1, "pageSize": 101)", 1, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ModelDisplayPages, ADisplayPageKeepsItsKeysInOrder)
{
    const auto page = WorkspaceModelDisplay::publicPage (
        parsedJson (R"({"modelPage": 2, "tags": ["x"], "favoritesSupported": true, "favoriteIds": [4], "models": [{"modelName": "m", "modelId": 4}],
                        "pageSize": 24, "page": 2, "total": 30, "version": 2})"),
        false);

    EXPECT_EQ (jsonLine (page), R"({"version": 2, "total": 30, "page": 2, "pageSize": 24, "models": [{"modelName": "m", "modelId": 4, "cps": 0.0, )"
                                R"("private": false, "metadata": {"image": "", "demo": "", "description": "", "attributes": [], "premiumOpts": []}}], )"
                                R"("favoritesSupported": true, "favoriteIds": [4], "tags": ["x"], "modelPage": 2})");
}

struct FavoriteCase
{
    const char* name;
    juce::String favoriteIds;
    juce::String expected;  // empty: void
};

class FavoriteIds : public ::testing::TestWithParam<FavoriteCase> {};

TEST_P (FavoriteIds, AreAllValidOrNone)
{
    const auto& c = GetParam();
    const auto reply = parsedJson (R"({"version": 2, "total": 1, "page": 1, "pageSize": 24, "models": [], "favoritesSupported": true,
                                       "favoriteIds": )" + c.favoriteIds + "}");
    const auto ids = WorkspaceModelDisplay::favoriteIds (reply);
    const auto page = WorkspaceModelDisplay::publicPage (reply, false);

    ASSERT_TRUE (page.getDynamicObject() != nullptr) << "the page is served whatever its favourites";
    EXPECT_EQ (ids.isVoid() ? juce::String() : jsonLine (ids), c.expected);
    EXPECT_EQ ((bool) page["favoritesSupported"], c.expected.isNotEmpty());
    EXPECT_EQ (page.hasProperty ("favoriteIds"), c.expected.isNotEmpty());
}

juce::String integers (int count)
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add (juce::String (i));
    return "[" + items.joinIntoString (",") + "]";
}

INSTANTIATE_TEST_SUITE_P (ModelDisplayPages, FavoriteIds,
                          ::testing::Values (FavoriteCase { "repeatsRemoved", "[3, 3, 5]", "[3, 5]" },
                                             FavoriteCase { "largestId", "[2147483647, 0]", "[2147483647, 0]" },
                                             FavoriteCase { "aString", R"([3, "5"])", "" },
                                             FavoriteCase { "aNegative", "[3, -5]", "" },
                                             FavoriteCase { "tooLarge", "[2147483648]", "" },
                                             FavoriteCase { "thousand", integers (1000), jsonLine (parsedJson (integers (1000))) },
                                             FavoriteCase { "thousandAndOne", integers (1001), "" },
                                             FavoriteCase { "notAList", "5", "" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ModelDisplayPages, AReplysTagsKeepOnlyShortStrings)
{
    const auto page = WorkspaceModelDisplay::publicPage (
        parsedJson (R"({"version": 2, "total": 0, "page": 1, "pageSize": 24, "models": [], "tags": [1, ")" + juce::String::repeatedString ("t", 300)
                    + R"(", "x", "", "y"]})"),
        false);

    EXPECT_EQ (jsonLine (page["tags"]), R"(["x", "", "y"])");
}

//==============================================================================
// A model of the full list: name, id, attributes and premium options.
juce::String listed (const juce::String& name, int id, const juce::String& attributes = "[]", const juce::String& options = "[]")
{
    return R"({"modelName": ")" + name + R"(", "modelId": )" + juce::String (id) + R"(, "metadata": {"attributes": )" + attributes
           + R"(, "premiumOpts": )" + options + "}}";
}

juce::var fullList (const juce::StringArray& models)
{
    return parsedJson ("{\"models\": [" + models.joinIntoString (",") + "]}");
}

juce::Array<int> idsOf (const juce::var& page)
{
    juce::Array<int> ids;
    for (const auto& model : *page["models"].getArray())
        ids.add ((int) model["modelId"]);
    return ids;
}

juce::var legacy (const juce::var& list, const juce::String& query)
{
    return WorkspaceModelDisplay::legacyPage (list, parsedJson (query), false);
}

TEST (LegacyPages, SortByNameWithoutRegardToCaseAndByIdOnTies)
{
    const auto list = fullList ({ listed ("b", 2), listed ("B", 1), listed ("a", 3) });

    EXPECT_EQ (idsOf (legacy (list, R"({"sort": "za"})")), juce::Array<int> ({ 1, 2, 3 }));
    EXPECT_EQ (idsOf (legacy (list, R"({"sort": "az"})")), juce::Array<int> ({ 3, 1, 2 }));
    EXPECT_EQ (idsOf (legacy (list, R"({"sort": "favorites"})")), juce::Array<int> ({ 3, 1, 2 }));
}

TEST (LegacyPages, FeaturedAndMicsPutModelsWithOptionsFirst)
{
    const auto list = fullList ({ listed ("a", 1), listed ("b", 2, "[]", R"(["x"])"), listed ("c", 3, "[]", R"(["x", "y", "z"])"),
                                  listed ("d", 4, "[]", R"(["x"])") });

    EXPECT_EQ (idsOf (legacy (list, "{}")), juce::Array<int> ({ 3, 2, 4, 1 })) << "featured by default: more options first";
    EXPECT_EQ (idsOf (legacy (list, R"({"sort": "mics"})")), juce::Array<int> ({ 2, 3, 4, 1 })) << "any options first, then by name";
}

struct PagingCase
{
    const char* name;
    int models;
    juce::String query;
    int page;
    juce::Array<int> ids;
};

class LegacyPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P (LegacyPaging, ServesAPageThatExists)
{
    const auto& c = GetParam();
    juce::StringArray models;
    for (int i = 0; i < c.models; ++i)
        models.add (listed ("m" + juce::String (i).paddedLeft ('0', 3), i));

    const auto page = legacy (fullList (models), c.query);
    EXPECT_EQ ((int) page["total"], c.models);
    EXPECT_EQ ((int) page["page"], c.page);
    EXPECT_EQ (idsOf (page), c.ids);
}

INSTANTIATE_TEST_SUITE_P (LegacyPages, LegacyPaging,
                          ::testing::Values (PagingCase { "pastTheLastPage", 7, R"({"page": 9, "pageSize": 3})", 3, { 6 } },
                                             PagingCase { "pageZero", 7, R"({"page": 0, "pageSize": 3})", 1, { 0, 1, 2 } },
                                             PagingCase { "negativePage", 7, R"({"page": -4, "pageSize": 3})", 1, { 0, 1, 2 } },
                                             PagingCase { "nothingMatches", 0, R"({"page": 2})", 1, {} },
                                             PagingCase { "defaultPageSize", 30, "{}", 1, { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                                                            12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LegacyPages, SearchLooksAtNamesAndTagsWhileTagsMatchExactly)
{
    const auto list = fullList ({ listed ("xAbx", 1), listed ("plain", 2, R"(["Soft, AB"])"), listed ("other", 3, R"(["soft"])"),
                                  listed ("mine", 4, R"(["Private"])") });

    EXPECT_EQ (idsOf (legacy (list, R"({"search": "ab", "sort": "az"})")), juce::Array<int> ({ 2, 1 }));
    EXPECT_EQ (idsOf (legacy (list, R"({"tags": "[\"soft\"]"})")), juce::Array<int> ({ 3 })) << "\"Soft\" is another tag";
    EXPECT_EQ (idsOf (legacy (list, R"({"tags": "[\"AB\", \"soft\"]", "sort": "az"})")), juce::Array<int> ({ 3, 2 })) << "any tag asked for";
    EXPECT_EQ (idsOf (legacy (list, R"({"search": "private"})")), juce::Array<int> ({ 4 }));
    EXPECT_EQ (jsonLine (legacy (list, "{}")["tags"]), R"(["AB", "Soft", "soft"])") << "\"Private\" is never offered as a tag";
    EXPECT_EQ (idsOf (legacy (list, R"({"tags": "not json"})")).size(), 4) << "an unreadable tag list filters nothing";
}

TEST (LegacyPages, TagsComeFromCommaSeparatedAttributesOnce)
{
    const auto list = fullList ({ listed ("one", 1, R"(["a, b", "b,c", " , "])"), listed ("two", 2, R"(["c"])") });

    EXPECT_EQ (jsonLine (legacy (list, "{}")["tags"]), R"(["a", "b", "c"])");
    EXPECT_EQ (idsOf (legacy (list, R"({"search": "a b c"})")), juce::Array<int> ({ 1 })) << "the model's tags once each, joined by spaces";
}

TEST (LegacyPages, AModelNameFindsItsPage)
{
    juce::StringArray models;
    for (int i = 0; i < 40; ++i)
        models.add (listed ("m" + juce::String (i).paddedLeft ('0', 2), i));
    const auto list = fullList (models);

    const auto found = legacy (list, R"({"sort": "az", "pageSize": 24, "modelName": "m29"})");
    EXPECT_EQ (idsOf (found), juce::Array<int> ({ 29 }));
    EXPECT_EQ ((int) found["modelPage"], 2);

    const auto missing = legacy (list, R"({"sort": "az", "pageSize": 24, "modelName": "M29"})");
    EXPECT_EQ (idsOf (missing).size(), 0);
    EXPECT_FALSE (missing.hasProperty ("modelPage"));
}

TEST (LegacyPages, KeepTheirKeysInOrderWithoutFavourites)
{
    const auto page = legacy (fullList ({ listed ("a", 1) }), R"({"modelName": "a"})");
    juce::StringArray keys;
    for (const auto& property : page.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (" "), "version models total page pageSize tags modelPage");
}
} // namespace
} // namespace teqo
