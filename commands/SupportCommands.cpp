#include "commands/SupportCommands.h"

#include "account/BackgroundTasks.h"
#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "commands/WorkspaceCommandPage.h"
#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"
#include "utilities/BoundedParsing.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr int maxRequestIdCharacters = 96;
constexpr int connectTimeoutMs = 10000;

// The form's keys, copied into the body in this order.
constexpr const char* formKeys[] { "request_id", "form_token", "topic", "message", "screenshot", "website" };

namespace status
{
constexpr int signedOut = 401;
constexpr int unreachable = 503;
constexpr int notAForm = 400;
constexpr int tooLarge = 413;
} // namespace status

bool isRequestId (const juce::String& text)
{
    const auto length = recipe::characterCount (text);
    return length >= 1 && length <= maxRequestIdCharacters && text.containsOnly ("0123456789abcdefABCDEF-");
}

juce::var replyPayload (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const char*> (body.getData());

    if (body.isEmpty() || ! juce::CharPointer_UTF8::isValidString (bytes, (int) body.getSize()))
        return {};

    return parseJsonValue (body.toString());
}

juce::var supportContext (const CommandProcessor& processor)
{
    const auto environment = processor.environment();
    return workspaceJson::object ({ { "source", processor.inStandaloneProgram() ? "standalone" : "plugin" },
                                    { "version", clientVersion() },
                                    { "format", environment.format },
                                    { "os", environment.os },
                                    { "daw", environment.daw } });
}

// On the message thread: the answer goes to the page of the editor that sent the request, as 401
// when its account changed meanwhile.
void deliver (const std::function<WorkspaceCommandEditor*()>& editorPointer, const SupportRequest& request, const SupportReply& reply)
{
    auto* editor = editorPointer != nullptr ? editorPointer() : nullptr;
    auto* page = editor != nullptr ? editor->commandPage() : nullptr;

    if (page == nullptr)
        return;

    const auto account = editor->account();

    if (account.accessToken != request.accessToken || account.userId != request.userId)
        page->publishSupport (request.requestId, request.documentId, status::signedOut, {});
    else
        page->publishSupport (request.requestId, request.documentId, reply.status, reply.payload);
}

CommandEnd support (WorkspaceCommandEditor& editor, const CommandPayload& payload, const SupportServices& services)
{
    const auto requestId = payload.text ("requestId");
    const auto documentId = payload.text ("documentId");
    auto* page = editor.commandPage();

    if (page == nullptr || ! page->isPresented() || documentId != page->documentId() || ! isRequestId (requestId))
        return CommandEnd::quiet;

    const auto answer = [&] (int code)
    {
        page->publishSupport (requestId, documentId, code, {});
        return CommandEnd::quiet;
    };

    const auto account = editor.account();
    auto& processor = editor.commandProcessor();

    if (! account.signedIn || account.accessToken.isEmpty() || account.accessToken != processor.accountToken() || account.userId.isEmpty())
        return answer (status::signedOut);

    if (! processor.serviceAvailable())
        return answer (status::unreachable);

    SupportRequest request { payload.action() == "supportSession", requestId, documentId, {}, account.accessToken, account.userId };
    juce::var body (new juce::DynamicObject());

    if (! request.session)
    {
        // The framework counts an array as an object too: every form key of one reads as absent.
        const auto form = payload["payload"];

        if (! form.isObject())
            return answer (status::notAForm);

        for (const auto* key : formKeys)
            body.getDynamicObject()->setProperty (key, form[key]);

        body.getDynamicObject()->setProperty ("access_token", account.accessToken);
        body.getDynamicObject()->setProperty ("context", supportContext (processor));
    }

    request.body = juce::JSON::toString (body, false);

    if (request.body.getNumBytesAsUTF8() >= refusedSupportBodyBytes)
        return answer (status::tooLarge);

    auto editorPointer = editor.callbackPointer();
    auto task = [exchange = services.exchange, request, editorPointer]
    {
        const auto reply = exchange (request);
        juce::MessageManager::callAsync ([editorPointer, request, reply] { deliver (editorPointer, request, reply); });
    };

    // A request that cannot leave is answered as one that found no connection.
    if (services.launch == nullptr || ! services.launch (std::move (task)))
        deliver (editorPointer, request, {});

    return CommandEnd::quiet;
}
} // namespace

SupportReply exchangeSupportRequest (const SupportRequest& request)
{
    auto serviceRequest = ServiceRequest::to ("POST", serviceApiUrl (request.session ? "/v1/support/session" : "/v1/support/requests"))
                              .withBody (request.body, "application/json")
                              .withConnectTimeout (connectTimeoutMs)
                              .withMaxBody (maxSupportReplyBytes)
                              .withCancel (backgroundTaskShouldExit);

    auto failure = ServiceFailure::none;
    const auto reply = ServiceTransport::send (serviceRequest, failure);

    if (failure == ServiceFailure::none)
        return { reply.status, replyPayload (reply.body) };

    if (failure == ServiceFailure::bodyTooLarge)
        return { reply.overCapStatus, {} };

    return {};
}

SupportServices SupportServices::standard()
{
    return { launchBackgroundTask, exchangeSupportRequest };
}

void addSupportCommands (WorkspaceCommandTable& table, SupportServices services)
{
    const auto handler = [services = std::move (services)] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        return support (editor, payload, services);
    };

    table.setHandler ("supportSession", handler);
    table.setHandler ("supportRequest", handler);
}
} // namespace teqo
