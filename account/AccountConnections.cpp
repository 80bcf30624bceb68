#include "account/AccountConnections.h"

#include "account/AccountProfile.h"
#include "account/AccountService.h"
#include "account/BrowserSignInReplies.h"
#include "service/AccessToken.h"
#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"

#include <juce_graphics/juce_graphics.h>

namespace teqo
{
namespace
{
constexpr int connectTimeoutMs = 10000;
constexpr int maxPasswordLength = 512;

namespace message
{
constexpr const char* notVerified = "Could not verify your account. Try again.";
constexpr const char* otherAccount = "That provider is already connected to a different TEQO account.";
constexpr const char* expired = "This connection expired. Try again.";
constexpr const char* notConnected = "Could not connect your account. Try again.";
constexpr const char* notConfirmed = "Could not confirm this account. Use your TEQO password or try again.";
constexpr const char* chooseConnected = "Choose the provider account already connected to this TEQO account.";
constexpr const char* canceled = "Connection canceled.";
constexpr const char* notLoaded = "Your connections could not load. Try again.";
} // namespace message

juce::var emptyList()
{
    return juce::Array<juce::var>();
}

bool photoDecodes (const juce::String& photo)
{
    return accountProfilePhoto (photo).isValid();
}
} // namespace

AccountConnections::AccountConnections (juce::String name, juce::String id, juce::String token, std::function<void()> changed,
                                        Reader providerReader, BrowserSignIn::Request transport, BrowserSignIn::OpenUrl browser,
                                        bool previewMode)
    : accountName (std::move (name)),
      userId (std::move (id)),
      accessToken (std::move (token)),
      onChanged (std::move (changed)),
      reader (std::move (providerReader)),
      request (std::move (transport)),
      openUrl (std::move (browser)),
      preview (previewMode)
{
    if (! request)
        request = [token = accessToken] (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done)
        {
            BrowserSignIn::requestWithSession (endpoint, body, std::move (done), token);
        };
}

AccountConnections::~AccountConnections()
{
    ++generation;
    verifySignIn.reset();
    connectSignIn.reset();
    masterReference.clear();
}

void AccountConnections::read (const juce::String& token, bool privateTest, std::function<void (int, juce::var)> done)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("private_test", privateTest);
    const auto bodyText = juce::JSON::toString (juce::var (body), true);

    launchBackgroundTask ([token, bodyText, done = std::move (done)]
    {
        if (! done)
            return;

        // A token that may not go into a header sends nothing.
        if (! validAccessToken (token))
        {
            done (0, {});
            return;
        }

        const auto connectionsRequest = ServiceRequest::to ("POST", serviceApiUrl (accountService::socialConnectionsPath))
                                 .withBody (bodyText, "application/json")
                                 .withNoStore()
                                 .withBearer (token)
                                 .withConnectTimeout (connectTimeoutMs)
                                 .withMaxBody (browserSignIn::connectionsReplyCap)
                                 .withCancel ([] { return backgroundTaskShouldExit(); });
        const auto reply = ServiceTransport::send (connectionsRequest);
        done (reply.status, reply.body.isEmpty() ? juce::var() : browserSignIn::parseReplyJson (reply.bodyText()));
    });
}

void AccountConnections::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (loading || (connectSignIn != nullptr && connectSignIn->isActive()) || ! reader)
        return;

    loading = true;
    const auto readGeneration = ++generation;
    const juce::WeakReference<AccountConnections> weak (this);

    reader ([weak, readGeneration] (int status, juce::var reply)
    {
        // Checked here, on the pool thread: the photos are decoded.
        const auto read = browserSignIn::readConnectionsReply (status, reply, photoDecodes);

        juce::MessageManager::callAsync ([weak, readGeneration, status, providers = read.providers, uid = read.uid]
        {
            if (auto* self = weak.get(); self != nullptr && self->generation == readGeneration)
                self->applyRead (status, providers, uid);
        });
    });

    if (onChanged)
        onChanged();
}

