#include "account/AccountRequests.h"

#include "account/AccountReplies.h"
#include "account/AccountService.h"
#include "account/BackgroundTasks.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
// Sends the JSON body to the path on the pool and hands the reply object (void when the
// request failed) to `onReply`, on the pool thread.
void requestAccountJson (const juce::String& path, const juce::var& body, std::function<void (const juce::var&)> onReply)
{
    auto request = accountService::request ("POST", path, body).withCancel (backgroundTaskShouldExit);

    launchBackgroundTask ([request = std::move (request), onReply = std::move (onReply)]
    {
        onReply (accountReplyObject (ServiceTransport::send (request)));
    });
}

juce::DynamicObject::Ptr bodyFor (const juce::String& userName)
{
    juce::DynamicObject::Ptr body (new juce::DynamicObject());
    body->setProperty ("username", userName);
    return body;
}

void addClient (juce::DynamicObject& body)
{
    body.setProperty ("plugin_version", clientVersion());
    body.setProperty ("os", clientOperatingSystem());
}
} // namespace

void doLogin (const juce::String& userName, const juce::String& password,
              std::function<void (const juce::String&, const juce::String&, const juce::StringArray&)> onSuccess,
              std::function<void (const juce::String&)> onError)
{
    auto body = bodyFor (userName);
    body->setProperty ("password", password);
    addClient (*body);

    requestAccountJson (accountService::loginPath, juce::var (body.get()),
                        [onSuccess = std::move (onSuccess), onError = std::move (onError)] (const juce::var& reply)
    {
        const auto login = readLoginReply (reply);

        if (login.error.isNotEmpty())
            onError (login.error);
        else
            onSuccess (login.accessToken, login.userId, login.models);
    });
}

void getInfo (const juce::String& userName, const juce::String& accessToken,
              std::function<void (std::uint64_t, const juce::StringArray&)> onSuccess,
              std::function<void (const juce::String&)> onError,
              std::function<void (bool)> onPremium,
              std::function<void (const juce::var&)> onProcessingPolicy)
{
    auto body = bodyFor (userName);
    body->setProperty ("access_token", accessToken);
    addClient (*body);

    requestAccountJson (accountService::infoPath, juce::var (body.get()),
                        [onSuccess = std::move (onSuccess), onError = std::move (onError), onPremium = std::move (onPremium),
                         onProcessingPolicy = std::move (onProcessingPolicy)] (const juce::var& reply)
    {
        const auto info = readInfoReply (reply);

        if (info.error.isNotEmpty())
        {
            onError (info.error);
            return;
        }

        if (onPremium != nullptr)
            onPremium (info.premium);

        if (onProcessingPolicy != nullptr)
            onProcessingPolicy (info.processingPolicy);

        onSuccess (info.balance, info.models);
    });
}

void getPayLink (const juce::String& userName, const juce::String& accessToken, const juce::String& daw,
                 std::function<void (const juce::String&)> onSuccess,
                 std::function<void (const juce::String&)> onError)
{
    auto body = bodyFor (userName);
    body->setProperty ("access_token", accessToken);
    addClient (*body);
    body->setProperty ("in_webview", true);
    body->setProperty ("daw", daw);

    requestAccountJson (accountService::payLinkPath, juce::var (body.get()),
                        [onSuccess = std::move (onSuccess), onError = std::move (onError)] (const juce::var& reply)
    {
        const auto payLink = readPayLinkReply (reply);

        if (payLink.error.isNotEmpty())
            onError (payLink.error);
        else
            onSuccess (payLink.link);
    });
}
} // namespace teqo
