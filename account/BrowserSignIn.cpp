#include "account/BrowserSignIn.h"

#include "account/AccountService.h"
#include "account/BrowserSignInReplies.h"
#include "service/AccessToken.h"
#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"
#include "workspace/WorkspaceJson.h"

#include <algorithm>

namespace
{
namespace browserAuth = teqo::browserAuth;
namespace replies = teqo::browserSignIn;
using teqo::workspaceJson::object;

constexpr int timerIntervalMs = 250;
constexpr double attemptLimitMs = 300000.0;
constexpr double afterCodeLimitMs = 60000.0;
constexpr double retryStepMs = 2000.0;
constexpr int maxRetriedAttempts = 2;
constexpr int connectTimeoutMs = 10000;
constexpr const char* loopbackFlow = "pkce-loopback-v1";

namespace message
{
const juce::String finishing = juce::CharPointer_UTF8 ("Finishing sign-in\xe2\x80\xa6");
const juce::String connecting = juce::CharPointer_UTF8 ("Connecting your account\xe2\x80\xa6");
const juce::String confirming = juce::CharPointer_UTF8 ("Confirming your account\xe2\x80\xa6");
constexpr const char* checkingConnection = "Checking your connection. TEQO will continue automatically.";
constexpr const char* expired = "Browser sign-in expired. Start again or sign in with your password.";
constexpr const char* notVerified = "Could not verify this sign-in. Start again from TEQO.";
constexpr const char* notFinished = "Could not finish browser sign-in. Start again or sign in with your password.";
constexpr const char* noModels = "Could not sign in. Please try again.";
constexpr const char* otherAccount = "That provider is already connected to a different TEQO account.";
constexpr const char* notConnected = "Could not connect this account. Start again from Account settings.";
constexpr const char* requestEnded = "This sign-in request has ended. Start again from TEQO.";
constexpr const char* accountNotConnected = "Could not connect your account. Check your details and try again.";
constexpr const char* connectionEnded = "This connection has ended. Start again from Account settings.";
constexpr const char* notConfirmed = "Could not confirm this account. Use your TEQO password or try again.";
constexpr const char* notPrepared = "Could not prepare secure browser sign-in. Sign in with your password or try again.";
constexpr const char* noListener = "Could not open secure browser sign-in on this computer. Sign in with your password or try again.";
constexpr const char* unavailable = "Browser sign-in is unavailable. Sign in with your password or try again.";
constexpr const char* waiting = "Finish signing in in your browser. TEQO will continue automatically.";
constexpr const char* noBrowser = "Could not open your browser. Sign in with your password or try again.";
constexpr const char* notAccepted = "This sign-in response could not be accepted. Start again from TEQO.";
constexpr const char* canceled = "Browser sign-in was canceled. You can try again.";
} // namespace message

} // namespace

BrowserSignIn::BrowserSignIn (StateReport stateReport, SignedIn signedIn, Request requestFunction, OpenUrl browser)
    : onStateChanged (std::move (stateReport)),
      onSignedIn (std::move (signedIn)),
      transport (std::move (requestFunction)),
      openUrl (std::move (browser))
{
}

BrowserSignIn::~BrowserSignIn()
{
    cancel (false);
}

void BrowserSignIn::request (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done)
{
    requestWithSession (endpoint, body, std::move (done), {});
}

void BrowserSignIn::requestWithSession (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done,
                                        juce::String accessToken)
{
    const auto carriesToken = endpoint == "start" || endpoint == "native/redeem" || endpoint == "native/finish";

    if (! carriesToken || ! teqo::validAccessToken (accessToken))
        accessToken.clear();

    // The body is written here: a value may not be shared with the pool thread.
    auto request = teqo::ServiceRequest::to ("POST", teqo::serviceApiUrl (teqo::accountService::browserSignInPath + endpoint));

    if (accessToken.isNotEmpty())
        request.withBearer (accessToken);

    request.withBody (juce::JSON::toString (body, true), "application/json")
        .withNoStore()
        .withConnectTimeout (connectTimeoutMs)
        .withMaxBody (replies::replyCap)
        .withCancel ([] { return teqo::backgroundTaskShouldExit(); });

    teqo::launchBackgroundTask ([request = std::move (request), done = std::move (done)]
    {
        const auto reply = teqo::ServiceTransport::send (request);
        if (done)
            done (replies::transportReply (reply.status, reply.body));
    });
}

