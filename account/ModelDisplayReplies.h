#pragma once

#include "account/CatalogueHost.h"

namespace teqo
{
// The reply handlers of the page's catalogue commands. Each is made on the message thread from
// the editor and the command's context, may be called on any thread (also at once, inside the
// request), and posts its work to the message thread, where it checks that the editor, its page
// and the signed-in account are still the ones the request was made for.
using CatalogueReply = std::function<void (const juce::var&)>;

// Sends a display page (or, for void, the error) to the page that asked "displayModels". `token`
// is the one the request was made with; empty for an anonymous request, which no sign-in guards.
CatalogueReply deliverModelDisplayPage (CatalogueEditor& editor, const juce::String& requestId,
                                        const juce::String& documentId, const juce::String& token);

// Tells the page with "teqoModelDisplayChanged" that a stale page it was shown has been fetched
// again, so that it asks again; a failed fetch tells nothing.
CatalogueReply announceModelDisplayRefetch (CatalogueEditor& editor, const juce::String& documentId, const juce::String& token);

// Applies a favourite change ({"favoriteIds"} or void) of the processor's session `token`: a
// success drops every cached display page of both scopes, raises the favourites revision and
// records the request, and republishes the state object of an open page the answer cannot reach;
// either way the asking page gets the result as a display event.
CatalogueReply applyModelFavoriteChange (CatalogueEditor& editor, const juce::String& requestId,
                                         const juce::String& documentId, const juce::String& token);

// Sends the release previews (or, for void, the error) to the page that asked, while the editor is
// still signed in with `token` as the processor's account.
CatalogueReply deliverReleasePreviews (CatalogueEditor& editor, const juce::String& requestId,
                                       const juce::String& documentId, const juce::String& token);
} // namespace teqo
