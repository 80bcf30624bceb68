#include "account/WorkspaceModelDisplay.h"

#include "account/VoiceModelRecords.h"
#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr const char* displayPath = "/v2/models/display";
constexpr const char* favoritePath = "/user/models/favorite";
constexpr int allModels = 1000000;

using State = WorkspaceModelDisplay::State;
using PageCallback = WorkspaceModelDisplay::PageCallback;
using ScopedLock = RankedCriticalSection::ScopedLockType;

// One fetch of one request key: what its steps need, copied from the request that started it.
struct Fetch
{
    std::shared_ptr<State> state;
    juce::String key;
    juce::var query;
    juce::String token;
    bool personal = false;
    juce::int64 generation = 0;
    juce::int64 now = 0;
    WorkspaceModelDisplay::Fetcher fetcher;
};

using FetchPointer = std::shared_ptr<const Fetch>;

bool isFresh (juce::int64 storedAt, juce::int64 now)
{
    return storedAt <= now && now < storedAt + WorkspaceModelDisplay::freshMilliseconds;
}

juce::String sortOf (const juce::var& query)
{
    return catalogueValue::text (query["sort"]);
}

// Empties the state for another account; the waiting callbacks go to the caller, who lets them
// go once the lock is released.
std::map<juce::String, std::vector<PageCallback>> reset (State& state, const juce::String& token)
{
    state.accountToken = token;
    state.pages.clear();
    state.legacyList = juce::var();
    state.legacyIndex.reset();
    ++state.generation;
    return std::exchange (state.waiting, {});
}

// The anonymous display request: every key of the query as a URL parameter, in the query's order,
// escaped by the framework so that a value holding "&" or "#" stays one value.
juce::String anonymousUrl (const juce::var& query)
{
    juce::URL url (serviceApiUrl (displayPath));

    if (const auto* object = query.getDynamicObject())
        for (const auto& property : object->getProperties())
            url = url.withParameter (property.name.toString(), catalogueValue::text (property.value));

    return url.toString (true);
}

void finish (const Fetch& fetch, const juce::var& page)
{
    std::vector<PageCallback> callbacks;
    {
        auto& state = *fetch.state;
        const ScopedLock lock (state.lock);

        if (state.generation != fetch.generation)
            return;

        if (page.getDynamicObject() != nullptr)
        {
            const auto limit = fetch.personal ? WorkspaceModelDisplay::personalPageLimit : WorkspaceModelDisplay::publicPageLimit;

            if (state.pages.count (fetch.key) == 0 && state.pages.size() >= limit)
                state.pages.erase (state.pages.begin());

            state.pages[fetch.key] = { page.clone(), fetch.now };
        }

        if (const auto found = state.waiting.find (fetch.key); found != state.waiting.end())
        {
            callbacks = std::move (found->second);
            state.waiting.erase (found);
        }
    }

    for (const auto& callback : callbacks)
        if (callback != nullptr)
            callback (page);
}

void anonymousRetry (const FetchPointer& fetch)
{
    auto query = fetch->query.clone();

    if (sortOf (query) == "favorites")
        query.getDynamicObject()->setProperty ("sort", "featured");

    fetch->fetcher (anonymousUrl (query), {}, [fetch] (int status, const juce::var& reply)
    {
        finish (*fetch, status == 200 ? WorkspaceModelDisplay::publicPage (reply, false) : juce::var());
    });
}

void legacyFallback (const FetchPointer& fetch, bool micsRefused)
{
    const auto body = fetch->personal ? recipe::jsonText (workspaceJson::object ({ { "access_token", fetch->token } })) : juce::String();
    fetch->fetcher (serviceApiUrl (WorkspaceModelDisplay::listPath), body, [fetch, micsRefused] (int status, const juce::var& reply)
    {
        if (status != 200 || ! reply["models"].isArray())
        {
            finish (*fetch, {});
            return;
        }

        // The list is read once, here, for this page and every later one served from it.
        const auto list = workspaceJson::object ({ { "models", publicWorkspaceModels (reply, fetch->personal, allModels) } });
        const auto index = std::make_shared<const WorkspaceModelDisplay::LegacyIndex> (list, fetch->personal);
        const auto page = index->page (fetch->query);
        {
            auto& state = *fetch->state;
            const ScopedLock lock (state.lock);

            if (state.generation == fetch->generation)
            {
                state.legacyList = list;
                state.legacyIndex = index;
                state.legacyFetchedAt = fetch->now;
                state.legacyMicsOnly = micsRefused;
            }
        }

        finish (*fetch, page);
    });
}

void onDisplayReply (const FetchPointer& fetch, int status, const juce::var& reply)
{
    const auto sort = sortOf (fetch->query);

    if (! fetch->personal && fetch->token.isNotEmpty())
    {
        if (status == 400 && sort == "favorites")
            return anonymousRetry (fetch);

        if (status == 200 && static_cast<bool> (reply["favoritesSupported"]))
            return finish (*fetch, WorkspaceModelDisplay::publicPage (reply, false));

        if (status == 200)
            return anonymousRetry (fetch);
    }

    if (status == 404 || status == 405)
        return legacyFallback (fetch, false);

    if (status == 400 && sort == "mics")
        return legacyFallback (fetch, true);

    finish (*fetch, status == 200 ? WorkspaceModelDisplay::publicPage (reply, fetch->personal) : juce::var());
}

