// Arbitrary bytes as the voice catalogue's outside input: service model lists (both record
// forms), display pages with their favourites, a page built from a full list for a request
// from the page, and a release-preview reply. Nothing may crash, and every result must keep the
// bounds the page relies on.
//
// Input: one byte that chooses the scope and the status, then the reply's JSON text, optionally
// followed by a line "--" and the request object's JSON text.
#include "account/ReleasePreviews.h"
#include "account/VoiceModelRecords.h"
#include "account/WorkspaceModelDisplay.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

int sizeOf (const juce::var& value)
{
    return value.isArray() ? value.size() : 0;
}

// Every strict record: a name of 1 to 256 characters, the scope asked for, bounded lists.
void checkStrictRecords (const juce::var& records, bool privateScope, int limit)
{
    require (records.isArray() && records.size() <= limit);

    for (const auto& record : *records.getArray())
    {
        const auto name = record["modelName"].toString();
        require (name.isNotEmpty() && name.length() <= 256);
        require ((bool) record["private"] == privateScope && record["modelId"].isInt());
        require (sizeOf (record["metadata"]["attributes"]) <= 50 && sizeOf (record["metadata"]["premiumOpts"]) <= 50);
        require (sizeOf (record["metadata"]["microphones"]) <= 50);
        require (privateScope || record["metadata"]["image"].toString().length() <= 2048);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto choice = data[0];
    const auto personal = (choice & 1) != 0;
    const auto status = (choice & 2) != 0 ? 200 : 404;

    // The reply's bytes, and the request's after the first separator line.
    const auto* bytes = data + 1;
    const auto length = size - 1;
    static constexpr std::uint8_t separator[] { '\n', '-', '-', '\n' };
    const auto* split = std::search (bytes, bytes + length, std::begin (separator), std::end (separator));
    const auto* requestStart = split == bytes + length ? split : split + sizeof (separator);

    const auto reply = teqo::parseCatalogueJson (bytes, (std::size_t) (split - bytes));
    const auto query = teqo::parseCatalogueJson (requestStart, (std::size_t) (bytes + length - requestStart));

    checkStrictRecords (teqo::publicWorkspaceModels (reply, personal, 100), personal, 100);
    require (teqo::personalWorkspaceModels (reply).isArray());

    if (const auto page = teqo::WorkspaceModelDisplay::publicPage (reply, personal); page.getDynamicObject() != nullptr)
    {
        checkStrictRecords (page["models"], personal, (int) page["pageSize"]);
        require (sizeOf (page["tags"]) <= 1000);
    }

    if (const auto ids = teqo::WorkspaceModelDisplay::favoriteIds (reply); ids.isArray())
    {
        std::set<int> seen;
        for (const auto& id : *ids.getArray())
            require (id.isInt() && (int) id >= 0 && seen.insert ((int) id).second);
        require (ids.size() <= 1000);
    }

    const auto local = teqo::WorkspaceModelDisplay::legacyPage (reply, query, personal);
    const auto pageSize = (int) local["pageSize"];
    require (pageSize >= 1 && (int) local["page"] >= 1 && (int) local["total"] >= 0);
    checkStrictRecords (local["models"], personal, teqo::catalogueValue::text (query["modelName"]).isNotEmpty() ? 1 : pageSize);

    if (const auto previews = teqo::releasePreviewResult (status, reply); previews.getDynamicObject() != nullptr)
    {
        for (const auto* flag : { "discover", "dirovi_zoda", "voices", "show_previews" })
            require (previews["access"][flag].isBool());
        require (previews["documents"].getDynamicObject() != nullptr);
    }

    // Whatever was built can be sent to the page.
    require (juce::JSON::toString (local, true).isNotEmpty());
    return 0;
}
