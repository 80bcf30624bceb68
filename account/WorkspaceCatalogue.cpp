#include "account/WorkspaceCatalogue.h"

#include "account/VoiceModelRecords.h"
#include "service/ServiceConfig.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr const char* personalVoicesLoadFailure = "Your personal voices could not load. Try refreshing your library.";

juce::var catalogState (const juce::var& models, bool loading)
{
    return workspaceJson::object ({ { "models", models.isArray() ? models : catalogueValue::array() }, { "loading", loading } });
}

// Applies a personal reply on the message thread, unless a newer refresh, a sign-out or another
// account made it obsolete.
void applyPersonalReply (CatalogueEditor* editor, const juce::String& account, int generation, bool success, const juce::var& models)
{
    if (editor == nullptr)
        return;

    auto& personal = editor->personalCatalogue();

    if (generation != personal.workspaceCatalogGeneration || ! editor->signedIn() || account != editor->signedInToken())
        return;

    auto& catalog = personal.workspaceCatalog;
    if (catalog.getDynamicObject() == nullptr)
        catalog = catalogState ({}, false);

    auto& fields = *catalog.getDynamicObject();
    if (success)
        fields.setProperty ("models", models);

    fields.setProperty ("loading", false);
    fields.setProperty ("error", success ? juce::String() : juce::String (personalVoicesLoadFailure));

    editor->catalogueProcessor().voiceCatalogue().workspaceCatalogCache = catalog.clone();

    if (auto* page = editor->cataloguePage())
        page->publish (true);
}

void requestPersonalModels (CatalogueEditor& editor, const juce::String& account, int generation)
{
    const auto body = recipe::jsonText (workspaceJson::object ({ { "access_token", account } }));

    WorkspaceModelDisplay::fetchHttp (serviceApiUrl (WorkspaceModelDisplay::listPath), body,
                                      [target = editor.reference(), account, generation] (int status, const juce::var& reply)
    {
        const auto success = status == 200 && reply["models"].isArray();
        const auto models = success ? personalWorkspaceModels (reply) : catalogueValue::array();

        juce::MessageManager::callAsync ([target, account, generation, success, models]
        {
            applyPersonalReply (target(), account, generation, success, models);
        });
    });
}
} // namespace

juce::String currentCatalogueAccount (CatalogueEditor& editor)
{
    const auto token = editor.signedInToken();
    return editor.signedIn() && token.isNotEmpty() && token == editor.catalogueProcessor().accountToken() ? token : juce::String();
}

void refreshWorkspaceCatalog (CatalogueEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto account = currentCatalogueAccount (editor);
    auto& personal = editor.personalCatalogue();
    auto& shared = editor.catalogueProcessor().voiceCatalogue();

    // A page with the model display pages through the personal scope itself.
    if (auto* page = editor.cataloguePage(); page != nullptr && page->rendersModelDisplay())
    {
        personal.workspaceCatalogAccount = account;

        if (shared.workspaceCatalogAccount != account)
        {
            shared.personalDisplay.clear();
            shared.workspaceCatalogAccount = account;
        }

        ++personal.workspaceCatalogGeneration;
        personal.workspaceCatalog = catalogState ({}, false);
        return;
    }

    // Another account's list is forgotten before anything is shown.
    if (shared.workspaceCatalogAccount != account)
    {
        shared.workspaceCatalogCache = juce::var();
        shared.workspaceCatalogAccount = account;
    }

    const auto shownModels = account.isNotEmpty() && account == personal.workspaceCatalogAccount
                                 ? personal.workspaceCatalog["models"]
                                 : shared.workspaceCatalogCache["models"].clone();

    personal.workspaceCatalogAccount = account;
    const auto generation = ++personal.workspaceCatalogGeneration;
    personal.workspaceCatalog = catalogState (shownModels, account.isNotEmpty());

    if (account.isNotEmpty())
        requestPersonalModels (editor, account, generation);
}

void alignWorkspaceCatalog (CatalogueEditor& editor)
{
    if (currentCatalogueAccount (editor) != editor.personalCatalogue().workspaceCatalogAccount)
        refreshWorkspaceCatalog (editor);
}

CatalogueKeys catalogueKeys (CatalogueEditor& editor)
{
    const auto& catalog = editor.personalCatalogue().workspaceCatalog;
    const auto& shared = editor.catalogueProcessor().voiceCatalogue();
    return { catalog.clone(), recipe::isTrue (catalog["loading"]), shared.modelFavoritesRevision, shared.modelFavoritesSavedRequest };
}
} // namespace teqo
