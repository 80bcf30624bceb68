#pragma once

#include "web/ReferencePreparation.h"
#include "web/ReferenceRecordingSession.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "workspace/PageSideRequests.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace teqo
{
// What the workspace page's host needs of the web view that shows the page. The web view
// host implements it on the real browser; tests implement it without a display.
class WorkspaceView
{
public:
    virtual ~WorkspaceView() = default;

    // Loads the address in the view; message thread.
    virtual void navigateTo (const juce::String& url) = 0;

    // Delivers a named event to the page, but only while the view is visible; message thread.
    virtual void emitIfVisible (const juce::Identifier& event, const juce::var& payload) = 0;

    // Runs a script in the page, also while the view is hidden, without a result; message thread.
    virtual void runScript (const juce::String& script) = 0;

    // True while the view is on screen; message thread.
    virtual bool isViewShowing() const = 0;

    // The view's own bounds, for a viewport request without an editor area; message thread.
    virtual juce::Rectangle<int> viewBounds() const = 0;

    // Gives the view the keyboard focus before a utility view opens; message thread.
    virtual void takeKeyboardFocus() {}

    // Lays the native drop view over an area of the page (points from its top-left corner),
    // creating the view when it can; an empty area or a refusing policy hides it. Message thread.
    virtual void placeFileDrop (const FileDropArea&) {}

    // Removes the native drop view; message thread.
    virtual void detachFileDrop() {}
};

// Milliseconds of a monotonic clock; the host reads the time only through one of these.
using WorkspaceClock = std::function<double()>;

// The page a host loads and the files it may serve beside the clip audio. The service's page
// has no files of ours; a page that the application serves itself comes with its files.
struct WorkspacePageSource
{
    juce::String url;
    juce::WebBrowserComponent::ResourceProvider files;

    // The workspace page on the service's web host (TEQO_WEB_URL overrides the host). Any thread.
    static WorkspacePageSource service();
};

// The native capability table told to the page and checked against its requirements: flat
// integer versions in a fixed order. Pure; any thread.
juce::var workspaceCapabilities (bool hasCatalog);

// The initialisation data of the workspace page, in the order the page reads it. Pure; any thread.
std::vector<std::pair<juce::String, juce::var>> workspaceInitialisationData (bool hasCatalog,
                                                                             const juce::var& publicResources,
                                                                             bool captureBusy);

// A script that delivers a named event to the page through the framework's backend, with the
// payload's one-line JSON text as a JSON string literal. Pure; any thread.
juce::String workspaceEventScript (const juce::String& event, const juce::var& payload);

// The native side of the workspace page: loading with its watchdog and retries, the ready and
// presented handshake, the page's events, the state publishing rule, the requests that wait for
// the presentation and the page resources. It reaches the page only through a WorkspaceView.
// Everything runs on the message thread.
class WorkspacePageHost
{
public:
    using StateFunction = std::function<juce::var()>;
    using CommandFunction = std::function<void (const juce::var&)>;
    using ResourceFunction = juce::WebBrowserComponent::ResourceProvider;
    using CatalogFunction = std::function<juce::var (juce::int64)>;

    // Stores the four provider functions; loading starts with retryLoading().
    WorkspacePageHost (WorkspaceView& view,
                       StateFunction stateFunction,
                       CommandFunction commandFunction,
                       ResourceFunction resourceFunction,
                       CatalogFunction catalogFunction,
                       WorkspacePageSource page,
                       WorkspaceClock clock);

    virtual ~WorkspacePageHost();

    //==============================================================================
    // Editor hooks: assigned by the editor after construction or binding, emptied by parking.
    std::function<bool (juce::AudioBuffer<float>&&, double)> onReferenceAudition;
    std::function<void()> onReferenceAuditionStop;
    std::function<juce::var()> onAuditionStatus;
    std::function<juce::var (const juce::String&)> onSavedReference;
    std::function<void()> onSavedReferenceUnavailable;
    std::function<void (std::function<bool()>, std::function<void (juce::Result, juce::AudioDeviceManager*)>)> onReferenceInput;
    std::function<void (bool)> onReferenceRecording;
    std::function<bool (juce::AudioBuffer<float>&&, double, const juce::String&, double, bool)> onLibraryDemoPlay;
    std::function<void (const juce::String&)> onLibraryDemoPause;
    std::function<void (const juce::String&, double)> onLibraryDemoSeek;
    std::function<void()> onLoadStateChanged;
    std::function<void (bool)> onViewportReady;
    std::function<juce::Rectangle<int>()> onWorkspaceArea;
    // A presentation ended: reset, or a new page load began. The page cannot finish what it had
    // open (a slider gesture), so the editor closes it.
    std::function<void()> onPresentationReset;

    // The clone reference store's reading of a saved reference, for "recall"; kept by parking.
    SavedReferenceReader readSavedReference;

    //==============================================================================
    // Load state, read by the editor and the command dispatcher. The editor also sets
    // `loading` after it reset the presentation of a ready page.
    bool ready = false;
    bool presented = false;
    bool loading = false;
    bool pageReusesEditor = false;
    bool pageHasModelDisplay = false;
    juce::String documentId;
    juce::StringArray portraitRoots;

    //==============================================================================
    // (Re)starts loading the page unless a page proved incompatible.
    void retryLoading();

    // Ends the current presentation; the next state sent starts a new one.
    void resetPresentation();

    // Attaches a parked host to a new editor's provider functions.
    void bindEditor (StateFunction, CommandFunction, ResourceFunction, CatalogFunction);

    // Detaches the host from a closing editor; the page stays loaded.
    void parkEditor();

    // Sends the workspace state when it is due: changed since the last one sent, or forced.
    void publish (bool force);

    // Sends the public voice catalogue when its revision or text changed, or forced.
    void publishPublicCatalog (bool force);

    // Asks the page to open or close the clip setup, now or once the page shows its presentation.
    void setClipSetupOpen (bool open, bool reset, const juce::String& historyJobId);

    // Asks the page to show the plans view (a plan or a destination text).
    void showPlans (const juce::String& request);

    // Asks the page to open a utility view: "tour", "redeem", "account", "dirovi-zoda" or "support".
    void showUtility (const juce::String& destination);

    // Replies to the page's requests; a reply for another page instance is dropped.
    void publishModelDisplay (const juce::String& requestId, const juce::String& pageDocumentId, const juce::var& page);
    void publishSupport (const juce::String& requestId, const juce::String& pageDocumentId, int status, const juce::var& payload);
    void publishAccountLive (const juce::String& requestId, const juce::String& pageDocumentId, const juce::String& ticket);

    // Tells a ready model-display page showing the document, while the view is visible, that a
    // catalogue page it was shown has been fetched again ("teqoModelDisplayChanged").
    void publishModelDisplayChanged (const juce::String& pageDocumentId);

    //==============================================================================
    // The web view's side: navigation requests, failed loads, the 10 Hz tick, page events and
    // resource requests.

    // True when the view may go to the address, which is then a new load of the page.
    bool handleNavigation (const juce::String& url);

    // A load failed; the page is requested again after a growing delay.
    void handleNetworkError();

    // The 10 Hz step: watchdog, timed reloads and the state publishing.
    void handleTimer();

    void handleReady (const juce::var& message);
    void handlePresented (const juce::var& message);
    void handleCommand (const juce::var& command);
    void handleViewportReady (const juce::var& message);
    void handlePublicResource (const juce::var& message);

    // The page's resource for a path of the provider root: clip audio under "/audio/".
    std::optional<juce::WebBrowserComponent::Resource> provideResource (const juce::String& path) const;

    // The page's reference recording ("teqoWorkspaceReferenceRecord") and file preparation
    // ("teqoWorkspaceReferencePrepare").
    void receiveReferenceRecording (const juce::var& message);
    void receiveReferencePreparation (const juce::var& message);

    const ReferenceRecordingSession& getReferenceRecording() const noexcept { return referenceRecording; }

    // True while a reference file is being prepared, or a library demo fetched, in the
    // background; their answers reach the message thread after. Message thread.
    bool isPreparingReference() const noexcept { return preparationPool.getNumJobs() > 0; }
    bool isFetchingLibraryPreview() const noexcept { return libraryPreviewPool.getNumJobs() > 0; }

    // A copy of the prepared reference source when `sourceId` names it; otherwise empty. Message
    // thread.
    juce::MemoryBlock referenceSource (const juce::String& sourceId) const;

    //==============================================================================
    // The page's native side features: the file drop, library demos and the reference preview.

    // A file staged for the page by a drop or a recording, named to the page by its token and
    // valid for one clone upload generation.
    struct StagedReference
    {
        juce::MemoryBlock bytes;
        juce::String token;
        juce::int64 uploadGeneration = -1;

        void release();
    };

    // The prepared reference (a 44100 Hz mono 16-bit WAV), the preparation request it answered
    // (empty when there is none) and the clip it was prepared for.
    struct PreparedReference
    {
        juce::MemoryBlock bytes;
        juce::String requestId;
        juce::String clipId;
    };

    StagedReference stagedReference;
    PreparedReference preparedReference;

    // Applies the page's drop zone to the native drop view, or removes the view while parked.
    void attachFileDrop();

    // The native drop view's callbacks: whether a drop is wanted now, the dropped paths (or the
    // view's own error) and the drag hover.
    bool canAcceptFileDrop() const;
    void handleDroppedFiles (const juce::StringArray& paths, const juce::String& error);
    void handleFileDragHover (bool active);

    void handleFileDropPolicy (const juce::var& message);
    void readNativeFileDrop (const juce::var& request);
    void handleLibraryPreview (const juce::var& request);
    void handleReferencePreview (const juce::var& request);

    // Sends the reference preview's state when it changed since the last one sent.
    void publishReferencePreviewState (const juce::String& error);

    // Forgets the prepared reference and stops its audition.
    void clearReferencePreparation();

    bool isFileDropEnabled() const noexcept { return fileDropEnabled; }
    const FileDropArea& getFileDropArea() const noexcept { return fileDropArea; }
    const juce::String& getLibraryPreviewId() const noexcept { return libraryPreviewId; }

    static constexpr juce::int64 maximumDropBytes = 20971520;
    static constexpr int readChunkBytes = 196608;

    //==============================================================================
    const juce::String& getPageUrl() const noexcept { return pageUrl; }
    const juce::String& getPresentationId() const noexcept { return presentationId; }
    const juce::StringArray& getMediaBaseUrls() const noexcept { return mediaBaseUrls; }
    bool isLoadingStopped() const noexcept { return loadingStopped; }
    bool isEditorBound() const noexcept { return editorBound; }
    bool hasCatalogFunction() const noexcept { return catalogFunction != nullptr; }

    static constexpr double watchdogMilliseconds = 12000.0;
    static constexpr double retryStepMilliseconds = 3000.0;
    static constexpr int maximumRetryCount = 5;

private:
    struct PendingClipSetup
    {
        bool flagged = false;
        bool open = true;
        bool reset = false;
        juce::String historyJobId;
    };

    template <typename>
    friend struct LibraryPreviewBridge;

    void notifyLoadStateChanged();
    void failLoad();
    void stopLoadingForGood();
    void startLoad();
    void deliverWhatWaitedForPresentation();
    void emitViewport (int request);
    bool isCurrentPresentation (const juce::var& message) const;
    juce::var withPresentationId (const juce::var& state) const;
    juce::var referenceSessionState() const;
    juce::int64 currentUploadGeneration() const;
    void replyToPreparation (const juce::String& requestId, std::initializer_list<std::pair<const char*, juce::var>> properties);
    void failPreparation (const juce::String& requestId, const juce::String& message);
    void startPreparation (const juce::var& savedRecord);
    struct PreparationAnswer;
    void answerPreparation (const PreparationAnswer&);
    void dropStaleReferences (const juce::var& state);
    void forgetReferenceUpload();

    WorkspaceView& view;
    StateFunction stateFunction;
    CommandFunction commandFunction;
    ResourceFunction resourceFunction;
    CatalogFunction catalogFunction;
    const juce::WebBrowserComponent::ResourceProvider pageFiles;
    const WorkspaceClock clock;

    juce::String lastCatalogText;
    juce::int64 lastCatalogRevision = -1;
    bool loadingStopped = false;
    bool editorBound = true;
    const juce::String pageUrl;
    const bool pageUrlAllowed;
    double loadStartMs = 0.0;
    double nextRetryMs = 0.0;
    int retryCount = 0;
    juce::StringArray mediaBaseUrls;
    juce::String presentationId;
    bool statePublished = false;
    int viewportRequest = 0;
    juce::var viewportValue;
    juce::String lastStateText;
    juce::String pendingUtility;
    juce::String pendingPlans;
    PendingClipSetup pendingClipSetup;

    bool fileDropEnabled = false;
    FileDropArea fileDropArea;

    juce::String libraryPreviewId;
    juce::String libraryPreviewUrl;
    juce::AudioBuffer<float> libraryPreviewAudio;
    double libraryPreviewRate = 44100.0;
    juce::int64 libraryPreviewGeneration = 0;
    juce::String lastLibraryPreviewText;
    juce::ThreadPool libraryPreviewPool { juce::ThreadPoolOptions {}.withThreadName ("TEQO library preview").withNumberOfThreads (1) };

    juce::String lastReferencePreviewText;

    // The reference recording and the pending preparation with its pool.
    ReferenceRecordingSession referenceRecording;
    ReferenceUpload referenceUpload;
    juce::ThreadPool preparationPool { juce::ThreadPoolOptions {}.withThreadName ("Pool").withNumberOfThreads (1) };

    JUCE_DECLARE_WEAK_REFERENCEABLE (WorkspacePageHost)
    JUCE_DECLARE_NON_COPYABLE (WorkspacePageHost)
};
} // namespace teqo
