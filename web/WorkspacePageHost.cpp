#include "web/WorkspacePageHost.h"

#include "account/PublicMediaUrl.h"
#include "service/ServiceConfig.h"
#include "utilities/CheckedNumbers.h"
#include "utilities/JsonText.h"
#include "utilities/PageEventScript.h"
#include "web/LibraryPreviewBridge.h"
#include "workspace/WorkspaceJson.h"

#include <algorithm>

namespace teqo
{
namespace
{
constexpr auto pagePath = "/plugin-workspace/workspace.html";
constexpr int maximumRequiredCapabilities = 32;
constexpr int maximumCapabilityNameLength = 100;
constexpr int minimumPortraitRoots = 1;
constexpr int maximumPortraitRoots = 8;
constexpr int maximumMediaRootLength = 2048;

// The text a state is compared by with the one last sent: compact, since only equality matters.
juce::String stateText (const juce::var& state)
{
    return jsonText (state, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none));
}

bool isIntegral (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

// Versions are whole numbers; a text or a boolean that converts to 1 is not version 1.
bool isVersionOne (const juce::var& value)
{
    return isIntegral (value) && static_cast<juce::int64> (value) == 1;
}

bool textEquals (const juce::var& value, const juce::String& expected)
{
    return value.isString() && value.toString() == expected;
}

juce::int64 int64Or (const juce::var& value, juce::int64 fallback)
{
    return isIntegral (value) || value.isDouble() ? checkedInt64 (value).value_or (fallback) : fallback;
}

// A message without "requiredCapabilities" requires nothing; with it, it must hold a list that
// this side meets (null, like any other non-list, is incompatible).
bool meetsRequiredCapabilities (const juce::var& message, bool hasCatalog)
{
    const auto* object = message.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("requiredCapabilities"))
        return true;

    const auto* entries = object->getProperty ("requiredCapabilities").getArray();
    if (entries == nullptr || entries->size() > maximumRequiredCapabilities)
        return false;

    const auto table = workspaceCapabilities (hasCatalog);

    for (const auto& entry : *entries)
    {
        const auto& name = entry["name"];
        const auto& version = entry["version"];
        const auto nameLength = name.toString().length();

        if (! name.isString() || nameLength < 1 || nameLength > maximumCapabilityNameLength)
            return false;

        if (! isIntegral (version) || static_cast<juce::int64> (version) < 1)
            return false;

        if (int64Or (table[juce::Identifier (name.toString())], 0) < static_cast<juce::int64> (version))
            return false;
    }

    return true;
}

bool isMediaRoot (const juce::var& value)
{
    const auto text = value.toString();
    return value.isString() && text.length() <= maximumMediaRootLength && text.endsWithChar ('/')
        && isCanonicalPublicMediaUrl (text);
}

// All entries valid, duplicates dropped; any bad entry empties the list.
juce::StringArray portraitRootsOf (const juce::var& roots)
{
    const auto* entries = roots.getArray();
    if (entries == nullptr || entries->size() < minimumPortraitRoots || entries->size() > maximumPortraitRoots)
        return {};

    juce::StringArray accepted;
    for (const auto& entry : *entries)
    {
        if (! isMediaRoot (entry))
            return {};
        accepted.addIfNotAlreadyThere (entry.toString());
    }
    return accepted;
}

juce::String newPresentationId()
{
    // The framework's UUID is a random version-4 one, written as 32 lower-case hex digits.
    return juce::Uuid().toString();
}

bool isAllowedPageUrl (const juce::String& url)
{
    // The page drives native commands, so it comes over HTTPS, or from our own resources.
    return url.startsWith ("https://") || url.startsWith (juce::WebBrowserComponent::getResourceProviderRoot());
}
} // namespace

WorkspacePageSource WorkspacePageSource::service()
{
    return { serviceWebUrl (pagePath), nullptr };
}

juce::var workspaceCapabilities (bool hasCatalog)
{
    return workspaceJson::object ({ { "modelReference", 1 },
                         { "modelDisplay", hasCatalog ? 2 : 0 },
                         { "workspaceViewport", 1 },
                         { "nativeRecovery", 1 },
                         { "doubles_stereo_width", 1 },
                         { "doubles_takes", 8 },
                         { "choir_pan_layout", 2 },
                         { "choir_outside_in", 1 },
                         { "choir_doubling_price", 2 },
                         { "choir_arc", 1 },
                         { "choir_octaves", 2 },
                         { "stack_arc", 1 },
                         { "group_take_price", 2 },
                         { "source_cleanup", 1 },
                         { "clean_only", 1 },
                         { "vocal_enhance", 1 },
                         { "clone", 4 },
                         { "processingSettings", 1 },
                         { "choir", 1 },
                         { "choir_maker", 1 },
                         { "choir_parts", 1 },
                         { "group", 1 },
                         { "vocal_stack", 1 } });
}

