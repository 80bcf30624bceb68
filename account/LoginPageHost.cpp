#include "account/LoginPageHost.h"

#include "account/AccountForms.h"
#include "account/ServiceErrors.h"
#include "service/ServiceConfig.h"
#include "utilities/PageEventScript.h"

namespace teqo
{
namespace
{
namespace text
{
constexpr const char* enterBoth = "Enter your username or email and password.";
constexpr const char* checkBoth = "Check your username and password and try again.";
constexpr const char* checkDetails = "Check your account details and try again.";
constexpr const char* signInFailed = "Could not sign in. Please try again.";
constexpr const char* offline = "You are offline. Connect to the internet and try again.";
} // namespace text

bool isBrowserPhase (const juce::String& state)
{
    return state == "starting" || state == "waiting" || state == "exchanging";
}

juce::var result (const juce::String& status, const juce::String& message)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("status", status);
    object->setProperty ("message", message);
    return object.release();
}

// "version" as the page sends it: a whole number, 0 when absent or of another type.
juce::int64 versionOf (const juce::var& payload)
{
    const auto version = payload.getProperty ("version", {});

    if (version.isInt() || version.isInt64())
        return (juce::int64) version;
    if (version.isDouble() && std::isfinite ((double) version) && (double) version == std::floor ((double) version)
        && std::abs ((double) version) < 1.0e15)
        return (juce::int64) (double) version;
    return 0;
}
} // namespace

juce::String loginPageEventScript (const juce::String& event, const juce::var& payload)
{
    return pageEventScript (event, payload);
}

