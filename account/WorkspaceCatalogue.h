#pragma once

#include "account/CatalogueHost.h"

namespace teqo
{
// The signed-in user's personal model list, loaded from "/models/list" with the account's token
// into the editor's personal catalogue (which the page renders as "catalog"), starting from the
// processor's copy of the same account's list. A page that renders the model display itself
// gets an empty list and no request. Every refresh supersedes the earlier ones; it publishes
// nothing itself, its reply publishes the state object, forced. Called by the state snapshot
// (through alignWorkspaceCatalog), the page's "refreshCatalog" and the sign-out. Message thread.
void refreshWorkspaceCatalog (CatalogueEditor& editor);

// Refreshes the personal catalogue when the current account is not the one it belongs to: the
// state snapshot's lazy first load, run every time the state object is built. Message thread.
void alignWorkspaceCatalog (CatalogueEditor& editor);

// The state object's catalogue values.
struct CatalogueKeys
{
    juce::var catalog;                   // "catalog": a deep copy of the personal catalogue
    bool loading = false;                // its "loading", which "preparing" shows when nothing else is prepared
    juce::int64 favoritesRevision = 0;   // "modelFavoritesRevision"
    juce::String favoritesSavedRequest;  // "modelFavoritesSavedRequest"
};

// Reads the state object's catalogue values. Message thread.
CatalogueKeys catalogueKeys (CatalogueEditor& editor);
} // namespace teqo