std::vector<std::pair<juce::String, juce::var>> workspaceInitialisationData (bool hasCatalog,
                                                                             const juce::var& publicResources,
                                                                             bool captureBusy)
{
    return { { "teqoWorkspaceBridgeVersion", 1 },
             { "teqoWorkspaceCapabilities", workspaceCapabilities (hasCatalog) },
             { "teqoPublicCatalogPreload", hasCatalog },
             { "teqoModelDisplay", hasCatalog },
             { "teqoModelFavorites", hasCatalog },
             { "teqoMicsSort", hasCatalog },
             { "teqoWorkspacePublicResources", publicResources },
             { "teqoWorkspaceCaptureBusy", captureBusy },
             { "teqoWorkspaceViewport", true },
             { "teqoWorkspaceTimelineFade", true },
             { "teqoNativeFileDrop", true },
             { "teqoNativeReferencePreparation", true },
             { "teqoNativeReferencePreview", true } };
}

juce::String workspaceEventScript (const juce::String& event, const juce::var& payload)
{
    return pageEventScript (event, payload);
}

//==============================================================================
WorkspacePageHost::WorkspacePageHost (WorkspaceView& viewToUse,
                                      StateFunction state,
                                      CommandFunction command,
                                      ResourceFunction resource,
                                      CatalogFunction catalog,
                                      WorkspacePageSource page,
                                      WorkspaceClock clockToUse)
    : view (viewToUse),
      stateFunction (std::move (state)),
      commandFunction (std::move (command)),
      resourceFunction (std::move (resource)),
      catalogFunction (std::move (catalog)),
      pageFiles (std::move (page.files)),
      clock (std::move (clockToUse)),
      pageUrl (page.url),
      pageUrlAllowed (isAllowedPageUrl (page.url))
{
    jassert (clock != nullptr);
}

WorkspacePageHost::~WorkspacePageHost()
{
    referenceRecording.cancel (false);
    LibraryPreviewBridge<WorkspacePageHost>::clearLibraryPreview (*this);
    clearReferencePreparation();
    libraryPreviewPool.removeAllJobs (true, -1);
    preparationPool.removeAllJobs (true, -1);
}

void WorkspacePageHost::notifyLoadStateChanged()
{
    if (onLoadStateChanged != nullptr)
        onLoadStateChanged();
}

void WorkspacePageHost::failLoad()
{
    loading = false;
    ready = false;
    presented = false;
    statePublished = false;
    retryCount = std::min (retryCount, maximumRetryCount - 1) + 1;
    nextRetryMs = clock() + retryStepMilliseconds * retryCount;
    notifyLoadStateChanged();
}

void WorkspacePageHost::stopLoadingForGood()
{
    ready = false;
    presented = false;
    loading = false;
    loadingStopped = true;
    notifyLoadStateChanged();
}

void WorkspacePageHost::startLoad()
{
    ready = false;
    documentId.clear();
    resetPresentation();
    loading = true;
    loadStartMs = clock();
}

//==============================================================================
void WorkspacePageHost::retryLoading()
{
    if (loadingStopped)
        return;

    if (! pageUrlAllowed)
    {
        // A plain-http page address (the web host can be set from outside) is never loaded.
        stopLoadingForGood();
        return;
    }

    startLoad();
    notifyLoadStateChanged();
    view.navigateTo (pageUrl);
}

void WorkspacePageHost::resetPresentation()
{
    referenceRecording.cancel (false);
    LibraryPreviewBridge<WorkspacePageHost>::clearLibraryPreview (*this);
    fileDropEnabled = false;
    fileDropArea = {};
    attachFileDrop();
    stagedReference.release();
    clearReferencePreparation();

    presented = false;
    statePublished = false;
    lastStateText.clear();
    viewportRequest = 0;
    viewportValue = juce::var();
    presentationId = newPresentationId();

    if (onPresentationReset != nullptr)
        onPresentationReset();
}

void WorkspacePageHost::bindEditor (StateFunction state, CommandFunction command, ResourceFunction resource, CatalogFunction catalog)
{
    stateFunction = std::move (state);
    commandFunction = std::move (command);
    resourceFunction = std::move (resource);
    catalogFunction = std::move (catalog);
    editorBound = true;
    view.runScript ("window.__JUCE__?.backend.emitByBackend('teqoWorkspaceActive', 'true');");
}

