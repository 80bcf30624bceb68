// The display page builders: pure readers of service replies and page requests, built without
// the GUI modules so that the fuzz core runs them.

#include "account/VoiceModelRecords.h"
#include "account/WorkspaceModelDisplay.h"
#include "workspace/RecipeValues.h"

#include <algorithm>
#include <numeric>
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
constexpr int maxNameCharacters = 256;
constexpr int maxListedStrings = 50;
constexpr int maxListedStringCharacters = 256;
constexpr int allModels = 1000000;

// The sorts of the local pages; the values index the orders of a LegacyIndex.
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

// A model's tags: the comma-separated pieces of its attributes, trimmed, without repeats; every
// piece but "private" joins the vocabulary.
juce::StringArray tagsOf (const juce::var& metadata, std::set<juce::String>& vocabulary)
{
    juce::StringArray tags;

    forListedStrings (metadata[modelKeys().attributes], [&] (const juce::String& attribute)
    {
        for (const auto& piece : juce::StringArray::fromTokens (attribute, ",", {}))
        {
            const auto tag = piece.trim();

            if (tag.isEmpty())
                continue;

            tags.addIfNotAlreadyThere (tag);

            if (! tag.equalsIgnoreCase ("private"))
                vocabulary.insert (tag);
        }
    });

    return tags;
}

bool hasAnyTag (const juce::StringArray& tags, const juce::StringArray& wanted)
{
    if (wanted.isEmpty())
        return true;

    for (const auto& tag : wanted)
        if (tags.contains (tag))
            return true;

    return false;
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

// What the sorts compare of one model.
struct SortKey
{
    juce::String name;  // upper-cased: comparing these compares names without regard to case
    int modelId = 0;
    int premiumOptions = 0;
};

// The strict order of the local pages; ties of names without regard to case go by id, ascending
// in every sort.
bool goesBefore (const SortKey& a, const SortKey& b, Sort sort)
{
    if (sort == Sort::mics && (a.premiumOptions > 0) != (b.premiumOptions > 0))
        return a.premiumOptions > 0;

    if (sort == Sort::featured && a.premiumOptions != b.premiumOptions)
        return a.premiumOptions > b.premiumOptions;

    const auto order = a.name.compare (b.name);

    if (order == 0)
        return a.modelId < b.modelId;

    return sort == Sort::za ? order > 0 : order < 0;
}

constexpr Sort everySort[] { Sort::featured, Sort::mics, Sort::za, Sort::byName };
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
    return LegacyIndex (list, personal).page (query);
}

//==============================================================================
WorkspaceModelDisplay::LegacyIndex::LegacyIndex (const juce::var& list, bool personalScope) : personal (personalScope)
{
    const auto& keys = modelKeys();
    std::set<juce::String> tags;
    std::vector<SortKey> sortKeys;

    if (const auto* items = list[keys.models].getArray())
    {
        for (const auto& item : *items)
        {
            // The models the strict list of this scope keeps, and no more than it keeps.
            auto name = catalogueValue::text (item[keys.modelName]);

            if (static_cast<bool> (item[keys.isPrivate]) != personal || name.isEmpty() || recipe::characterCount (name) > maxNameCharacters)
                continue;

            if (models.size() >= (size_t) allModels)
                break;

            const auto metadata = item[keys.metadata];
            auto modelTags = tagsOf (metadata, tags);
            auto searchKey = (name + " " + modelTags.joinIntoString (" ")).toUpperCase();
            SortKey sortKey { name.toUpperCase(), catalogueValue::integer (item[keys.modelId]), 0 };
            forListedStrings (metadata[keys.premiumOpts], [&sortKey] (const juce::String&) { ++sortKey.premiumOptions; });

            models.push_back ({ item, std::move (name), std::move (searchKey), std::move (modelTags) });
            sortKeys.push_back (std::move (sortKey));
        }
    }

    juce::Array<juce::var> sortedTags;
    for (const auto& tag : tags)
        sortedTags.add (tag);
    vocabulary = sortedTags;

    for (const auto sort : everySort)
    {
        std::vector<int> order ((size_t) models.size());
        std::iota (order.begin(), order.end(), 0);
        std::sort (order.begin(), order.end(), [&sortKeys, sort] (int a, int b) { return goesBefore (sortKeys[(size_t) a], sortKeys[(size_t) b], sort); });
        orders.push_back (std::move (order));
    }
}

juce::var WorkspaceModelDisplay::LegacyIndex::page (const juce::var& query) const
{
    const auto search = catalogueValue::text (query["search"]).toUpperCase();
    const auto wantedTags = requestedTags (query);
    const auto sort = sortOf (query);

    // Filtering keeps the order that the sort gave the whole list.
    std::vector<int> matches;
    for (const auto index : orders[(size_t) sort])
    {
        const auto& model = models[(size_t) index];

        if (hasAnyTag (model.tags, wantedTags) && (search.isEmpty() || model.searchKey.contains (search)))
            matches.push_back (index);
    }

    const auto total = static_cast<juce::int64> (matches.size());
    // The dispatcher never asks for fewer than one model a page; anything else is read as one.
    const auto pageSize = static_cast<juce::int64> (juce::jmax (1, query.hasProperty ("pageSize") ? catalogueValue::integer (query["pageSize"]) : defaultPageSize));
    const auto pages = juce::jmax ((juce::int64) 1, (total + pageSize - 1) / pageSize);
    const auto asked = query.hasProperty ("page") ? catalogueValue::largeInteger (query["page"]) : 1;
    const auto page = asked > 0 ? juce::jmin (asked, pages) : (juce::int64) 1;
    const auto modelName = catalogueValue::text (query["modelName"]);

    juce::Array<juce::var> shown;
    juce::var modelPage;

    if (modelName.isEmpty())
    {
        for (auto position = (page - 1) * pageSize; position < juce::jmin (total, page * pageSize); ++position)
            shown.add (strictWorkspaceModel (models[(size_t) matches[(size_t) position]].item, personal));
    }
    else
    {
        const auto found = std::find_if (matches.begin(), matches.end(), [this, &modelName] (int index) { return models[(size_t) index].name == modelName; });

        if (found != matches.end())
        {
            shown.add (strictWorkspaceModel (models[(size_t) *found].item, personal));
            modelPage = static_cast<int> (static_cast<juce::int64> (found - matches.begin()) / pageSize + 1);
        }
    }

    auto result = recipe::newObject();
    auto& out = *result.getDynamicObject();
    out.setProperty ("version", pageVersion);
    out.setProperty ("models", shown);
    out.setProperty ("total", static_cast<int> (total));
    out.setProperty ("page", static_cast<int> (page));
    out.setProperty ("pageSize", static_cast<int> (pageSize));
    out.setProperty ("tags", vocabulary.clone());

    if (! modelPage.isVoid())
        out.setProperty ("modelPage", modelPage);

    return result;
}
} // namespace teqo