double BrowserSignIn::now() const
{
    return environment.clock ? environment.clock() : juce::Time::getMillisecondCounterHiRes();
}

void BrowserSignIn::report (const juce::String& stateName, const juce::String& text)
{
    // A copy: the owner may destroy this sign-in from its report.
    if (auto stateReport = onStateChanged)
        stateReport (stateName, text);
}

void BrowserSignIn::start (const juce::String& pluginVersion, const juce::String& os, const juce::String& chosenProvider)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (active || (chosenProvider != "google" && chosenProvider != "apple"))
        return;

    active = true;
    profile = juce::var();
    nativeAccount = nativeAccountRequested;
    canCreate = automaticUsername = existingEmail = false;
    provider = chosenProvider;
    const auto attempt = ++generation;
    const juce::WeakReference<BrowserSignIn> weak (this);

    codeVerifier = environment.makeToken ? environment.makeToken() : juce::String();
    state = environment.makeToken ? environment.makeToken() : juce::String();

    if (! browserAuth::secret (codeVerifier) || ! browserAuth::secret (state))
    {
        cancel (false);
        report ("error", message::notPrepared);
        return;
    }

    pendingCodeReceiver = codeReceiver (attempt);

    if (handoff.open)
    {
        redirectUri = handoff.redirectUri;
    }
    else
    {
        BrowserAuthCallback::Options options { environment.callbackLimits, environment.makeToken, wordmarkPng };
        callback = std::make_unique<BrowserAuthCallback> (state, pendingCodeReceiver, std::move (options));

        if (! callback->begin())
        {
            cancel (false);
            report ("error", message::noListener);
            return;
        }

        redirectUri = callback->getRedirectUri();
    }

    expiresAt = now() + attemptLimitMs;
    report ("starting", {});

    if (weak == nullptr || generation != attempt)
        return;

    auto* body = new juce::DynamicObject();
    body->setProperty ("flow", handoff.open ? handoff.flow : juce::String (loopbackFlow));
    body->setProperty ("plugin_version", pluginVersion);
    body->setProperty ("os", os);
    body->setProperty ("provider", provider);
    body->setProperty ("state", state);
    body->setProperty ("redirect_uri", redirectUri);
    body->setProperty ("code_challenge", browserAuth::challenge (codeVerifier));
    body->setProperty ("code_challenge_method", "S256");

    if (nativeAccount)
        body->setProperty ("native_account", true);
    if (accountConnection)
        body->setProperty ("account_connection", true);

    startTimer (timerIntervalMs);
    perform ("start", juce::var (body), attempt, [this] (const juce::var& reply) { acceptStartReply (reply); });
}

void BrowserSignIn::acceptStartReply (const juce::var& reply)
{
    const auto flow = handoff.open ? handoff.flow : juce::String (loopbackFlow);
    const auto start = replies::readStartReply (reply, flow, nativeAccount, accountConnection);

    if (! start.accepted)
    {
        // Kept so that the cancel tells the service to drop the request.
        if (start.deviceCode.isNotEmpty())
            deviceCode = start.deviceCode;

        cancel (false);
        report ("error", message::unavailable);
        return;
    }

    deviceCode = start.deviceCode;
    expiresAt = std::min (expiresAt, now() + start.expiresInSeconds * 1000.0);
    handoffOpen = (bool) handoff.open;

    // Taken as written: the framework's parsing would escape the "=" of the fragment.
    const auto address = juce::URL::createWithoutParsing (browserAuth::webPageUrl (teqo::serviceWebBaseUrl(), "/browser-sign-in")
                                                         + "#request=" + start.browserCode);
    const auto attempt = generation;
    const juce::WeakReference<BrowserSignIn> weak (this);
    const auto opened = handoff.open ? handoff.open (address, state, pendingCodeReceiver) : (openUrl && openUrl (address));

    if (weak == nullptr || generation != attempt || ! active)
        return;

    if (opened)
    {
        report ("waiting", message::waiting);
    }
    else
    {
        cancel (false);
        report ("error", message::noBrowser);
    }
}

BrowserSignIn::CodeReceiver BrowserSignIn::codeReceiver (std::uint32_t attempt)
{
    const juce::WeakReference<BrowserSignIn> weak (this);

    // Called on the listener thread (or by a handoff): it only posts.
    return [weak, attempt] (juce::String code, bool canceled)
    {
        juce::MessageManager::callAsync ([weak, attempt, code = std::move (code), canceled]
        {
            auto* self = weak.get();

            if (self != nullptr && self->active && self->generation == attempt)
                self->acceptCode (code, canceled);
        });
    };
}