void AccountConnections::applyRead (int status, const juce::var& result, const juce::String& uid)
{
    loaded = true;
    loading = false;

    if (result.isArray())
    {
        if (userId.isNotEmpty() && userId != uid)
        {
            supported = false;
            providers = emptyList();

            if (onChanged)
                onChanged();
            return;
        }

        userId = uid;
        supported = true;
        providers = result;
    }
    else if (status == 200 || status == 404 || status == 405)
    {
        supported = false;
        providers = emptyList();
    }
    else if (providers.size() > 0)
    {
        message = message::notLoaded;
    }

    if (result.isArray() && photoOfferPending)
    {
        photoOfferPending = false;
        previewPhoto (provider, true);
    }

    if (onChanged)
        onChanged();
}

std::unique_ptr<BrowserSignIn> AccountConnections::makeSignIn (BrowserSignIn::StateReport report, BrowserSignIn::SignedIn signedIn)
{
    auto signIn = std::make_unique<BrowserSignIn> (std::move (report), std::move (signedIn), request, openUrl);
    signIn->handoff = handoff;
    signIn->environment = signInEnvironment;
    // The framework's copy assignment hands a null pointer to memcpy for an empty block.
    if (! wordmarkPng.isEmpty())
        signIn->wordmarkPng = wordmarkPng;
    signIn->nativeAccountRequested = true;
    return signIn;
}

void AccountConnections::start (const juce::String& chosenProvider, const juce::String& version, const juce::String& system)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto listed = false;

    if (const auto* records = providers.getArray())
        for (const auto& record : *records)
            listed = listed || record.getProperty ("provider", {}).toString() == chosenProvider;

    if (! supported || loading || (connectSignIn != nullptr && connectSignIn->isActive()) || ! listed)
        return;

    verifySignIn.reset();
    connectSignIn.reset();
    ++generation;

    provider = chosenProvider;
    phase = "starting";
    message.clear();
    photoOffer = juce::var();
    pluginVersion = version;
    os = system;

    const juce::WeakReference<AccountConnections> weak (this);
    connectSignIn = makeSignIn (
        [weak] (const juce::String& state, const juce::String& text)
        {
            if (auto* self = weak.get())
                self->connectReport (state, text);
        },
        [] (const juce::String&, const juce::String&, const juce::String&, const juce::StringArray&) {});
    connectSignIn->accountConnection = true;
    connectSignIn->start (pluginVersion, os, provider);
}

void AccountConnections::markConnected (const juce::String& connectedProvider)
{
    // A new list rather than a changed record: a snapshot handed out earlier stays as it was.
    juce::Array<juce::var> updated;

    if (const auto* records = providers.getArray())
    {
        for (const auto& record : *records)
        {
            if (record.getProperty ("provider", {}).toString() != connectedProvider)
            {
                updated.add (record);
                continue;
            }

            auto* copy = new juce::DynamicObject();
            copy->setProperty ("provider", record.getProperty ("provider", {}));
            copy->setProperty ("connected", true);
            copy->setProperty ("photo", record.getProperty ("photo", {}));
            updated.add (juce::var (copy));
        }
    }

    providers = updated;
}

void AccountConnections::connectReport (const juce::String& state, const juce::String& text)
{
    if (state == "connected")
    {
        phase = "connected";
        message = juce::String (provider == "google" ? "Google" : "Apple") + (preview ? " connection preview completed." : " connected.");
        markConnected (provider);
        photoOfferPending = true;

        const juce::WeakReference<AccountConnections> weak (this);

        if (onChanged)
            onChanged();

        if (weak != nullptr)
            refresh();
        return;
    }

    phase = state;

    if (state == "account")
        message = text.isNotEmpty() ? message::notVerified : "";
    else if (state == "error")
        message = text.contains ("different TEQO account")              ? message::otherAccount
                : (text.contains ("expired") || text.contains ("ended")) ? message::expired
                                                                          : message::notConnected;
    else
        message.clear();

    if (onChanged)
        onChanged();
}

