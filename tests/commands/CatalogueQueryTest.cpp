#include "commands/CatalogueQuery.h"

#include "commands/CommandPayload.h"
#include "tests/commands/ServiceCommandFakes.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
struct QueryCase
{
    const char* name;
    std::string query;
    // The request object's one-line JSON text, or "absent" for an invalid query.
    std::string expected;
};

void PrintTo (const QueryCase& c, std::ostream* out)
{
    *out << c.name;
}

class CatalogueQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P (CatalogueQueries, AreCheckedAndNormalised)
{
    const auto& c = GetParam();
    EXPECT_EQ (text (validatedCatalogueQuery (value (c.query))), c.expected);
}

// Twenty tags, two of them equal, given in no order.
std::string twentyTags()
{
    std::string tags = R"([\"t19\", \"t01\", \"t01\")";

    for (int i = 2; i < 19; ++i)
        tags += ", \\\"t" + std::string (i < 10 ? "0" : "") + std::to_string (i) + "\\\"";

    return tags + "]";
}

std::string nineteenSortedTags()
{
    std::string tags = "[";

    for (int i = 1; i < 20; ++i)
        tags += std::string (i > 1 ? ", " : "") + "\\\"t" + (i < 10 ? "0" : "") + std::to_string (i) + "\\\"";

    return tags + "]";
}

const std::string defaultQuery = R"({"page": 1, "pageSize": 24, "search": "", "sort": "featured", "tags": "[]"})";
const std::string longText (256, 'a');

INSTANTIATE_TEST_SUITE_P (
    Queries, CatalogueQueries,
    ::testing::Values (
        QueryCase { "absentGivesTheDefaults", "null", defaultQuery },
        QueryCase { "emptyGivesTheDefaults", "{}", defaultQuery },
        QueryCase { "everyKey", R"({"page": 3, "pageSize": 100, "search": "  soft  ", "sort": "az", "tags": "[\"b\", \"a\"]", "modelName": "Alto"})",
                    R"({"page": 3, "pageSize": 100, "search": "soft", "sort": "az", "tags": "[\"a\", \"b\"]", "modelName": "Alto"})" },
        QueryCase { "twentyTagsTwoEqualPassNineteenSorted", R"({"sort": "za", "tags": ")" + twentyTags() + "\"}",
                    R"({"page": 1, "pageSize": 24, "search": "", "sort": "za", "tags": ")" + nineteenSortedTags() + "\"}" },
        QueryCase { "tagsSortByCodePoint", R"({"tags": "[\"b\", \"B\", \"a\"]"})",
                    R"({"page": 1, "pageSize": 24, "search": "", "sort": "featured", "tags": "[\"B\", \"a\", \"b\"]"})" },
        QueryCase { "largestPageAndSmallestPageSize", R"({"page": 1000000, "pageSize": 1})",
                    R"({"page": 1000000, "pageSize": 1, "search": "", "sort": "featured", "tags": "[]"})" },
        QueryCase { "longestTexts", R"({"search": ")" + longText + R"(", "modelName": ")" + longText + "\"}",
                    R"({"page": 1, "pageSize": 24, "search": ")" + longText + R"(", "sort": "featured", "tags": "[]", "modelName": ")" + longText + "\"}" },
        QueryCase { "searchTrimmedToTheBound", R"({"search": " )" + longText + " \"}",
                    R"({"page": 1, "pageSize": 24, "search": ")" + longText + R"(", "sort": "featured", "tags": "[]"})" },
        QueryCase { "numberSearchReadAsText", R"({"search": 42})", R"({"page": 1, "pageSize": 24, "search": "42", "sort": "featured", "tags": "[]"})" },
        QueryCase { "pageSize101", R"({"pageSize": 101})", "absent" },
        QueryCase { "pageSize0", R"({"pageSize": 0})", "absent" },
        QueryCase { "page0", R"({"page": 0})", "absent" },
        QueryCase { "pageOverTheBound", R"({"page": 1000001})", "absent" },
        QueryCase { "pageAsText", R"({"page": "2"})", "absent" },
        QueryCase { "pageAsFraction", R"({"page": 2.0})", "absent" },
        QueryCase { "tagsAsAnArray", R"({"tags": ["a"]})", "absent" },
        QueryCase { "tagsTextNoArray", R"({"tags": "{\"a\": 1}"})", "absent" },
        QueryCase { "tagsTextNoJson", R"({"tags": "[a"})", "absent" },
        QueryCase { "emptyTag", R"({"tags": "[\"\"]"})", "absent" },
        QueryCase { "tagOfAnotherType", R"({"tags": "[\"a\", 1]"})", "absent" },
        QueryCase { "tagOverTheBound", R"({"tags": "[\")" + longText + "a\\\"]\"}", "absent" },
        QueryCase { "twentyOneTagsWithRepeats", R"({"tags": "[\"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\", \"a\"]"})", "absent" },
        QueryCase { "unknownSort", R"({"sort": "newest"})", "absent" },
        QueryCase { "sortInOtherCase", R"({"sort": "AZ"})", "absent" },
        QueryCase { "searchOverTheBound", R"({"search": ")" + longText + "a\"}", "absent" },
        QueryCase { "searchAsObject", R"({"search": {}})", "absent" },
        QueryCase { "modelNameOverTheBound", R"({"modelName": ")" + longText + "a\"}", "absent" },
        QueryCase { "queryAsText", R"("page=2")", "absent" },
        QueryCase { "queryAsArray", "[]", "absent" }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
} // namespace teqo::test
