#include "commands/CatalogueQuery.h"

#include "commands/CommandPayload.h"
#include "commands/WorkspaceCommandPage.h"
#include "utilities/BoundedParsing.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

#include <optional>

namespace teqo
{
namespace
{
constexpr juce::int64 maxPage = 1000000;
constexpr juce::int64 maxPageSize = 100;
constexpr int defaultPageSize = 24;
constexpr int maxTextCharacters = 256;
constexpr int maxTags = 20;
constexpr int maxRequestIdCharacters = 100;

const juce::StringArray sorts { "featured", "mics", "az", "za", "favorites" };

// An integer key: absent gives the default, an integer in range its value, anything else nothing.
std::optional<int> integerKey (const juce::var& value, int fallback, juce::int64 high)
{
    if (value.isVoid())
        return fallback;

    if (! recipe::isIntegerIn (value, 1, high))
        return std::nullopt;

    return static_cast<int> (static_cast<juce::int64> (value));
}

// A text key: absent gives the default; strings, numbers and booleans their text; anything else
// nothing.
std::optional<juce::String> textKey (const juce::var& value, const juce::String& fallback)
{
    if (value.isVoid())
        return fallback;

    if (! (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return std::nullopt;

    return value.toString();
}

bool fitsText (const juce::String& text)
{
    return recipe::characterCount (text) <= maxTextCharacters;
}

// The tag list's text read as its distinct tags in ascending order; nothing when it is no list of
// valid tags.
std::optional<juce::StringArray> tagsFrom (const juce::String& text)
{
    const auto parsed = parseJsonValue (text);
    const auto* items = parsed.getArray();

    if (items == nullptr || items->size() > maxTags)
        return std::nullopt;

    juce::StringArray tags;

    for (const auto& item : *items)
    {
        if (! item.isString() || item.toString().isEmpty() || ! fitsText (item.toString()))
            return std::nullopt;

        tags.addIfNotAlreadyThere (item.toString());
    }

    tags.sort (false);
    return tags;
}
} // namespace

juce::var validatedCatalogueQuery (const juce::var& query)
{
    if (! query.isVoid() && ! workspaceJson::isObject (query))
        return {};

    const auto page = integerKey (query["page"], 1, maxPage);
    const auto pageSize = integerKey (query["pageSize"], defaultPageSize, maxPageSize);
    const auto search = textKey (query["search"], {});
    const auto sort = textKey (query["sort"], "featured");
    const auto modelName = textKey (query["modelName"], {});
    const auto tagText = textKey (query["tags"], "[]");

    if (! page || ! pageSize || ! search || ! sort || ! modelName || ! tagText)
        return {};

    const auto trimmedSearch = search->trim();
    const auto tags = tagsFrom (*tagText);

    if (! fitsText (trimmedSearch) || ! sorts.contains (*sort) || ! fitsText (*modelName) || ! tags)
        return {};

    juce::Array<juce::var> tagList;
    for (const auto& tag : *tags)
        tagList.add (tag);

    auto validated = workspaceJson::object ({ { "page", *page },
                                              { "pageSize", *pageSize },
                                              { "search", trimmedSearch },
                                              { "sort", *sort },
                                              { "tags", juce::JSON::toString (tagList, true) } });

    if (modelName->isNotEmpty())
        validated.getDynamicObject()->setProperty ("modelName", *modelName);

    return validated;
}
} // namespace teqo