void startDisplayFetch (const FetchPointer& fetch)
{
    auto onReply = [fetch] (int status, const juce::var& reply) { onDisplayReply (fetch, status, reply); };

    if (fetch->token.isEmpty())
    {
        fetch->fetcher (anonymousUrl (fetch->query), {}, std::move (onReply));
        return;
    }

    // The token travels in the body, behind the query's own keys, for either scope: a public page
    // asked with it can report the account's favourites.
    auto body = fetch->query.clone();
    if (body.getDynamicObject() == nullptr)
        body = recipe::newObject();

    body.getDynamicObject()->setProperty ("access_token", fetch->token);
    body.getDynamicObject()->setProperty ("scope", fetch->personal ? "personal" : "public");
    fetch->fetcher (serviceApiUrl (displayPath), recipe::jsonText (body), std::move (onReply));
}
} // namespace

//==============================================================================
WorkspaceModelDisplay::WorkspaceModelDisplay() : state (std::make_shared<State>()) {}

void WorkspaceModelDisplay::request (const juce::var& query, const juce::String& token, PageCallback onResult, bool refresh,
                                     Fetcher fetcher, bool publicOnly, bool busy, PageCallback onRefreshed, juce::int64 now)
{
    jassert (onResult != nullptr);
    const auto key = recipe::jsonText (query);
    const auto personal = token.isNotEmpty() && ! publicOnly;

    juce::var page;
    auto found = false;
    auto fresh = false;
    auto needsFetch = false;
    auto onItsWay = false;
    juce::int64 generation = 0;
    std::map<juce::String, std::vector<PageCallback>> dropped;
    {
        const ScopedLock lock (state->lock);

        if (token != state->accountToken)
            dropped = reset (*state, token);

        generation = state->generation;

        if (! refresh)
        {
            if (const auto entry = state->pages.find (key); entry != state->pages.end())
            {
                page = entry->second.content.clone();
                found = true;
                fresh = isFresh (entry->second.storedAt, now);
            }
            else if (state->legacyList.getDynamicObject() != nullptr && (! state->legacyMicsOnly || sortOf (query) == "mics"))
            {
                const auto& index = state->legacyIndex;
                page = index != nullptr && index->isPersonal() == personal ? index->page (query) : legacyPage (state->legacyList, query, personal);
                found = true;
                fresh = isFresh (state->legacyFetchedAt, now);
            }
        }

        needsFetch = ! (found && (fresh || busy));

        if (needsFetch)
        {
            auto [waiting, added] = state->waiting.try_emplace (key);
            onItsWay = ! added;
            waiting->second.push_back (found ? onRefreshed : onResult);
        }
    }

    if (found)
        onResult (page);

    if (needsFetch && ! onItsWay)
        startDisplayFetch (std::make_shared<const Fetch> (Fetch { state, key, query.clone(), token, personal, generation, now,
                                                                  fetcher != nullptr ? std::move (fetcher) : Fetcher (fetchHttp) }));
}

void WorkspaceModelDisplay::clear()
{
    std::map<juce::String, std::vector<PageCallback>> dropped;
    const ScopedLock lock (state->lock);
    dropped = reset (*state, {});
}

void WorkspaceModelDisplay::setFavorite (int modelId, bool favorite, const juce::String& token, PageCallback onDone, Fetcher fetcher)
{
    jassert (onDone != nullptr);

    if (modelId < 0 || token.isEmpty())
    {
        onDone ({});
        return;
    }

    const auto body = workspaceJson::object ({ { "access_token", token }, { "modelId", modelId }, { "favorite", favorite } });

    if (fetcher == nullptr)
        fetcher = fetchHttp;

    fetcher (serviceApiUrl (favoritePath), recipe::jsonText (body), [onDone = std::move (onDone)] (int status, const juce::var& reply)
    {
        const auto ids = favoriteIds (reply);

        if (status == 200 && catalogueValue::text (reply["status"]) == "success" && ids.isArray())
            onDone (workspaceJson::object ({ { "favoriteIds", ids } }));
        else
            onDone ({});
    });
}

void WorkspaceModelDisplay::fetchHttp (const juce::String& url, const juce::String& body, Completion completion)
{
    const auto launched = launchBackgroundTask ([url, body, completion]
    {
        const auto post = body.isNotEmpty();
        auto request = ServiceRequest::to (post ? "POST" : "GET", url)
                           .withConnectTimeout (connectTimeoutMs)
                           .withMaxBody (post ? postReplyCap : getReplyCap)
                           .withCancel (backgroundTaskShouldExit);

        if (post)
            request.withBody (body, "application/json");

        const auto reply = ServiceTransport::send (request);

        if (reply.status == 0)
            completion (reply.overCapStatus, {});
        else
            completion (reply.status, parseCatalogueJson (reply.body.getData(), reply.body.getSize()));
    });

    // A refused task never runs: without this its waiting requests would wait for ever.
    if (! launched)
        completion (0, {});
}
} // namespace teqo