namespace
{
juce::String decodeText (const juce::String& text)
{
    if (! text.containsChar ('\\'))
        return text;

    std::vector<juce::juce_wchar> in;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        in.push_back (p.getAndAdvance());

    // The code unit of a "\uXXXX" at i, or -1.
    const auto unitAt = [&in] (std::size_t i) -> int
    {
        if (i + 5 >= in.size())
            return -1;
        if (in[i] != '\\' || in[i + 1] != 'u')
            return -1;
        int unit = 0;
        for (std::size_t k = 2; k < 6; ++k)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (in[i + k]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };

    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8());

    for (std::size_t i = 0; i < in.size();)
    {
        const auto unit = unitAt (i);
        if (unit < 0)
        {
            out << juce::String::charToString (in[i]);
            ++i;
            continue;
        }

        i += 6;
        auto character = (juce::juce_wchar) unit;

        if (unit >= 0xd800 && unit <= 0xdbff)
        {
            if (const auto low = unitAt (i); low >= 0xdc00 && low <= 0xdfff)
            {
                character = (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                i += 6;
            }
            else
            {
                character = 0xfffd;
            }
        }
        else if (unit >= 0xdc00 && unit <= 0xdfff)
        {
            character = 0xfffd;
        }
        else if (unit == 0)
        {
            continue;  // a text holds no NUL
        }

        out << juce::String::charToString (character);
    }

    return out;
}
} // namespace

juce::var decodeLoginPageText (const juce::var& payload)
{
    if (payload.isString())
        return decodeText (payload.toString());

    if (const auto* items = payload.getArray())
    {
        juce::Array<juce::var> decoded;
        for (const auto& item : *items)
            decoded.add (decodeLoginPageText (item));
        return decoded;
    }

    if (auto* fields = payload.getDynamicObject())
    {
        auto decoded = std::make_unique<juce::DynamicObject>();
        for (const auto& property : fields->getProperties())
            decoded->setProperty (property.name, decodeLoginPageText (property.value));
        return decoded.release();
    }

    return payload;
}

//==============================================================================
namespace loginChecks
{
juce::String passwordSignIn (const juce::var& payload)
{
    const auto userName = payload.getProperty ("username", {});
    const auto password = payload.getProperty ("password", {});

    if (! userName.isString() || ! password.isString() || userName.toString().trim().isEmpty() || password.toString().isEmpty())
        return text::enterBoth;

    if (userName.toString().length() > 320 || password.toString().length() > 4096)
        return text::checkBoth;

    return {};
}

juce::String accountStep (const juce::String& trimmedUserName, const juce::String& password, bool create, bool automaticUserName)
{
    if (create)
    {
        if (automaticUserName)
        {
            if (trimmedUserName.length() > 40)
                return text::checkDetails;
        }
        else
        {
            if (auto problem = chosenUserNameProblem (trimmedUserName); problem.isNotEmpty())
                return problem;
            if (trimmedUserName.length() > 40)
                return text::checkDetails;
        }
    }
    else if (trimmedUserName.isEmpty() || trimmedUserName.length() > 320 || password.isEmpty())
    {
        return text::checkDetails;
    }

    if (password.length() > 512)
        return text::checkDetails;

    return {};
}
} // namespace loginChecks

//==============================================================================
LoginPageHost::LoginPageHost (LoginView& viewToUse,
                              SignedIn signedIn,
                              std::function<void()> openSignUp,
                              std::function<void()> openPasswordReset,
                              CheckConnection connectionCheck,
                              PasswordSignIn passwordRequest,
                              BrowserSignIn::Request transport,
                              BrowserSignIn::OpenUrl openUrl,
                              LoginPageEnvironment environmentToUse)
    : view (viewToUse),
      environment (std::move (environmentToUse)),
      presentationId (environment.presentationId()),
      onSignedIn (std::move (signedIn)),
      onOpenSignUp (std::move (openSignUp)),
      onOpenPasswordReset (std::move (openPasswordReset)),
      checkConnection (std::move (connectionCheck)),
      passwordSignIn (std::move (passwordRequest)),
      request (std::move (transport))
{
    if (browserSignInSupported)
        browserSignIn = std::make_unique<BrowserSignIn> (
            [this] (const juce::String& state, const juce::String& message) { browserStateChanged (state, message); },
            [this] (const juce::String& userName, const juce::String& token, const juce::String& userId, const juce::StringArray& models)
            { browserSignedIn (userName, token, userId, models); },
            request,
            std::move (openUrl));

    refreshBrowserProviders();
}

LoginPageHost::~LoginPageHost()
{
    // Cancels without a report while the functions it calls back into still exist.
    browserSignIn.reset();
}

std::vector<std::pair<juce::String, juce::var>> LoginPageHost::initialisationData (const juce::String& id, bool browserSupported)
{
    return { { "pluginVersion", clientVersion() },
             { "teqoAuthPlatform", "macos" },
             { "browserSignInSupported", browserSupported },
             { "browserSignInTest", false },
             { "teqoAuthPresentationId", id },
             { "teqoAuthPresentationVersion", 1 } };
}

const std::vector<std::pair<const char*, LoginPageHost::PageEvent>>& LoginPageHost::pageEvents()
{
    static const std::vector<std::pair<const char*, PageEvent>> events {
        { "teqoSignIn", &LoginPageHost::signIn },
        { "teqoBrowserSignIn", &LoginPageHost::handleBrowserSignIn },
        { "teqoAccountAction", &LoginPageHost::openAccountPage },
        { "teqoAuthReady", &LoginPageHost::handleReady },
        { "teqoAuthPresented", &LoginPageHost::handlePresented },
        { "teqoAuthPresentation", &LoginPageHost::handlePresentation },
        { "teqoAuthSubmit", &LoginPageHost::handleSubmit },
    };
    return events;
}

void LoginPageHost::handlePageEvent (const juce::String& event, const juce::var& payload)
{
    for (const auto& [name, handler] : pageEvents())
        if (event == name)
            return (this->*handler) (decodeLoginPageText (payload));
}

void LoginPageHost::emit (const char* event, const juce::var& payload)
{
    view.emitIfVisible (juce::Identifier (event), payload);
}

bool LoginPageHost::ownerIsBusy() const
{
    return authState != nullptr && (bool) authState().getProperty ("busy", false);
}

//==============================================================================
void LoginPageHost::refreshAuthState()
{
    if (authState != nullptr)
        emit ("teqoAuthState", authState());

    if (! browserSignInState.isVoid())
        emit ("teqoBrowserSignInState", browserSignInState);

    if (! browserSignInProviders.isVoid())
        emit ("teqoBrowserSignInProviders", browserSignInProviders);

    refreshBrowserProviders();
}

void LoginPageHost::sendResult (const juce::String& status, const juce::String& message)
{
    lastResult = result (status, message);
    emit ("teqoSignInResult", lastResult);
}

void LoginPageHost::refreshBrowserProviders()
{
    if (browserSignIn == nullptr || providersRequestPending)
        return;

    const auto now = environment.clock();
    if (now - lastProvidersRequest < providersIntervalMs)
        return;

    providersRequestPending = true;
    lastProvidersRequest = now;

    juce::WeakReference<LoginPageHost> weak (this);
    environment.after (providersTimeoutMs, [weak, now]
    {
        if (auto* host = weak.get())
            host->finishProvidersRequest (now, {});
    });

    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("flow", flow);
    request ("options", body.release(), [weak, now, post = environment.post] (juce::var reply)
    {
        post ([weak, now, reply]
        {
            if (auto* host = weak.get())
                host->finishProvidersRequest (now, reply);
        });
    });
}

void LoginPageHost::finishProvidersRequest (double requestedAt, const juce::var& reply)
{
    // The first of the reply and the time-out wins; an answer to an older request is dropped.
    if (! providersRequestPending || lastProvidersRequest != requestedAt)
        return;

    providersRequestPending = false;
    providers.clear();

    if (reply.getProperty ("status", {}).toString() == "success" && reply.getProperty ("flow", {}).toString() == flow)
        if (const auto* offered = reply.getProperty ("providers", {}).getArray())
            for (const auto& provider : *offered)
                if (const auto id = provider.toString(); id == "google" || id == "apple")
                    providers.addIfNotAlreadyThere (id);

    if (browserSignIn != nullptr && ! browserSignIn->isActive())
        browserSignIn->nativeAccountRequested = (bool) reply.getProperty ("native_account", false);

    auto offered = std::make_unique<juce::DynamicObject>();
    offered->setProperty ("google", providers.contains ("google"));
    offered->setProperty ("apple", providers.contains ("apple"));
    browserSignInProviders = offered.release();
    emit ("teqoBrowserSignInProviders", browserSignInProviders);
}

//==============================================================================
void LoginPageHost::browserStateChanged (const juce::String& state, const juce::String& message)
{
    busy = isBrowserPhase (state);

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("status", state);
    object->setProperty ("message", message);
    object->setProperty ("can_create", browserSignIn->accountCanBeCreated());
    object->setProperty ("automatic_username", browserSignIn->usernameIsAutomatic());
    object->setProperty ("existing_email", browserSignIn->emailExists());
    object->setProperty ("provider", browserSignIn->isActive() && browserSignIn->getContinuation().isNotEmpty()
                                         ? browserSignIn->getProvider()
                                         : juce::String());
    browserSignInState = object.release();
    emit ("teqoBrowserSignInState", browserSignInState);

    if (state == "account" && view.isViewShowing())
        view.bringWindowToFront();
}

void LoginPageHost::browserSignedIn (const juce::String& userName, const juce::String& accessToken, const juce::String& userId,
                                     const juce::StringArray& models)
{
    busy = false;
    sendResult ("success", {});

    if (auto signedIn = onSignedIn)
        signedIn (userName, accessToken, userId, models);
}

//==============================================================================
void LoginPageHost::signIn (const juce::var& payload)
{
    if (busy || ! view.isViewShowing() || ownerIsBusy())
        return;

    if (browserSignIn != nullptr && browserSignIn->isActive() && browserSignIn->getContinuation().isNotEmpty())
        accountStep (payload);
    else
        passwordSignInFrom (payload);
}

void LoginPageHost::accountStep (const juce::var& payload)
{
    const auto userName = payload.getProperty ("username", {}).toString().trim();
    const auto password = payload.getProperty ("password", {}).toString();
    const auto create = payload.getProperty ("action", {}).toString() == "create";

    if (const auto failure = loginChecks::accountStep (userName, password, create, browserSignIn->usernameIsAutomatic()); failure.isNotEmpty())
    {
        sendResult ("error", failure);
        return;
    }

    browserSignIn->finishAccount (userName, password, create, (bool) payload.getProperty ("accepted_terms", false));
}

void LoginPageHost::passwordSignInFrom (const juce::var& payload)
{
    if (const auto failure = loginChecks::passwordSignIn (payload); failure.isNotEmpty())
    {
        sendResult ("error", failure);
        return;
    }

    if (passwordSignIn == nullptr)
        return;

    const auto userName = payload["username"].toString().trim();
    busy = true;
    lastResult = juce::var();

    juce::WeakReference<LoginPageHost> weak (this);
    const auto post = environment.post;

    passwordSignIn (
        userName,
        payload["password"].toString(),
        [weak, post, userName] (const juce::String& accessToken, const juce::String& userId, const juce::StringArray& models)
        {
            post ([weak, userName, accessToken, userId, models]
            {
                if (auto* host = weak.get())
                {
                    host->sendResult ("success", {});
                    if (auto signedIn = host->onSignedIn)
                        signedIn (userName, accessToken, userId, models);
                }
            });
        },
        [weak, post] (const juce::String& message)
        {
            post ([weak, message]
            {
                if (auto* host = weak.get())
                {
                    host->busy = false;
                    host->sendResult ("error", publicMessage (message, text::signInFailed));
                }
            });
        });
}

void LoginPageHost::handleBrowserSignIn (const juce::var& payload)
{
    if (browserSignIn == nullptr || ! view.isViewShowing() || ! payload.isString())
        return;

    const auto command = payload.toString();

    if (command == "cancel")
    {
        browserSignIn->cancel (true);
        return;
    }

    if (browserSignIn->isActive() || ! providers.contains (command) || busy)
        return;

    if (authState != nullptr)
    {
        const auto state = authState();
        if ((bool) state.getProperty ("busy", false) || (bool) state.getProperty ("offline", false))
            return;
    }

    browserSignIn->start (clientVersion(), clientOperatingSystem(), command);
}

void LoginPageHost::openAccountPage (const juce::var& payload)
{
    if (busy || ! view.isViewShowing() || ! payload.isString() || ownerIsBusy())
        return;

    const auto action = payload.toString();

    if (action == "website" || action == "terms" || action == "privacy" || action == "support")
    {
        if (environment.openPage != nullptr)
            environment.openPage (juce::URL (action == "website" ? serviceWebBaseUrl() : serviceWebUrl ("/" + action)));
        return;
    }

    if ((action != "signup" && action != "reset") || checkConnection == nullptr)
        return;

    busy = true;
    lastResult = juce::var();

    juce::WeakReference<LoginPageHost> weak (this);
    const auto post = environment.post;

    checkConnection (
        [weak, post, action]
        {
            post ([weak, action]
            {
                auto* host = weak.get();
                if (host == nullptr)
                    return;

                host->busy = false;
                host->sendResult ("idle", {});

                if (auto open = action == "signup" ? host->onOpenSignUp : host->onOpenPasswordReset)
                    open();
            });
        },
        [weak, post] (const juce::String&)
        {
            post ([weak]
            {
                if (auto* host = weak.get())
                {
                    host->busy = false;
                    host->sendResult ("error", text::offline);
                }
            });
        });
}

void LoginPageHost::handleReady (const juce::var&)
{
    refreshAuthState();
}

void LoginPageHost::handlePresented (const juce::var& payload)
{
    if (presented || ! view.isViewShowing())
        return;

    if (versionOf (payload) != 1 || payload.getProperty ("presentationId", {}).toString() != presentationId)
        return;

    presented = true;

    if (onPresentationChanged != nullptr)
        onPresentationChanged();
}

void LoginPageHost::handlePresentation (const juce::var& payload)
{
    if (onAuthPresentation != nullptr)
        onAuthPresentation (payload);
}

void LoginPageHost::handleSubmit (const juce::var& payload)
{
    if (onAuthSubmit != nullptr && view.isViewShowing())
        onAuthSubmit (payload);
}

bool LoginPageHost::handleNavigation (const juce::String& url)
{
    if (url != environment.pageRoot && url != environment.pageRoot + "index.html")
        return false;

    if (presented)
    {
        presented = false;

        if (onPresentationChanged != nullptr)
            onPresentationChanged();
    }

    return true;
}

void LoginPageHost::handlePageEnded()
{
    if (presented)
    {
        presented = false;

        if (onPresentationChanged != nullptr)
            onPresentationChanged();
    }

    // A moment between loads, so that an engine that ends as it starts is not restarted at once,
    // over and over.
    juce::WeakReference<LoginPageHost> weak (this);
    environment.after (reloadDelayMs, [weak]
    {
        if (auto* host = weak.get())
            host->view.loadPage();
    });
}

void LoginPageHost::handleShown()
{
    refreshAuthState();

    if (authState != nullptr || lastResult.isVoid())
        return;

    juce::WeakReference<LoginPageHost> weak (this);
    environment.post ([weak]
    {
        if (auto* host = weak.get(); host != nullptr && host->view.isViewShowing())
            host->emit ("teqoSignInResult", host->lastResult);
    });
}
} // namespace teqo
