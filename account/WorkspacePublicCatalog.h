#pragma once

#include "utilities/LockOrder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace teqo
{
// The service's public voice models, the same for every user, loaded from "/models/list" without
// credentials and kept by the processor for its whole life. At most one load is in flight; a
// loaded catalogue is fresh for 300000 ms from the start of its load.
class WorkspacePublicCatalog
{
public:
    // Receives whether the request succeeded and the parsed reply.
    using Completion = std::function<void (bool success, const juce::var& reply)>;
    // Performs the request and calls the completion exactly once, on any thread.
    using Fetch = std::function<void (Completion completion)>;

    // The catalogue, shared with every load in flight so that a late reply lands in it (and is
    // dropped with it) after the processor has gone. The lock guards every field.
    struct State
    {
        RankedCriticalSection lock { LockRank::catalogue };
        juce::var models = juce::Array<juce::var>();  // strict records of the last successful load
        bool loading = false;
        juce::int64 loadedAt = 0;       // the start time of the last successful load; 0 for never
        std::uint64_t revision = 0;     // raised when a load starts and again when it ends
        juce::String error;             // the message of the last failed load
    };

    static constexpr juce::int64 freshMilliseconds = 300000;
    static constexpr int maxModels = 1024;

    WorkspacePublicCatalog();

    // Loads the catalogue unless a load is in flight or, without `force`, it is fresh at `nowMs`
    // (wall-clock milliseconds). An empty fetch selects the built-in request (GET on the shared
    // background pool, 10000 ms connection time-out, no redirect, a reply of at most 2097152
    // bytes; a refused task fails at once). Message thread.
    void load (bool force, Fetch fetch, juce::int64 nowMs);

    // The page's catalogue event {"version": 1, "revision", "models", "loading", "error"}, or
    // void when its revision equals `sentRevision` (the revision sent last; negative for none).
    // Any thread.
    juce::var pageObject (juce::int64 sentRevision) const;

    const std::shared_ptr<State>& sharedState() const noexcept { return state; }

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (WorkspacePublicCatalog)
};

// The editor's catalogue provider for its web view host: asked without a revision (negative), it
// first loads the catalogue (not forced, built-in request, at `nowMs`); then it answers the page
// object, or void when the page has that revision already. Message thread.
juce::var provideWorkspaceCatalog (WorkspacePublicCatalog& catalogue, juce::int64 sentRevision, juce::int64 nowMs);
} // namespace teqo