void BrowserSignIn::acceptCode (const juce::String& code, bool canceled)
{
    if (deviceCode.isEmpty() || (! canceled && ! browserAuth::secret (code)))
    {
        cancel (false);
        report ("error", message::notAccepted);
        return;
    }

    if (canceled)
    {
        cancel (false);
        report ("error", message::canceled);
        return;
    }

    authorizationCode = code;

    if (! nativeAccount)
        expiresAt = std::min (expiresAt, now() + afterCodeLimitMs);

    exchange();
}

void BrowserSignIn::perform (const juce::String& endpoint, const juce::var& body, std::uint32_t attempt,
                             std::function<void (const juce::var&)> onReply)
{
    if (! transport)
        return;

    const juce::WeakReference<BrowserSignIn> weak (this);
    auto requestCopy = transport;

    transport (endpoint, body, [weak, attempt, onReply = std::move (onReply), requestCopy, endpoint] (juce::var reply) mutable
    {
        juce::MessageManager::callAsync ([weak, attempt, onReply, requestCopy, endpoint, reply]
        {
            auto* self = weak.get();

            if (self != nullptr && self->active && self->generation == attempt)
            {
                onReply (reply);
                return;
            }

            // A device code that the service issued after the attempt was abandoned is released.
            const auto code = replies::text (reply.getProperty ("device_code", {}));

            if (endpoint == "start" && browserAuth::secret (code) && requestCopy)
                requestCopy ("cancel", object ({ { "device_code", code } }), [] (juce::var) {});
        });
    });
}

juce::var BrowserSignIn::proofBody() const
{
    return object ({ { "device_code", deviceCode },
                     { "authorization_code", authorizationCode },
                     { "code_verifier", codeVerifier },
                     { "state", state },
                     { "redirect_uri", redirectUri } });
}

juce::var BrowserSignIn::accountStepBody (const juce::String& action) const
{
    auto body = proofBody();
    auto* fields = body.getDynamicObject();
    fields->setProperty ("authorization_code", juce::String());
    fields->setProperty ("continuation", continuation);
    fields->setProperty ("action", action);
    return body;
}

void BrowserSignIn::exchange()
{
    if (! active || exchanging || deviceCode.isEmpty())
        return;

    exchanging = true;
    ++exchangeAttempts;
    const auto attempt = generation;
    const juce::WeakReference<BrowserSignIn> weak (this);
    report ("exchanging", message::finishing);

    if (weak == nullptr || generation != attempt)
        return;

    perform (nativeAccount ? "native/redeem" : "redeem", proofBody(), attempt, [this] (const juce::var& reply) { acceptRedeemReply (reply); });
}

void BrowserSignIn::acceptRedeemReply (const juce::var& reply)
{
    exchanging = false;
    const auto status = replies::text (reply.getProperty ("status", {}));

    if (status == "network_error" && exchangeAttempts <= maxRetriedAttempts)
    {
        retryAt = now() + exchangeAttempts * retryStepMs;
        report ("exchanging", message::checkingConnection);
        return;
    }

    if (nativeAccount && status == "needs_account")
    {
        const auto step = replies::readAccountStep (reply);

        if (! step.valid)
        {
            cancel (false);
            report ("error", message::notVerified);
            return;
        }

        continuation = step.continuation;
        authorizationCode.clear();
        exchangeAttempts = 0;
        canCreate = step.canCreate;
        automaticUsername = step.automaticUsername;
        existingEmail = step.existingEmail;

        if (callback != nullptr)
            callback->setOutcome (canCreate ? BrowserAuthCallback::createAccount : BrowserAuthCallback::confirmAccount);

        report ("account", {});
        return;
    }

    acceptSession (reply);
}

void BrowserSignIn::acceptSession (const juce::var& reply)
{
    if (accountConnection)
    {
        if (replies::linkConfirmed (reply, provider))
        {
            complete();
            report ("connected", {});
            return;
        }

        const auto text = (int) reply.getProperty ("http_status", 0) == 409 ? message::otherAccount : message::notConnected;
        cancel (false);
        report ("error", text);
        return;
    }

    const auto session = replies::readSession (reply);

    if (session.verdict == replies::Session::Verdict::invalid)
    {
        cancel (false);
        report ("error", message::notFinished);
        return;
    }

    if (session.verdict == replies::Session::Verdict::noModels)
    {
        finishError (message::noModels);
        return;
    }

    if (! session.profile.isVoid())
        profile = session.profile;

    complete();

    if (auto signedIn = onSignedIn)
        signedIn (session.userName, session.accessToken, session.userId, session.models);
}

