#include "web/AccountWebViews.h"

#include "platform/DesktopBrowser.h"
#include "service/ServiceConfig.h"

juce::WebBrowserComponent::Options LoginWebComponent::plainOptions()
{
    return juce::WebBrowserComponent::Options {}
        .withUserScript ("document.addEventListener('contextmenu', event => event.preventDefault(), true);")
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withUserAgent ("TEQO " + teqo::clientVersion());
}

LoginWebComponent::LoginWebComponent (const juce::String& url, std::function<void()> closeFunction)
    : juce::WebBrowserComponent (plainOptions()), onClose (std::move (closeFunction))
{
    JUCE_ASSERT_MESSAGE_THREAD
    goToURL (url);
}

LoginWebComponent::~LoginWebComponent() = default;

bool LoginWebComponent::pageAboutToLoad (const juce::String& newURL)
{
    const auto navigation = teqo::accountPageNavigation (newURL);

    if (navigation.close && onClose != nullptr)
        onClose();

    return navigation.allow;
}

void LoginWebComponent::windowCloseRequest()
{
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
LibraryWebComponent::LibraryWebComponent()
    : juce::WebBrowserComponent (LoginWebComponent::plainOptions())
{
    openPage = teqo::desktopBrowserOpener();
}

LibraryWebComponent::~LibraryWebComponent() = default;

bool LibraryWebComponent::pageAboutToLoad (const juce::String& newURL)
{
    return handleNavigation (newURL);
}

void LibraryWebComponent::pageFinishedLoading (const juce::String& url)
{
    handlePageFinished (url);

    if (onPageFinished != nullptr)
        onPageFinished (url);
}

bool LibraryWebComponent::pageLoadHadNetworkError (const juce::String&)
{
    return true; // the web view keeps its own error handling
}

void LibraryWebComponent::windowCloseRequest()
{
    // A page's script cannot close the view.
}
