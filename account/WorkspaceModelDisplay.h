#pragma once

#include "account/BackgroundTasks.h"
#include "utilities/LockOrder.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace teqo
{
// The voice catalogue one page at a time, for one scope (public or the account's personal one):
// asks the service's display endpoint for a page, falls back to its full model list where the
// endpoint is missing or refuses the microphone sort, keeps answered pages for 300000 ms, serves a
// stale page at once while it fetches it again, and merges identical requests in flight.
//
// A request object (the page's query, normalised by the command dispatcher) holds, in this key
// order: "page" (1 to 1000000), "pageSize" (1 to 100), "search", "sort" ("featured", "mics",
// "az", "za" or "favorites"), "tags" (the JSON text of a sorted array of distinct strings) and,
// when not empty, "modelName". A display page holds "version" 2, "total", "page", "pageSize",
// "models" (strict voice model records), "favoritesSupported" and "favoriteIds" (display endpoint
// pages only), "tags" and, when known, "modelPage". A failed request gives void.
class WorkspaceModelDisplay
{
public:
    // Receives a display page, or void.
    using PageCallback = std::function<void (const juce::var&)>;
    // Receives the HTTP status (0 without a reply) and the parsed reply (void when there is none,
    // it is over the cap or it is no JSON).
    using Completion = std::function<void (int status, const juce::var& reply)>;
    // Performs one request: a POST of the body as JSON when the body is not empty, else a GET; it
    // must call the completion exactly once, on any thread.
    using Fetcher = std::function<void (const juce::String& url, const juce::String& body, Completion completion)>;

    // A full model list read once for the local pages of one scope: each model's name, id, tags and
    // premium options, the tag vocabulary, and the models in the order of every sort. Built on the
    // thread that received the list; then read only, on any thread.
    class LegacyIndex
    {
    public:
        LegacyIndex (const juce::var& list, bool personal);

        // The page legacyPage builds from the list for the request.
        juce::var page (const juce::var& query) const;

        bool isPersonal() const noexcept { return personal; }

    private:
        struct Model
        {
            juce::var item;
            juce::String name;
            juce::String searchKey;  // name and tags, upper-cased for a search without regard to case
            juce::StringArray tags;
        };

        bool personal = false;
        std::vector<Model> models;
        juce::var vocabulary;
        // Positions into models, in the order of the sorts "featured", "mics", "za" and by name.
        std::vector<std::vector<int>> orders;
    };

    // One cached page: a deep copy owned by the cache, and the request time of the request that
    // started its fetch.
    struct Entry
    {
        juce::var content;
        juce::int64 storedAt = 0;
    };

    // Everything the display keeps, shared with the requests in flight so that it outlives the
    // display while they run. The lock guards every field; it is never held while a callback runs
    // or a request is made.
    struct State
    {
        RankedCriticalSection lock { LockRank::catalogue };
        juce::String accountToken;
        juce::int64 generation = 0;
        juce::int64 legacyFetchedAt = 0;
        juce::var legacyList;
        std::shared_ptr<const LegacyIndex> legacyIndex;  // legacyList read for its local pages
        bool legacyMicsOnly = false;
        std::map<juce::String, Entry> pages;
        std::map<juce::String, std::vector<PageCallback>> waiting;
    };

    static constexpr juce::int64 freshMilliseconds = 300000;
    static constexpr std::size_t personalPageLimit = 8;
    static constexpr std::size_t publicPageLimit = 40;
    static constexpr std::size_t getReplyCap = 2097152;
    static constexpr std::size_t postReplyCap = 14680064;
    static constexpr int connectTimeoutMs = 10000;

    WorkspaceModelDisplay();

    // Answers one page request: at once from the cache or the legacy list when it holds the page
    // (fetching a stale one again in the background unless `busy`), otherwise when the fetch
    // ends. `token` is the signed-in access token or empty; the request is personal when it is
    // not empty and `publicOnly` is false. `refresh` skips the cache. `onResult` gets the page or
    // void (possibly at once, on this thread); `onRefreshed` gets the page fetched again after a
    // stale one was served. An empty fetcher selects fetchHttp. `now` is the wall-clock time in
    // milliseconds. Message thread; the callbacks of a fetch run on the fetcher's thread.
    void request (const juce::var& query, const juce::String& token, PageCallback onResult, bool refresh,
                  Fetcher fetcher, bool publicOnly, bool busy, PageCallback onRefreshed, juce::int64 now);

    // Drops every cached page, the legacy list, the account and the waiting callbacks (never
    // called); answers of fetches in flight are dropped. Any thread.
    void clear();

    // The display's shared state, for the ones that read it beside the requests. Any thread.
    const std::shared_ptr<State>& sharedState() const noexcept { return state; }

    // Marks (or clears) a model as the account's favourite: onDone gets {"favoriteIds": [...]}
    // or, on any failure, void; at once for a negative model id or an empty token, else on the
    // fetcher's thread. Touches no display. Any thread.
    static void setFavorite (int modelId, bool favorite, const juce::String& token, PageCallback onDone, Fetcher fetcher);

    // The default transport: one request on the shared background pool with a 10000 ms
    // connection time-out and no redirect, its reply capped at 2097152 bytes for a GET and
    // 14680064 for a POST (a longer body gives void with the status kept). When the pool refuses
    // the task the completion gets status 0 and void at once, on this thread. Any thread.
    static void fetchHttp (const juce::String& url, const juce::String& body, Completion completion);

    // The service's list of every model the account may use; the public catalogue reads it too.
    static constexpr const char* listPath = "/models/list";

    //==============================================================================
    // The page builders. Pure; any thread.

    // A display endpoint reply checked and turned into a display page of the scope's models, or
    // void when it is no valid page.
    static juce::var publicPage (const juce::var& reply, bool personal);

    // The reply's "favoriteIds" (at most 1000 integers from 0 to 2147483647) without repeats in
    // first-seen order, or void when it is anything else.
    static juce::var favoriteIds (const juce::var& reply);

    // A display page built from the service's full model list: filtered by the request's search
    // and tags, sorted by its sort and cut to its page.
    static juce::var legacyPage (const juce::var& list, const juce::var& query, bool personal);

private:
    BackgroundTaskOwner backgroundTasks;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (WorkspaceModelDisplay)
};
} // namespace teqo