void BrowserSignIn::complete()
{
    active = false;
    handoffOpen = false;
    pendingCodeReceiver = nullptr;
    stopTimer();

    // The browser gets its answer before the listener is gone.
    endListener (BrowserAuthCallback::signedIn);
    forgetAttempt();
    ++generation;
}

void BrowserSignIn::endListener (BrowserAuthCallback::Outcome verdict)
{
    if (callback == nullptr)
        return;

    callback->setOutcome (verdict);
    callback.reset();
}

void BrowserSignIn::forgetAttempt()
{
    deviceCode.clear();
    codeVerifier.clear();
    state.clear();
    authorizationCode.clear();
    redirectUri.clear();
    continuation.clear();
    canCreate = automaticUsername = existingEmail = false;
}

void BrowserSignIn::finishAccount (const juce::String& username, const juce::String& password, bool create, bool acceptedTerms)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! active || continuation.isEmpty() || exchanging || (create && ! canCreate))
        return;

    auto body = accountStepBody (create ? "create" : "link");
    auto* fields = body.getDynamicObject();
    fields->setProperty ("username", username);
    fields->setProperty ("password", password);
    fields->setProperty ("accepted_terms", acceptedTerms);

    sendAccountStep (body, message::connecting, message::requestEnded, [] (const juce::var& reply)
    {
        // The service's own words for what is wrong with the details (shown as text).
        const auto said = replies::text (reply.getProperty ("message", {}));
        return said.isNotEmpty() ? said : juce::String (message::accountNotConnected);
    });
}

void BrowserSignIn::confirmAccountWithSession (const juce::String& confirmationToken)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! accountConnection || ! active || continuation.isEmpty() || exchanging || ! teqo::validAccessToken (confirmationToken))
        return;

    auto body = accountStepBody ("confirm");
    body.getDynamicObject()->setProperty ("confirmation_token", confirmationToken);

    sendAccountStep (body, message::confirming, message::connectionEnded,
                     [] (const juce::var&) { return juce::String (message::notConfirmed); });
}

void BrowserSignIn::sendAccountStep (const juce::var& body, const juce::String& progress, const juce::String& endedMessage,
                                     std::function<juce::String (const juce::var&)> refusal)
{
    exchanging = true;
    const auto attempt = generation;
    const juce::WeakReference<BrowserSignIn> weak (this);
    report ("exchanging", progress);

    if (weak == nullptr || generation != attempt)
        return;

    perform ("native/finish", body, attempt, [this, endedMessage, refusal = std::move (refusal)] (const juce::var& reply)
    {
        exchanging = false;

        if (replies::text (reply.getProperty ("status", {})) == "success")
        {
            acceptSession (reply);
        }
        else if ((int) reply.getProperty ("http_status", 0) == 410)
        {
            cancel (false);
            report ("error", endedMessage);
        }
        else
        {
            // The account step stays open: it may be answered again.
            report ("account", refusal (reply));
        }
    });
}

void BrowserSignIn::cancel (bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto keptDeviceCode = deviceCode;

    ++generation;
    active = false;
    exchanging = false;
    exchangeAttempts = 0;
    stopTimer();

    if (handoff.close && handoffOpen)
        handoff.close();

    handoffOpen = false;
    pendingCodeReceiver = nullptr;

    endListener (BrowserAuthCallback::ended);
    forgetAttempt();

    if (browserAuth::secret (keptDeviceCode) && transport)
        transport ("cancel", object ({ { "device_code", keptDeviceCode } }), [] (juce::var) {});

    if (notify)
        report ("idle", {});
}

void BrowserSignIn::finishError (const juce::String& text)
{
    cancel (false);
    report ("error", text);
}

void BrowserSignIn::timerCallback()
{
    const auto time = now();

    if (time >= expiresAt)
    {
        cancel (false);
        report ("error", message::expired);
        return;
    }

    if (! exchanging && continuation.isEmpty() && authorizationCode.isNotEmpty() && exchangeAttempts > 0 && time >= retryAt)
        exchange();
}