void WorkspacePageHost::parkEditor()
{
    // The page hears that its recording ended, while the editor's hooks are still there.
    referenceRecording.cancel (true);
    LibraryPreviewBridge<WorkspacePageHost>::clearLibraryPreview (*this);
    clearReferencePreparation();
    stagedReference.release();
    fileDropEnabled = false;
    fileDropArea = {};
    view.detachFileDrop();
    viewportRequest = 0;
    viewportValue = juce::var();
    editorBound = false;
    view.runScript ("document.querySelectorAll('audio,video').forEach(media => media.pause());"
                    "window.__JUCE__?.backend.emitByBackend('teqoWorkspaceActive', 'false');");

    onReferenceAudition = nullptr;
    onReferenceAuditionStop = nullptr;
    onAuditionStatus = nullptr;
    onSavedReference = nullptr;
    onSavedReferenceUnavailable = nullptr;
    onReferenceInput = nullptr;
    onReferenceRecording = nullptr;
    onLibraryDemoPlay = nullptr;
    onLibraryDemoPause = nullptr;
    onLibraryDemoSeek = nullptr;
    onLoadStateChanged = nullptr;
    onViewportReady = nullptr;
    onWorkspaceArea = nullptr;
    onPresentationReset = nullptr;
    stateFunction = nullptr;
    commandFunction = nullptr;
    resourceFunction = nullptr;
    catalogFunction = nullptr;
}

//==============================================================================
void WorkspacePageHost::publish (bool force)
{
    // A recording whose workspace changed ends before anything else is decided.
    referenceRecording.endIfStale();

    if (! editorBound)
        return;

    attachFileDrop();
    publishPublicCatalog (false);

    if (! ready || ! view.isViewShowing() || stateFunction == nullptr)
        return;

    const auto state = stateFunction();
    if (! state.isObject())
        return;

    dropStaleReferences (state);

    // The presentation id is the same for every state of a presentation, and a new one
    // empties lastStateText, so the text is compared without it and the state is copied only
    // when it goes out: an idle workspace costs one text per tick.
    auto text = stateText (state);
    if (! force && text == lastStateText)
        return;

    view.emitIfVisible ("teqoWorkspaceState", withPresentationId (state));
    lastStateText = std::move (text);

    if (! statePublished)
    {
        // The page now has what it must confirm: the presentation watchdog starts here.
        statePublished = true;
        loadStartMs = clock();
    }

    if (presented)
        deliverWhatWaitedForPresentation();
}

juce::var WorkspacePageHost::withPresentationId (const juce::var& state) const
{
    auto copy = state.clone();
    copy.getDynamicObject()->setProperty ("presentationId", presentationId);
    return copy;
}

void WorkspacePageHost::deliverWhatWaitedForPresentation()
{
    if (pendingClipSetup.flagged)
    {
        const auto request = std::exchange (pendingClipSetup, PendingClipSetup { false, pendingClipSetup.open, false, {} });
        setClipSetupOpen (request.open, request.reset, request.historyJobId);
    }

    if (pendingPlans.isNotEmpty())
        showPlans (std::exchange (pendingPlans, {}));

    if (pendingUtility.isNotEmpty())
        showUtility (std::exchange (pendingUtility, {}));
}

void WorkspacePageHost::publishPublicCatalog (bool force)
{
    if (! editorBound || ! ready || pageHasModelDisplay || catalogFunction == nullptr)
        return;

    const auto catalog = catalogFunction (force ? -1 : lastCatalogRevision);
    if (! catalog.isObject())
        return;

    lastCatalogRevision = int64Or (catalog["revision"], -1);

    auto text = juce::JSON::toString (catalog, true);
    if (! force && text == lastCatalogText)
        return;

    lastCatalogText = std::move (text);
    view.runScript (workspaceEventScript ("teqoWorkspaceCatalog", catalog));
}

