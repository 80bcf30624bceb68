#include "account/WorkspacePublicCatalog.h"

#include "account/VoiceModelRecords.h"
#include "account/WorkspaceModelDisplay.h"
#include "service/ServiceConfig.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr const char* catalogueLoadFailure = "Your voice library could not load. Try again when you are connected.";

using ScopedLock = RankedCriticalSection::ScopedLockType;

void fetchPublicList (WorkspacePublicCatalog::Completion completion)
{
    WorkspaceModelDisplay::fetchHttp (serviceApiUrl (WorkspaceModelDisplay::listPath), {}, [completion = std::move (completion)] (int status, const juce::var& reply)
    {
        completion (status == 200 && reply["models"].isArray(), reply);
    });
}
} // namespace

WorkspacePublicCatalog::WorkspacePublicCatalog() : state (std::make_shared<State>()) {}

void WorkspacePublicCatalog::load (bool force, Fetch fetch, juce::int64 nowMs)
{
    {
        const ScopedLock lock (state->lock);

        // The load in flight serves every caller; nothing is queued behind it.
        if (state->loading)
            return;

        if (! force && state->loadedAt > 0 && nowMs >= state->loadedAt && nowMs - state->loadedAt < freshMilliseconds)
            return;

        state->loading = true;
        state->error = {};
        ++state->revision;
    }

    if (fetch == nullptr)
        fetch = fetchPublicList;

    fetch ([shared = state, nowMs] (bool success, const juce::var& reply)
    {
        // Normalised outside the lock; the lock only swaps the finished list in.
        const auto models = success ? publicWorkspaceModels (reply, false, maxModels) : juce::var();
        const ScopedLock lock (shared->lock);

        if (success)
        {
            shared->models = models;
            shared->loadedAt = nowMs;
        }

        shared->loading = false;
        shared->error = success ? juce::String() : juce::String (catalogueLoadFailure);
        ++shared->revision;
    });
}

juce::var WorkspacePublicCatalog::pageObject (juce::int64 sentRevision) const
{
    const ScopedLock lock (state->lock);
    const auto revision = static_cast<juce::int64> (state->revision);

    if (revision == sentRevision)
        return {};

    return workspaceJson::object ({ { "version", 1 },
                                    { "revision", revision },
                                    { "models", state->models.clone() },
                                    { "loading", state->loading },
                                    { "error", state->error } });
}

juce::var provideWorkspaceCatalog (WorkspacePublicCatalog& catalogue, juce::int64 sentRevision, juce::int64 nowMs)
{
    if (sentRevision < 0)
        catalogue.load (false, {}, nowMs);

    return catalogue.pageObject (sentRevision);
}
} // namespace teqo
