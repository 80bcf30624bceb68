// The display page builders: pure readers of service replies and page requests, built without
// the GUI modules so that the fuzz core runs them.

#include "account/VoiceModelRecords.h"
#include "account/WorkspaceModelDisplay.h"
#include "workspace/RecipeValues.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

namespace teqo
{
namespace
{
constexpr int pageVersion = 2;
constexpr juce::int64 maxTotal = 10000000;
constexpr juce::int64 maxPage = 1000000;
constexpr juce::int64 maxPageSize = 100;
constexpr int maxPageModels = 100;
constexpr int maxFavoriteIds = 1000;
constexpr juce::int64 maxModelId = 2147483647;
constexpr int maxTags = 1000;
constexpr int maxTagCharacters = 256;
constexpr int defaultPageSize = 24;
constexpr int maxListedStrings = 50;
constexpr int maxListedStringCharacters = 256;
constexpr int allModels = 1000000;

enum class Sort
{
    featured,
    mics,
    za,
    byName
};

Sort sortOf (const juce::var& query)
{
    const auto sort = query.hasProperty ("sort") ? catalogueValue::text (query["sort"]) : juce::String ("featured");
    return sort == "featured" ? Sort::featured : sort == "mics" ? Sort::mics : sort == "za" ? Sort::za : Sort::byName;
}

juce::var tagVocabulary (const juce::var& reply)
{
    juce::Array<juce::var> tags;

    if (const auto* items = reply["tags"].getArray())
    {
        for (const auto& item : *items)
        {
            if (tags.size() >= maxTags)
                break;

            if (item.isString() && recipe::characterCount (item.toString()) <= maxTagCharacters)
                tags.add (item);
        }
    }

    return tags;
}

// What the local pages need of one model of the full list, read as its strict record would hold
// it; the record itself is built only for the models a page shows.
struct ListedModel
{
    const juce::var* item = nullptr;
    juce::String name;
    juce::String nameKey;  // upper-cased, so that comparing keys compares names without regard to case
    int modelId = 0;
    int premiumOptions = 0;
    juce::StringArray tags;
};

// The strict record's string list (strings only, cut, at most 50), walked without building it.
template <typename Visit>
void forListedStrings (const juce::var& source, Visit visit)
{
    const auto* items = source.getArray();

    if (items == nullptr)
        return;

    int listed = 0;

    for (const auto& item : *items)
    {
        if (listed >= maxListedStrings)
            break;

        if (item.isString())
        {
            visit (catalogueValue::cut (item.toString(), maxListedStringCharacters));
            ++listed;
        }
    }
}

// A model's tags (the comma-separated pieces of its attributes, trimmed, without repeats); every
// piece but "private" joins the vocabulary.
void readTags (ListedModel& model, const juce::var& metadata, std::set<juce::String>& vocabulary)
{
    forListedStrings (metadata["attributes"], [&] (const juce::String& attribute)
    {
        for (const auto& piece : juce::StringArray::fromTokens (attribute, ",", {}))
        {
            const auto tag = piece.trim();

            if (tag.isEmpty())
                continue;

            model.tags.addIfNotAlreadyThere (tag);

            if (! tag.equalsIgnoreCase ("private"))
                vocabulary.insert (tag);
        }
    });
}

bool hasAnyTag (const ListedModel& model, const juce::StringArray& wanted)
{
    if (wanted.isEmpty())
        return true;

    for (const auto& tag : wanted)
        if (model.tags.contains (tag))
            return true;

    return false;
}

bool matchesSearch (const ListedModel& model, const juce::String& search)
{
    return search.isEmpty() || (model.name + " " + model.tags.joinIntoString (" ")).containsIgnoreCase (search);
}

// The requested tags: the JSON text of an array; anything else asks for none.
juce::StringArray requestedTags (const juce::var& query)
{
    juce::StringArray tags;
    const auto text = catalogueValue::text (query["tags"]);
    const auto parsed = parseCatalogueJson (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (const auto* items = parsed.getArray())
        for (const auto& item : *items)
            tags.add (catalogueValue::text (item));

    return tags;
}

// The strict order of the local pages; ties of names without regard to case go by id, ascending
// in every sort.
bool goesBefore (const ListedModel& a, const ListedModel& b, Sort sort)
{
    if (sort == Sort::mics && (a.premiumOptions > 0) != (b.premiumOptions > 0))
        return a.premiumOptions > 0;

    if (sort == Sort::featured && a.premiumOptions != b.premiumOptions)
        return a.premiumOptions > b.premiumOptions;

    const auto order = a.nameKey.compare (b.nameKey);

    if (order == 0)
        return a.modelId < b.modelId;

    return sort == Sort::za ? order > 0 : order < 0;
}
} // namespace

//==============================================================================
juce::var WorkspaceModelDisplay::publicPage (const juce::var& reply, bool personal)
{
    const auto* models = reply["models"].getArray();

    if (! recipe::isIntegerIn (reply["version"], pageVersion, pageVersion) || models == nullptr
        || ! recipe::isIntegerIn (reply["total"], 0, maxTotal) || ! recipe::isIntegerIn (reply["page"], 1, maxPage)
        || ! recipe::isIntegerIn (reply["pageSize"], 1, maxPageSize) || models->size() > static_cast<int> (reply["pageSize"]))
        return {};

    const auto ids = favoriteIds (reply);
    auto page = recipe::newObject();
    auto& out = *page.getDynamicObject();
    out.setProperty ("version", pageVersion);
    out.setProperty ("total", reply["total"]);
    out.setProperty ("page", reply["page"]);
    out.setProperty ("pageSize", reply["pageSize"]);
    out.setProperty ("models", publicWorkspaceModels (reply, personal, maxPageModels));
    out.setProperty ("favoritesSupported", ids.isArray() && recipe::isTrue (reply["favoritesSupported"]));

    if (ids.isArray())
        out.setProperty ("favoriteIds", ids);

    out.setProperty ("tags", tagVocabulary (reply));

    if (const auto modelPage = reply["modelPage"]; recipe::isIntegerIn (modelPage, 1, maxPage))
        out.setProperty ("modelPage", modelPage);

    return page;
}

juce::var WorkspaceModelDisplay::favoriteIds (const juce::var& reply)
{
    const auto* items = reply["favoriteIds"].getArray();

    if (items == nullptr || items->size() > maxFavoriteIds)
        return {};

    juce::Array<juce::var> ids;
    std::unordered_set<juce::int64> seen;

    for (const auto& item : *items)
    {
        if (! recipe::isIntegerIn (item, 0, maxModelId))
            return {};

        if (seen.insert (static_cast<juce::int64> (item)).second)
            ids.add (static_cast<int> (item));
    }

    return ids;
}

juce::var WorkspaceModelDisplay::legacyPage (const juce::var& list, const juce::var& query, bool personal)
{
    const auto search = catalogueValue::text (query["search"]);
    const auto wantedTags = requestedTags (query);
    const auto sort = sortOf (query);

    std::vector<ListedModel> matches;
    std::set<juce::String> vocabulary;

    if (const auto* items = list["models"].getArray())
    {
        int listed = 0;

        for (const auto& item : *items)
        {
            ListedModel model;
            model.name = catalogueValue::text (item["modelName"]);

            // The models the strict list of this scope keeps, and no more than it keeps.
            if (static_cast<bool> (item["private"]) != personal || model.name.isEmpty()
                || recipe::characterCount (model.name) > maxListedStringCharacters)
                continue;

            if (++listed > allModels)
                break;

            const auto metadata = item["metadata"];
            readTags (model, metadata, vocabulary);

            if (! hasAnyTag (model, wantedTags) || ! matchesSearch (model, search))
                continue;

            model.item = &item;
            model.nameKey = model.name.toUpperCase();
            model.modelId = catalogueValue::integer (item["modelId"]);
            forListedStrings (metadata["premiumOpts"], [&model] (const juce::String&) { ++model.premiumOptions; });
            matches.push_back (std::move (model));
        }
    }

    std::sort (matches.begin(), matches.end(), [sort] (const ListedModel& a, const ListedModel& b) { return goesBefore (a, b, sort); });

    const auto total = static_cast<juce::int64> (matches.size());
    // The dispatcher never asks for fewer than one model a page; anything else is read as one.
    const auto pageSize = static_cast<juce::int64> (juce::jmax (1, query.hasProperty ("pageSize") ? catalogueValue::integer (query["pageSize"]) : defaultPageSize));
    const auto pages = juce::jmax ((juce::int64) 1, (total + pageSize - 1) / pageSize);
    const auto asked = query.hasProperty ("page") ? catalogueValue::largeInteger (query["page"]) : 1;
    const auto page = asked > 0 ? juce::jmin (asked, pages) : (juce::int64) 1;
    const auto modelName = catalogueValue::text (query["modelName"]);

    juce::Array<juce::var> models;
    juce::var modelPage;

    if (modelName.isEmpty())
    {
        for (auto index = (page - 1) * pageSize; index < juce::jmin (total, page * pageSize); ++index)
            models.add (strictWorkspaceModel (*matches[(size_t) index].item, personal));
    }
    else
    {
        const auto found = std::find_if (matches.begin(), matches.end(), [&modelName] (const ListedModel& model) { return model.name == modelName; });

        if (found != matches.end())
        {
            models.add (strictWorkspaceModel (*found->item, personal));
            modelPage = static_cast<int> (static_cast<juce::int64> (found - matches.begin()) / pageSize + 1);
        }
    }

    juce::Array<juce::var> tags;
    for (const auto& tag : vocabulary)
        tags.add (tag);

    auto result = recipe::newObject();
    auto& out = *result.getDynamicObject();
    out.setProperty ("version", pageVersion);
    out.setProperty ("models", models);
    out.setProperty ("total", static_cast<int> (total));
    out.setProperty ("page", static_cast<int> (page));
    out.setProperty ("pageSize", static_cast<int> (pageSize));
    out.setProperty ("tags", tags);

    if (! modelPage.isVoid())
        out.setProperty ("modelPage", modelPage);

    return result;
}
} // namespace teqo
