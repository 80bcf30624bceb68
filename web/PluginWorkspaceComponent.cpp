#include "web/PluginWorkspaceComponent.h"

#include "account/PaymentPagePolicy.h"
#include "platform/WebEngineLibraries.h"
#include "platform/WorkspaceAppearance.h"
#include "service/ServiceConfig.h"
#include "theme/WorkspaceTheme.h"
#include "utilities/CheckedNumbers.h"
#include "utilities/PageEventScript.h"

#include <cmath>
#include <limits>

namespace
{
using PageEvent = void (teqo::WorkspacePageHost::*) (const juce::var&);

// The page's events that the host handles, in the order they are registered.
constexpr std::pair<const char*, PageEvent> pageEvents[] {
    { "teqoWorkspacePublicResource", &teqo::WorkspacePageHost::handlePublicResource },
    { "teqoWorkspaceReady", &teqo::WorkspacePageHost::handleReady },
    { "teqoWorkspacePresented", &teqo::WorkspacePageHost::handlePresented },
    { "teqoWorkspaceCommand", &teqo::WorkspacePageHost::handleCommand },
    { "teqoWorkspaceViewportReady", &teqo::WorkspacePageHost::handleViewportReady },
    { "teqoWorkspaceFileDropPolicy", &teqo::WorkspacePageHost::handleFileDropPolicy },
    { "teqoWorkspaceFileDropRead", &teqo::WorkspacePageHost::readNativeFileDrop },
    { "teqoWorkspaceLibraryPreview", &teqo::WorkspacePageHost::handleLibraryPreview },
    { "teqoWorkspaceReferencePreview", &teqo::WorkspacePageHost::handleReferencePreview },
    { "teqoWorkspaceReferenceRecord", &teqo::WorkspacePageHost::receiveReferenceRecording },
    { "teqoWorkspaceReferencePrepare", &teqo::WorkspacePageHost::receiveReferencePreparation },
};

// The framework calls the resource provider and the listeners only once the page runs, so
// they may refer to the host while it is still being built.
juce::WebBrowserComponent::Options workspaceOptions (teqo::WorkspacePageHost& host,
                                                     bool hasCatalog,
                                                     const juce::var& publicResources,
                                                     bool captureBusy)
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withUserScript ("document.addEventListener('contextmenu', event => event.preventDefault(), true);")
                       .withUserAgent ("TEQO " + teqo::clientVersion())
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([&host] (const juce::String& path) { return host.provideResource (path); });

    for (const auto& [name, value] : teqo::workspaceInitialisationData (hasCatalog, publicResources, captureBusy))
        options = options.withInitialisationData (name, value);

    for (const auto& [event, handler] : pageEvents)
        options = options.withEventListener (event, [&host, handler = handler] (const juce::var& message) { (host.*handler) (message); });

    return options;
}
} // namespace

PluginWorkspaceComponent::PluginWorkspaceComponent (StateFunction state,
                                                    CommandFunction command,
                                                    ResourceFunction resource,
                                                    CatalogFunction catalog,
                                                    const juce::var& publicResources,
                                                    bool captureBusy,
                                                    teqo::WorkspacePageSource page)
    : juce::WebBrowserComponent (workspaceOptions (*this, catalog != nullptr, publicResources, captureBusy)),
      teqo::WorkspacePageHost (*this,
                               std::move (state),
                               std::move (command),
                               std::move (resource),
                               std::move (catalog),
                               std::move (page),
                               [] { return juce::Time::getMillisecondCounterHiRes(); })
{
    JUCE_ASSERT_MESSAGE_THREAD
    teqo::keepWebEngineLoaded();
    setWantsKeyboardFocus (true);
    applyWorkspaceAppearance();
    retryLoading();
    startTimerHz (publishRateHz);
    attachFileDrop();
}

juce::String PluginWorkspaceComponent::paymentDocumentUrl()
{
    return teqo::paymentDocumentFor (teqo::WorkspacePageSource::service().url);
}

PluginWorkspaceComponent::~PluginWorkspaceComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    fileDrop.detach();
}

void PluginWorkspaceComponent::bindEditor (StateFunction state, CommandFunction command, ResourceFunction resource, CatalogFunction catalog)
{
    JUCE_ASSERT_MESSAGE_THREAD
    teqo::WorkspacePageHost::bindEditor (std::move (state), std::move (command), std::move (resource), std::move (catalog));
    startTimerHz (publishRateHz);
}

