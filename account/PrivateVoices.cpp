#include "account/PrivateVoices.h"

#include "account/AccountHost.h"
#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingRequests.h"
#include "account/PrivateVoiceRules.h"
#include "workspace/WorkspaceJson.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
// A longer reply counts as none.
constexpr std::size_t replyCap = 256000;

struct Reply
{
    int status = 0;
    juce::var result;
    juce::String serverMessage;
};

void applyReply (const AccountProcessor::Reference& target, const juce::String& token, std::int64_t generation, bool change,
                 bool detail, const juce::String& requestId, const Reply& reply)
{
    auto* processor = target();

    if (processor == nullptr || processor->backgroundToken() != token)
        return;

    auto& state = processor->accountState().privateVoices;

    if (state.key != token || state.revision != generation)
        return;

    state.busy = false;
    const auto accepted = workspaceJson::isObject (reply.result);

    if (accepted)
    {
        (detail ? state.detail : state.list) = reply.result;

        if (change)
        {
            // The list shows the changed voices without their photos.
            if (auto* listVoices = state.list["voices"].getArray())
            {
                for (const auto& changed : *reply.result["voices"].getArray())
                {
                    for (auto& entry : *listVoices)
                    {
                        if (entry["model_id"] == changed["model_id"] && entry.hasProperty ("model_id"))
                        {
                            entry = workspaceJson::copy (changed);
                            entry.getDynamicObject()->setProperty ("photo", "");
                        }
                    }
                }
            }

            state.completedRequest = requestId;
            processor->dropPersonalCatalogue();
        }

        state.message.clear();
    }
    else
    {
        state.message = reply.serverMessage.isNotEmpty() ? reply.serverMessage : privateVoiceFailureMessage (reply.status);
    }

    if (auto* editor = processor->activeAccountEditor())
        editor->publishWorkspacePage();
}
} // namespace

void requestPrivateVoices (AccountEditor& editor, bool change, const juce::var& payload)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();

    if (! isSignedIn (editor) || ! processor.serviceAvailable())
        return;

    const auto token = editor.editorSession().account.accessToken;
    auto& state = processor.accountState().privateVoices;
    resetPrivateVoices (processor.accountState(), token);

    if (state.busy)
        return;

    state.loaded = true;

    const auto body = change ? privateVoiceChangeBody (payload, token) : privateVoiceReadBody (payload, token);

    if (! body.has_value())
        return;

    const auto requestId = change ? (*body)["change"]["request_id"].toString() : juce::String();
    const auto detail = change || body->hasProperty ("model_id");
    const auto generation = ++state.revision;
    state.busy = true;
    state.message.clear();

    launchBackgroundTask ([target = processor.reference(), token, generation, change, detail, requestId,
                           text = juce::JSON::toString (*body, true)]
    {
        ServiceFailure failure {};
        const auto request = billingRequest::to ("POST", change ? "/user/private-voices/change" : "/user/private-voices/read", replyCap)
                                 .withBody (text, "application/json");
        const auto http = billingRequest::sendWithToken (request, token, failure);
        const auto parsed = http.status != 0 ? http.json() : juce::var();

        Reply reply;
        reply.status = http.status;
        reply.result = http.status == 200 ? privateVoicePublic (parsed) : juce::var();

        if (change)
            reply.serverMessage = privateVoiceServerMessage (parsed);

        juce::MessageManager::callAsync ([target, token, generation, change, detail, requestId, reply]
        {
            applyReply (target, token, generation, change, detail, requestId, reply);
        });
    });

    editor.publishWorkspacePage();
}
} // namespace teqo