bool AccountConnections::inAccountStep() const
{
    return connectSignIn != nullptr && connectSignIn->isActive() && connectSignIn->getContinuation().isNotEmpty()
        && (verifySignIn == nullptr || ! verifySignIn->isActive());
}

void AccountConnections::confirmPassword (const juce::String& password)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (inAccountStep() && password.isNotEmpty() && password.length() <= maxPasswordLength)
        connectSignIn->finishAccount (accountName, password, false, false);
}

void AccountConnections::verifyWith (const juce::String& otherProvider)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! inAccountStep() || ! available (otherProvider) || otherProvider == provider)
        return;

    verifySignIn.reset();
    phase = "verifying";
    message.clear();

    const juce::WeakReference<AccountConnections> weak (this);
    verifySignIn = makeSignIn (
        [weak] (const juce::String& state, const juce::String&)
        {
            if (auto* self = weak.get())
                self->verifyReport (state);
        },
        [weak] (const juce::String& userName, const juce::String& token, const juce::String& uid, const juce::StringArray&)
        {
            if (auto* self = weak.get())
                self->verifySignedIn (userName, token, uid);
        });
    verifySignIn->start (pluginVersion, os, otherProvider);

    if (weak != nullptr && onChanged)
        onChanged();
}

void AccountConnections::verifyReport (const juce::String& state)
{
    if (state == "error" || state == "account")
    {
        if (state == "account" && verifySignIn != nullptr)
            verifySignIn->cancel (false);

        phase = "account";
        message = message::notConfirmed;
    }

    if (onChanged)
        onChanged();
}

void AccountConnections::verifySignedIn (const juce::String& userName, const juce::String& token, const juce::String& uid)
{
    if (connectSignIn == nullptr || ! connectSignIn->isActive() || connectSignIn->getContinuation().isEmpty())
        return;

    if (userName != accountName || uid != userId)
    {
        phase = "account";
        message = message::chooseConnected;

        if (onChanged)
            onChanged();
        return;
    }

    // The other provider's session proves the account.
    connectSignIn->confirmAccountWithSession (token);
}

void AccountConnections::cancel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++generation;
    verifySignIn.reset();
    connectSignIn.reset();
    loading = false;
    phase = "idle";
    message = message::canceled;
    photoOffer = juce::var();
    photoOfferPending = false;

    if (onChanged)
        onChanged();
}

void AccountConnections::previewPhoto (const juce::String& chosenProvider, bool fromConnection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if ((connectSignIn != nullptr && connectSignIn->isActive()) || ! available (chosenProvider))
        return;

    if (const auto* records = providers.getArray())
    {
        for (const auto& record : *records)
        {
            const auto photo = record.getProperty ("photo", {}).toString();

            if (record.getProperty ("provider", {}).toString() != chosenProvider || photo.isEmpty())
                continue;

            auto* offer = new juce::DynamicObject();
            offer->setProperty ("provider", chosenProvider);
            offer->setProperty ("photo", photo);
            offer->setProperty ("fromConnection", fromConnection);
            photoOffer = offer;

            if (onChanged)
                onChanged();
            return;
        }
    }
}

void AccountConnections::dismissPhoto()
{
    JUCE_ASSERT_MESSAGE_THREAD
    photoOffer = juce::var();
    photoOfferPending = false;

    if (onChanged)
        onChanged();
}

bool AccountConnections::available (const juce::String& chosenProvider, bool) const
{
    if (const auto* records = providers.getArray())
        for (const auto& record : *records)
            if (record.getProperty ("provider", {}).toString() == chosenProvider && (bool) record.getProperty ("connected", false))
                return true;

    return false;
}

juce::var AccountConnections::snapshot() const
{
    auto* state = new juce::DynamicObject();
    state->setProperty ("supported", supported);
    state->setProperty ("loaded", loaded);
    state->setProperty ("loading", loading);
    state->setProperty ("preview", preview);
    state->setProperty ("providers", providers);
    state->setProperty ("phase", phase);
    state->setProperty ("provider", provider);
    state->setProperty ("message", message);
    state->setProperty ("photoOffer", photoOffer);
    return state;
}
} // namespace teqo
