#include "web/LoginComponent.h"

#include "account/LoginPageFiles.h"
#include "platform/WorkspaceAppearance.h"
#include "service/ServiceConfig.h"

namespace
{
std::optional<juce::WebBrowserComponent::Resource> loginResource (const juce::String& path)
{
    const auto file = teqo::loginPageFile (path);
    if (! file.has_value())
        return std::nullopt;

    // A fresh copy of the file for every request.
    const auto* bytes = static_cast<const std::byte*> (file->data);
    return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + file->size), file->mimeType };
}

teqo::LoginPageEnvironment withPresentationId (teqo::LoginPageEnvironment environment, const juce::String& id)
{
    environment.presentationId = [id] { return id; };
    environment.pageRoot = juce::WebBrowserComponent::getResourceProviderRoot();
    return environment;
}
} // namespace

juce::WebBrowserComponent::Options LoginComponent::makeOptions (teqo::LoginPageHost& host, const juce::String& id,
                                                                bool browserSupported)
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withUserScript ("document.addEventListener('contextmenu', event => event.preventDefault(), true);")
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withUserAgent ("TEQO " + teqo::clientVersion())
                       .withNativeIntegrationEnabled();

    // The presentation version goes last.
    const auto data = initialisationData (id, browserSupported);
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        options = options.withInitialisationData (data[i].first, data[i].second);

    options = options.withResourceProvider (loginResource);

    // The framework calls the listeners only once the page runs, so they may refer to the host
    // while it is still being built.
    for (const auto& [event, handler] : pageEvents())
        options = options.withEventListener (event, [&host, name = juce::String (event)] (const juce::var& payload)
                                             { host.handlePageEvent (name, payload); });

    return options.withInitialisationData (data.back().first, data.back().second);
}

LoginComponent::LoginComponent (SignedIn signedIn,
                                std::function<void()> openSignUp,
                                std::function<void()> openPasswordReset,
                                CheckConnection connectionCheck,
                                PasswordSignIn passwordRequest,
                                BrowserSignIn::Request transport,
                                BrowserSignIn::OpenUrl openUrl,
                                teqo::LoginPageEnvironment pageEnvironment)
    : LoginComponent (juce::Uuid().toString(), std::move (signedIn), std::move (openSignUp), std::move (openPasswordReset),
                      std::move (connectionCheck), std::move (passwordRequest), std::move (transport), std::move (openUrl),
                      std::move (pageEnvironment))
{
}

LoginComponent::LoginComponent (const juce::String& id,
                                SignedIn signedIn,
                                std::function<void()> openSignUp,
                                std::function<void()> openPasswordReset,
                                CheckConnection connectionCheck,
                                PasswordSignIn passwordRequest,
                                BrowserSignIn::Request transport,
                                BrowserSignIn::OpenUrl openUrl,
                                teqo::LoginPageEnvironment pageEnvironment)
    : juce::WebBrowserComponent (makeOptions (*this, id, true)),
      teqo::LoginPageHost (*this, std::move (signedIn), std::move (openSignUp), std::move (openPasswordReset),
                           std::move (connectionCheck), std::move (passwordRequest), std::move (transport), std::move (openUrl),
                           withPresentationId (std::move (pageEnvironment), id))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName ("TEQO sign in");

    if (auto* signIn = getBrowserSignIn())
        signIn->wordmarkPng = teqo::loginPageLogoPng();

    applyAppearance();
    loadPage();
}

LoginComponent::~LoginComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
}

//==============================================================================
void LoginComponent::visibilityChanged()
{
    juce::WebBrowserComponent::visibilityChanged();
    embeddedWindow.update();

    if (isShowing())
    {
        applyAppearance();
        handleShown();
    }
}

void LoginComponent::parentHierarchyChanged()
{
    juce::WebBrowserComponent::parentHierarchyChanged();
    embeddedWindow.update();
    applyAppearance();
}

void LoginComponent::childrenChanged()
{
    juce::WebBrowserComponent::childrenChanged();
    embeddedWindow.update();
}

void LoginComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));
    juce::WebBrowserComponent::paint (g);
}

void LoginComponent::resized()
{
    [[maybe_unused]] const teqo::WorkspaceResizeScope noAnimation;
    applyAppearance();
    juce::WebBrowserComponent::resized();
}

bool LoginComponent::pageAboutToLoad (const juce::String& newURL)
{
    return handleNavigation (newURL);
}

bool LoginComponent::pageLoadHadNetworkError (const juce::String&)
{
    // A web engine that ends takes the page's window with it; the page is loaded again.
    if (! embeddedWindow.hasWindow())
        handlePageEnded();

    return false; // no error page
}

//==============================================================================
void LoginComponent::emitIfVisible (const juce::Identifier& event, const juce::var& payload)
{
    // As the framework's emit-if-visible, but as an ASCII script (see loginPageEventScript).
    // Each script gets a result callback: the framework pairs results with callbacks in order.
    if (isVisible())
        evaluateJavascript (teqo::loginPageEventScript (event.toString(), payload), [] (juce::WebBrowserComponent::EvaluationResult) {});
}

bool LoginComponent::isViewShowing() const
{
    return isShowing();
}

void LoginComponent::bringWindowToFront()
{
    if (auto* window = getTopLevelComponent())
        window->toFront (true);
}

void LoginComponent::loadPage()
{
    goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

void LoginComponent::applyAppearance()
{
    teqo::configureWorkspaceBrowser (*this, juce::Colour (backgroundArgb));
}