void WorkspacePageHost::setClipSetupOpen (bool open, bool reset, const juce::String& historyJobId)
{
    if (presented && view.isViewShowing())
    {
        publishPublicCatalog (false);

        const auto state = stateFunction != nullptr ? stateFunction() : juce::var();
        juce::String script;

        if (state.isObject())
        {
            lastStateText = stateText (state);
            script = workspaceEventScript ("teqoWorkspaceState", withPresentationId (state));
        }

        auto message = workspaceJson::object ({ { "clipId", state["clip"]["id"] }, { "open", open }, { "reset", reset } });
        if (historyJobId.isNotEmpty())
            message.getDynamicObject()->setProperty ("historyJobId", historyJobId);

        // One script, so the page has the fresh state before it selects the clip.
        view.runScript (script + workspaceEventScript ("teqoClipSelected", message));
        return;
    }

    pendingClipSetup.flagged = true;
    pendingClipSetup.open = open;

    if (open)
    {
        pendingClipSetup.reset = pendingClipSetup.reset || reset;
        pendingClipSetup.historyJobId = historyJobId;
    }
    else
    {
        pendingClipSetup.reset = false;
        pendingClipSetup.historyJobId.clear();
    }
}

void WorkspacePageHost::showPlans (const juce::String& request)
{
    if (presented && view.isViewShowing())
        view.emitIfVisible ("teqoPlansRequested", request);
    else
        pendingPlans = request;
}

void WorkspacePageHost::showUtility (const juce::String& destination)
{
    static const juce::StringArray destinations { "tour", "redeem", "account", "dirovi-zoda", "support" };

    if (! destinations.contains (destination))
        return;

    if (presented && view.isViewShowing())
    {
        view.takeKeyboardFocus();
        view.emitIfVisible ("teqoUtilityRequested", destination);
    }
    else
    {
        pendingUtility = destination;
    }
}

void WorkspacePageHost::publishModelDisplay (const juce::String& requestId, const juce::String& pageDocumentId, const juce::var& page)
{
    if (! ready || ! pageHasModelDisplay || pageDocumentId != documentId)
        return;

    auto message = workspaceJson::object ({ { "requestId", requestId }, { "documentId", pageDocumentId }, { "page", page } });
    if (! page.isObject())
        message.getDynamicObject()->setProperty ("error", "Your voice library could not load. Try again when you are connected.");

    view.runScript (workspaceEventScript ("teqoModelDisplay", message));
}

void WorkspacePageHost::publishModelDisplayChanged (const juce::String& pageDocumentId)
{
    if (ready && pageHasModelDisplay && pageDocumentId == documentId)
        view.emitIfVisible ("teqoModelDisplayChanged", workspaceJson::object ({ { "documentId", pageDocumentId } }));
}

void WorkspacePageHost::publishSupport (const juce::String& requestId, const juce::String& pageDocumentId, int status, const juce::var& payload)
{
    if (presented && pageDocumentId == documentId)
        view.emitIfVisible ("teqoSupportResult",
                            workspaceJson::object ({ { "requestId", requestId }, { "documentId", pageDocumentId }, { "status", status }, { "payload", payload } }));
}

void WorkspacePageHost::publishAccountLive (const juce::String& requestId, const juce::String& pageDocumentId, const juce::String& ticket)
{
    if (presented && pageDocumentId == documentId)
        view.emitIfVisible ("teqoAccountLiveTicket",
                            workspaceJson::object ({ { "requestId", requestId }, { "documentId", pageDocumentId }, { "ticket", ticket } }));
}

//==============================================================================
bool WorkspacePageHost::handleNavigation (const juce::String& url)
{
    // The page can never leave its own address.
    if (url != pageUrl || ! pageUrlAllowed)
        return false;

    startLoad();
    loadingStopped = false;
    notifyLoadStateChanged();
    return true;
}

void WorkspacePageHost::handleNetworkError()
{
    failLoad();
}

void WorkspacePageHost::handleTimer()
{
    publishReferencePreviewState ({});
    LibraryPreviewBridge<WorkspacePageHost>::publishLibraryPreviewState (*this, {});

    if (! presented && ! loadingStopped)
    {
        const auto now = clock();
        const auto overdue = loading && now - loadStartMs >= watchdogMilliseconds;

        // A ready page is timed only once it has a state to confirm and can be seen.
        if (overdue && (! ready || (view.isViewShowing() && statePublished)))
        {
            failLoad();
        }
        else if (! loading && now >= nextRetryMs)
        {
            retryLoading();
        }
    }

    publish (false);
}

