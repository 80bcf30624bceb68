#pragma once

#include "platform/WorkspaceFileDrop.h"
#include "web/EmbeddedWindowVisibility.h"
#include "web/WorkspacePageHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The embedded web view that shows the workspace page, the main user interface. It loads the
// page from the service's web host, runs the page's handshake with a watchdog and retries,
// publishes the workspace state ten times a second when it changed and answers the page's
// requests for clip audio. The editor owns it while it is open; between two editors the
// processor may keep it parked, page loaded. Everything runs on the message thread.
class PluginWorkspaceComponent final : public juce::WebBrowserComponent,
                                       public juce::Timer,
                                       private teqo::WorkspaceView,
                                       public teqo::WorkspacePageHost
{
public:
    // Builds the web view with the page's initialisation data and listeners and starts loading
    // the page. The public resource cache and the capture-busy flag are the processor's at this
    // moment; an empty catalogue function tells the page that it has no catalogue. A page
    // source other than the service's is for pages that the application serves itself.
    PluginWorkspaceComponent (StateFunction state,
                              CommandFunction command,
                              ResourceFunction resource,
                              CatalogFunction catalog,
                              const juce::var& publicResources,
                              bool captureBusy,
                              teqo::WorkspacePageSource page = teqo::WorkspacePageSource::service());

    ~PluginWorkspaceComponent() override;

    // Attaches a parked host to a new editor and restarts the timer.
    void bindEditor (StateFunction, CommandFunction, ResourceFunction, CatalogFunction);

    // Detaches the host from a closing editor: stops the timer, hides the view and takes it
    // out of its parent. The page stays loaded.
    void parkEditor();

    static constexpr int publishRateHz = 10;

    // The payment page's document: "workspace-paylink.html" beside the service's workspace page.
    // Any thread.
    static juce::String paymentDocumentUrl();

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void childrenChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool pageAboutToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;
    void timerCallback() override;

private:
    // teqo::WorkspaceView
    void navigateTo (const juce::String& url) override;
    void emitIfVisible (const juce::Identifier& event, const juce::var& payload) override;
    void runScript (const juce::String& script) override;
    bool isViewShowing() const override;
    juce::Rectangle<int> viewBounds() const override;
    void takeKeyboardFocus() override;
    void placeFileDrop (const teqo::FileDropArea& area) override;
    void detachFileDrop() override;

    // Gives the native web view the workspace background behind the page.
    void applyWorkspaceAppearance();

    teqo::WorkspaceFileDrop fileDrop;
    teqo::EmbeddedWindowVisibility embeddedWindow { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWorkspaceComponent)
};