void PluginWorkspaceComponent::parkEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    teqo::WorkspacePageHost::parkEditor();
    setVisible (false);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

//==============================================================================
void PluginWorkspaceComponent::visibilityChanged()
{
    juce::WebBrowserComponent::visibilityChanged();
    embeddedWindow.update();
}

void PluginWorkspaceComponent::parentHierarchyChanged()
{
    juce::WebBrowserComponent::parentHierarchyChanged();
    embeddedWindow.update();
    applyWorkspaceAppearance();
    attachFileDrop();
}

void PluginWorkspaceComponent::childrenChanged()
{
    juce::WebBrowserComponent::childrenChanged();
    embeddedWindow.update();
}

void PluginWorkspaceComponent::paint (juce::Graphics& g)
{
    g.fillAll (teqo::workspaceTheme::background);
    juce::WebBrowserComponent::paint (g);
}

void PluginWorkspaceComponent::resized()
{
    [[maybe_unused]] const teqo::WorkspaceResizeScope noAnimation;
    applyWorkspaceAppearance();
    juce::WebBrowserComponent::resized();
    attachFileDrop();
}

bool PluginWorkspaceComponent::pageAboutToLoad (const juce::String& newURL)
{
    return handleNavigation (newURL);
}

bool PluginWorkspaceComponent::pageLoadHadNetworkError (const juce::String&)
{
    handleNetworkError();
    return false; // the web view's own error page is never shown
}

void PluginWorkspaceComponent::newWindowAttemptingToLoad (const juce::String&)
{
    // The page cannot open windows.
}

void PluginWorkspaceComponent::timerCallback()
{
    handleTimer();
}

//==============================================================================
void PluginWorkspaceComponent::navigateTo (const juce::String& url)
{
    goToURL (url);
}

void PluginWorkspaceComponent::emitIfVisible (const juce::Identifier& event, const juce::var& payload)
{
    // Not the framework's own emit: its script carries the payload's characters as they are.
    if (isVisible())
        runScript (teqo::pageEventScript (event.toString(), payload));
}

void PluginWorkspaceComponent::runScript (const juce::String& script)
{
    // The result is not wanted. On Linux the framework reports every script's result and pairs
    // the reports with the waiting callbacks in order, so each script gets one, to keep the
    // results of scripts that do want theirs with their own callbacks.
    evaluateJavascript (script, [] (juce::WebBrowserComponent::EvaluationResult) {});
}

bool PluginWorkspaceComponent::isViewShowing() const
{
    return isShowing();
}

juce::Rectangle<int> PluginWorkspaceComponent::viewBounds() const
{
    return getLocalBounds();
}

void PluginWorkspaceComponent::takeKeyboardFocus()
{
    grabKeyboardFocus();
}

void PluginWorkspaceComponent::placeFileDrop (const teqo::FileDropArea& area)
{
    // The view can only be laid over the page once the page's window exists; a later call
    // (resize, publication, policy) tries again.
    if (fileDrop.getView() == nullptr)
        fileDrop.attachToBrowser (
            *this,
            [this] { return canAcceptFileDrop(); },
            [this] (const juce::StringArray& paths, const juce::String& error) { handleDroppedFiles (paths, error); },
            [this] (bool active) { handleFileDragHover (active); });

    // The page's numbers can be anything: an area that no int rectangle holds hides the view.
    const auto left = teqo::checkedInt (std::floor ((double) area.x));
    const auto top = teqo::checkedInt (std::floor ((double) area.y));
    const auto right = teqo::checkedInt (std::ceil ((double) area.x + (double) area.width));
    const auto bottom = teqo::checkedInt (std::ceil ((double) area.y + (double) area.height));

    if (! left || ! top || ! right || ! bottom || (juce::int64) *right - *left > std::numeric_limits<int>::max()
        || (juce::int64) *bottom - *top > std::numeric_limits<int>::max())
    {
        fileDrop.update ({}, 0.0);
        return;
    }

    fileDrop.update (juce::Rectangle<int>::leftTopRightBottom (*left, *top, *right, *bottom), 0.0);
}

void PluginWorkspaceComponent::detachFileDrop()
{
    fileDrop.detach();
}

void PluginWorkspaceComponent::applyWorkspaceAppearance()
{
    teqo::configureWorkspaceBrowser (*this, teqo::workspaceTheme::background);
}
