#include "account/ModelDisplayReplies.h"

namespace teqo
{
namespace
{
// The editor guard: the editor still exists and has its web view host.
CatalogueEditor* editorWithPage (const CatalogueEditor::Reference& reference)
{
    auto* editor = reference != nullptr ? reference() : nullptr;
    return editor != nullptr && editor->cataloguePage() != nullptr ? editor : nullptr;
}

// The editor is signed in with `token` as the processor's account.
bool servesAccount (CatalogueEditor& editor, const juce::String& token)
{
    const auto current = editor.signedInToken();
    return editor.signedIn() && current.isNotEmpty() && current == editor.catalogueProcessor().accountToken() && current == token;
}

// The account guard: none for an anonymous request.
bool accountHolds (CatalogueEditor& editor, const juce::String& token)
{
    return token.isEmpty() || servesAccount (editor, token);
}

// The page guard: the host's page renders the model display and shows that document.
bool pageShows (CataloguePage& page, const juce::String& documentId)
{
    return page.isReady() && page.rendersModelDisplay() && page.documentId() == documentId;
}

template <typename Apply>
CatalogueReply postedReply (Apply apply)
{
    return [apply = std::move (apply)] (const juce::var& value)
    {
        juce::MessageManager::callAsync ([apply, value] { apply (value); });
    };
}
} // namespace

CatalogueReply deliverModelDisplayPage (CatalogueEditor& editor, const juce::String& requestId,
                                        const juce::String& documentId, const juce::String& token)
{
    return postedReply ([target = editor.reference(), requestId, documentId, token] (const juce::var& page)
    {
        if (auto* current = editorWithPage (target); current != nullptr && accountHolds (*current, token))
            current->cataloguePage()->publishModelDisplay (requestId, documentId, page);
    });
}

CatalogueReply announceModelDisplayRefetch (CatalogueEditor& editor, const juce::String& documentId, const juce::String& token)
{
    auto announce = postedReply ([target = editor.reference(), documentId, token] (const juce::var&)
    {
        auto* current = editorWithPage (target);

        if (current != nullptr && accountHolds (*current, token) && pageShows (*current->cataloguePage(), documentId))
            current->cataloguePage()->publishModelDisplayChanged (documentId);
    });

    return [announce = std::move (announce)] (const juce::var& page)
    {
        if (page.getDynamicObject() != nullptr)
            announce (page);
    };
}

CatalogueReply applyModelFavoriteChange (CatalogueEditor& editor, const juce::String& requestId,
                                         const juce::String& documentId, const juce::String& token)
{
    return postedReply ([processorReference = editor.catalogueProcessor().reference(), target = editor.reference(),
                         requestId, documentId, token] (const juce::var& result)
    {
        auto* processor = processorReference();

        if (processor == nullptr || processor->sessionToken() != token)
            return;

        auto* issuing = editorWithPage (target);

        if (result.getDynamicObject() != nullptr)
        {
            auto& catalogue = processor->voiceCatalogue();
            catalogue.publicDisplay.clear();
            catalogue.personalDisplay.clear();
            ++catalogue.modelFavoritesRevision;
            catalogue.modelFavoritesSavedRequest = requestId;

            // A page that the answer cannot reach learns of the change through the state object.
            auto* active = processor->activeCatalogueEditor();
            auto* activePage = active != nullptr ? active->cataloguePage() : nullptr;

            if (activePage != nullptr && ! (issuing == active && pageShows (*activePage, documentId)))
                activePage->publish (true);
        }

        if (issuing != nullptr && servesAccount (*issuing, issuing->signedInToken()))
            issuing->cataloguePage()->publishModelDisplay (requestId, documentId, result);
    });
}

CatalogueReply deliverReleasePreviews (CatalogueEditor& editor, const juce::String& requestId,
                                       const juce::String& documentId, const juce::String& token)
{
    return postedReply ([target = editor.reference(), requestId, documentId, token] (const juce::var& previews)
    {
        if (auto* current = editorWithPage (target); current != nullptr && servesAccount (*current, token))
            current->cataloguePage()->publishModelDisplay (requestId, documentId, previews);
    });
}
} // namespace teqo
