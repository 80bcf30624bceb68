#include "commands/CatalogueCommands.h"

#include "account/ModelDisplayReplies.h"
#include "account/ReleasePreviews.h"
#include "account/WorkspaceCatalogue.h"
#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/RecipeValues.h"

#include <optional>

namespace teqo
{
namespace
{
constexpr int maxRequestIdCharacters = 100;
constexpr juce::int64 maxModelId = 2147483647;

juce::int64 wallClockNow()
{
    return juce::Time::currentTimeMillis();
}

// A catalogue command addressed to the page now showing: version 1, a ready page that renders the
// model display, its document, and a request id of 1 to 100 characters.
struct PageRequest
{
    CataloguePage& page;
    juce::String requestId;
    juce::String documentId;

    // The reply "teqoModelDisplay" without a page: the page shows the error text.
    void answerWithError() const { page.publishModelDisplay (requestId, documentId, {}); }
};

// The page request of a command; none when the command must be dropped without a reply.
std::optional<PageRequest> addressedPage (CatalogueEditor& editor, const CommandPayload& payload)
{
    auto* page = editor.cataloguePage();
    const auto requestId = payload.text ("requestId");
    const auto documentId = payload.text ("documentId");
    const auto idLength = recipe::characterCount (requestId);

    if (! payload.isVersionOne() || page == nullptr || ! page->isReady() || ! page->rendersModelDisplay()
        || documentId != page->documentId() || idLength < 1 || idLength > maxRequestIdCharacters)
        return std::nullopt;

    return PageRequest { *page, requestId, documentId };
}

// True while a take is captured, starting, armed or waiting for the microphone: a catalogue
// refetch then waits rather than compete with the take.
bool takeBusy (WorkspaceCommandEditor& editor)
{
    auto& processor = editor.commandProcessor();
    return processor.isCapturing() || processor.isStandaloneRecordStarting() || processor.isCaptureArmed() || processor.isRecordRequested()
        || processor.isMicrophoneRequestPending();
}

CommandEnd releasePreviews (WorkspaceCommandEditor& commandEditor, const CommandPayload& payload)
{
    auto& editor = commandEditor.catalogueEditor();
    const auto request = addressedPage (editor, payload);
    const auto showPreviews = payload["show_previews"];
    const auto token = currentCatalogueAccount (editor);

    if (! request.has_value() || token.isEmpty() || ! (showPreviews.isVoid() || showPreviews.isBool()))
        return CommandEnd::quiet;

    requestReleasePreviews (token, showPreviews, deliverReleasePreviews (editor, request->requestId, request->documentId, token));
    return CommandEnd::quiet;
}

CommandEnd displayModels (WorkspaceCommandEditor& commandEditor, const CommandPayload& payload, const DisplayQueryReader& readQuery)
{
    auto& editor = commandEditor.catalogueEditor();
    const auto request = addressedPage (editor, payload);

    if (! request.has_value())
        return CommandEnd::quiet;

    const auto scope = payload["scope"].isVoid() ? juce::String ("public") : payload.text ("scope");
    const auto personal = scope == "personal";
    const auto token = currentCatalogueAccount (editor);
    auto& processor = editor.catalogueProcessor();
    const auto query = readQuery != nullptr ? readQuery (payload["query"]) : juce::var();

    if (query.getDynamicObject() == nullptr || ! (personal || scope == "public")
        || (personal && (token.isEmpty() || ! processor.serviceAvailable())))
    {
        request->answerWithError();
        return CommandEnd::quiet;
    }

    auto& catalogue = processor.voiceCatalogue();
    auto& display = personal ? catalogue.personalDisplay : catalogue.publicDisplay;
    display.request (query, token, deliverModelDisplayPage (editor, request->requestId, request->documentId, token), payload.flag ("refresh"),
                     {}, ! personal, takeBusy (commandEditor), announceModelDisplayRefetch (editor, request->documentId, token),
                     wallClockNow());
    return CommandEnd::quiet;
}

CommandEnd setModelFavorite (WorkspaceCommandEditor& commandEditor, const CommandPayload& payload)
{
    auto& editor = commandEditor.catalogueEditor();
    const auto request = addressedPage (editor, payload);

    if (! request.has_value())
        return CommandEnd::quiet;

    const auto token = currentCatalogueAccount (editor);
    const auto modelId = payload["modelId"];
    const auto favorite = payload.jsonBoolean ("favorite");

    if (token.isEmpty() || ! editor.catalogueProcessor().serviceAvailable() || ! recipe::isIntegerIn (modelId, 0, maxModelId)
        || ! favorite.has_value())
    {
        request->answerWithError();
        return CommandEnd::quiet;
    }

    WorkspaceModelDisplay::setFavorite (static_cast<int> (modelId), *favorite, token,
                                        applyModelFavoriteChange (editor, request->requestId, request->documentId, token), {});
    return CommandEnd::quiet;
}

CommandEnd refreshCatalog (WorkspaceCommandEditor& commandEditor, const CommandPayload&)
{
    auto& editor = commandEditor.catalogueEditor();
    auto& catalogue = editor.catalogueProcessor().voiceCatalogue();

    if (auto* page = editor.cataloguePage(); page != nullptr && page->rendersModelDisplay())
    {
        catalogue.publicDisplay.clear();
        catalogue.personalDisplay.clear();
    }
    else
    {
        catalogue.publicCatalog.load (true, {}, wallClockNow());
    }

    refreshWorkspaceCatalog (editor);
    return CommandEnd::publish;
}
} // namespace

void addCatalogueCommands (WorkspaceCommandTable& table, DisplayQueryReader readQuery)
{
    table.setHandler ("releasePreviews", releasePreviews);
    table.setHandler ("displayModels", [readQuery = std::move (readQuery)] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        return displayModels (editor, payload, readQuery);
    });
    table.setHandler ("setModelFavorite", setModelFavorite);
    table.setHandler ("refreshCatalog", refreshCatalog);
}
} // namespace teqo
