#pragma once

#include "account/WorkspaceModelDisplay.h"
#include "account/WorkspacePublicCatalog.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace teqo
{
class CatalogueEditor;

// The catalogue state the processor keeps for its whole life, so that it outlives an editor. The
// plain fields are touched only on the message thread; the catalogue and the displays lock
// themselves.
struct VoiceCatalogue
{
    WorkspacePublicCatalog publicCatalog;
    WorkspaceModelDisplay publicDisplay;
    WorkspaceModelDisplay personalDisplay;

    // A copy of the editor's personal catalogue as it stood after the last applied reply, from
    // which the next editor of the same account starts; a change of the private voices makes it
    // void. The account is the one it, and the personal display, belong to.
    juce::var workspaceCatalogCache;
    juce::String workspaceCatalogAccount;

    // Raised by every applied favourite change ("modelFavoritesRevision" on the page), and the
    // request id of the last one ("modelFavoritesSavedRequest").
    juce::int64 modelFavoritesRevision = 0;
    juce::String modelFavoritesSavedRequest;
};

// The personal catalogue the editor holds while it is open: the state the page renders as
// "catalog" ({"models", "loading"} and, once a request ended, "error"; void at first), the
// account it belongs to, and the generation that every refresh raises. Message thread.
struct PersonalCatalogue
{
    juce::var workspaceCatalog;
    juce::String workspaceCatalogAccount;
    int workspaceCatalogGeneration = 0;
};

// What the catalogue uses of the processor. The processor's adapter implements it (processor/);
// tests use fakes. Message thread.
class CatalogueProcessor
{
public:
    virtual ~CatalogueProcessor() = default;

    // A reference that reads null once the processor has gone: copied to any thread, called on
    // the message thread.
    using Reference = std::function<CatalogueProcessor*()>;
    virtual Reference reference() = 0;

    virtual VoiceCatalogue& voiceCatalogue() = 0;

    // The account access token: the account the processor serves; empty when signed out.
    virtual juce::String accountToken() const = 0;
    // The session access token: the one replies are checked against; empty when signed out.
    virtual juce::String sessionToken() const = 0;

    // Whether the service connection records the service as reachable.
    virtual bool serviceAvailable() const = 0;

    // The editor open on the processor, when it takes part in the catalogue; else null.
    virtual CatalogueEditor* activeCatalogueEditor() = 0;
};

// What the catalogue uses of the workspace web view host. Message thread.
class CataloguePage
{
public:
    virtual ~CataloguePage() = default;

    // The page has sent its ready event; it renders the model display itself; its document id.
    virtual bool isReady() const = 0;
    virtual bool rendersModelDisplay() const = 0;
    virtual juce::String documentId() const = 0;

    // The reply "teqoModelDisplay" to a ready model-display page showing that document, with the
    // error text when the page is no object.
    virtual void publishModelDisplay (const juce::String& requestId, const juce::String& documentId, const juce::var& page) = 0;

    // "teqoModelDisplayChanged" {"documentId"} to such a page, while the view is visible.
    virtual void publishModelDisplayChanged (const juce::String& documentId) = 0;

    // Sends the state object: forced, or when it changed.
    virtual void publish (bool force) = 0;
};

// What the catalogue uses of the editor. The editor implements it; tests use fakes. Message
// thread.
class CatalogueEditor
{
public:
    virtual ~CatalogueEditor() = default;

    // A reference that reads null once the editor has gone or is being destroyed: copied to any
    // thread, called on the message thread.
    using Reference = std::function<CatalogueEditor*()>;
    virtual Reference reference() = 0;

    // The editor's sign-in flag and the signed-in account's access token.
    virtual bool signedIn() const = 0;
    virtual juce::String signedInToken() const = 0;

    virtual CatalogueProcessor& catalogueProcessor() = 0;
    virtual PersonalCatalogue& personalCatalogue() = 0;

    // The workspace web view host; null while the editor has none.
    virtual CataloguePage* cataloguePage() = 0;
};

// The account the editor serves the page for: its access token when it is signed in with a token
// that equals the processor's account access token, else the empty text. Message thread.
juce::String currentCatalogueAccount (CatalogueEditor& editor);
} // namespace teqo