//==============================================================================
void WorkspacePageHost::handleReady (const juce::var& message)
{
    if (! editorBound)
        return;

    if (! isVersionOne (message["version"])
        || ! meetsRequiredCapabilities (message, catalogFunction != nullptr))
    {
        stopLoadingForGood();
        return;
    }

    const auto newDocumentId = message["documentId"].toString();
    const auto& mediaConfig = message["mediaConfig"];
    auto roots = portraitRootsOf (mediaConfig["portraitRoots"]);

    if (roots.isEmpty() || newDocumentId.isEmpty())
    {
        portraitRoots.clear();
        failLoad();
        return;
    }

    portraitRoots = std::move (roots);
    mediaBaseUrls.clear();

    for (const auto* key : { "publicMediaBaseUrl", "websiteMediaBaseUrl" })
        if (const auto& base = mediaConfig[key]; isMediaRoot (base))
            mediaBaseUrls.addIfNotAlreadyThere (base.toString());

    pageReusesEditor = checkedInt (message["editorReuse"]) == 1;
    pageHasModelDisplay = static_cast<bool> (message["modelDisplay"]);

    if (! ready || newDocumentId != documentId)
    {
        resetPresentation();
        documentId = newDocumentId;
    }

    ready = true;
    loading = ! presented;
    loadingStopped = false;
    notifyLoadStateChanged();

    publishPublicCatalog (true);
    publish (true);
}

bool WorkspacePageHost::isCurrentPresentation (const juce::var& message) const
{
    return isVersionOne (message["version"]) && textEquals (message["documentId"], documentId)
        && textEquals (message["presentationId"], presentationId);
}

void WorkspacePageHost::handlePresented (const juce::var& message)
{
    // The page cannot confirm a presentation before it received its state.
    if (! editorBound || ! ready || ! statePublished || ! isCurrentPresentation (message))
        return;

    presented = true;
    loading = false;
    loadingStopped = false;
    retryCount = 0;
    notifyLoadStateChanged();
    publish (true);
}

void WorkspacePageHost::handleCommand (const juce::var& command)
{
    if (! editorBound)
        return;

    const auto action = command["action"].toString();
    const auto passesBeforePresentation = ready && (action == "clipSetupVisibility" || action == "displayModels");

    if ((presented || passesBeforePresentation) && commandFunction != nullptr)
        commandFunction (command);

    const auto request = checkedInt (command["viewportRequest"]).value_or (0);

    if (presented && commandFunction != nullptr && action == "workspacePresentation" && request > 0
        && isCurrentPresentation (command))
    {
        viewportRequest = request;
        viewportValue = command["value"].clone();
        emitViewport (request);
    }

    static const juce::StringArray withoutForcedPublish { "workspacePresentation", "importAudioChunk", "displayModels", "setModelFavorite" };

    if (! withoutForcedPublish.contains (action))
        publish (true);
}

void WorkspacePageHost::emitViewport (int request)
{
    const auto bounds = view.viewBounds();
    const auto target = onWorkspaceArea != nullptr ? onWorkspaceArea() : bounds.withZeroOrigin();

    view.emitIfVisible ("teqoWorkspaceViewport",
                        workspaceJson::object ({ { "version", 1 },
                                      { "documentId", documentId },
                                      { "presentationId", presentationId },
                                      { "request", request },
                                      { "view", viewportValue["view"] },
                                      { "clipId", viewportValue["clipId"] },
                                      { "width", target.getWidth() },
                                      { "height", target.getHeight() },
                                      { "animated", bounds.getHeight() < target.getHeight() },
                                      { "fadeProfile", "quick" } }));
}

void WorkspacePageHost::handleViewportReady (const juce::var& message)
{
    if (! presented || viewportRequest < 1 || ! isCurrentPresentation (message))
        return;

    const auto sameJson = [] (const juce::var& a, const juce::var& b)
    { return juce::JSON::toString (a, true) == juce::JSON::toString (b, true); };

    if (! isIntegral (message["request"]) || static_cast<juce::int64> (message["request"]) != viewportRequest
        || ! sameJson (message["view"], viewportValue["view"]) || ! sameJson (message["clipId"], viewportValue["clipId"]))
        return;

    viewportRequest = 0;
    viewportValue = juce::var();

    if (onViewportReady != nullptr)
        onViewportReady (message["fadeProfile"].toString() == "quick");
}

void WorkspacePageHost::handlePublicResource (const juce::var& message)
{
    if (! ready || commandFunction == nullptr || ! message.isObject())
        return;

    if (! isVersionOne (message["version"]) || ! textEquals (message["documentId"], documentId))
        return;

    auto command = message.clone();
    command.getDynamicObject()->setProperty ("action", "cachePublicResource");
    commandFunction (command);
}

std::optional<juce::WebBrowserComponent::Resource> WorkspacePageHost::provideResource (const juce::String& path) const
{
    if (path.startsWith ("/audio/"))
        return resourceFunction != nullptr ? resourceFunction (path) : std::nullopt;

    if (pageFiles != nullptr)
        return pageFiles (path);

    return std::nullopt;
}
} // namespace teqo
