#pragma once

#include "commands/CommandProcessor.h"
#include "commands/DrawerCommands.h"
#include "commands/JobCommands.h"
#include "commands/LayoutCommands.h"
#include "commands/StandaloneCommands.h"
#include "commands/VocalPreviewCommands.h"
#include "commands/WorkspaceCommandEditor.h"
#include "commands/WorkspaceCommands.h"
#include "tests/account/CatalogueFakes.h"
#include "tests/commands/ServiceCommandFakes.h"
#include "tests/commands/transfer/TransferFakes.h"
#include "tests/workspace/ProcessingGateFakes.h"
#include "tests/workspace/RecipeTestSupport.h"
#include "workspace/PublicResourceCache.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Fakes of the processor and the editor as the page commands see them, recording what the
// commands ask of them. Free of the test framework, so that the fuzz target uses them too.
namespace teqo::test
{
class FakeCommandProcessor final : public FakeGateProcessorOf<CommandProcessor>
{
public:
    FakeCommandProcessor()
    {
        // A signed-in, idle plug-in with a clip and the clone at its plain rate.
        clone = { true, 30, 4, true, 24, {}, {}, false, 0, {} };
    }

    void requestClipFlush() override { clipFlush = true; }

    void beginWorkspaceEdit (const juce::String& label) override
    {
        editLabels.add (label);
        ++editDepth;
    }

    void endWorkspaceEdit() override
    {
        ++editsEnded;
        --editDepth;
    }

    void workspaceWebEditGesture (bool begin) override { gestures.push_back (begin); }
    void requestWorkspaceUndo (bool redo) override { undoRequests.push_back (redo); }
    void setVoice (const juce::String& newVoice) override { voiceName = newVoice; }
    bool cloneReferenceReady (const juce::var&) override { return referenceOnDisk; }
    void setCloneMessage (const juce::String& message) override { cloneMessage = message; }
    int cloudJobPhase() const override { return phase; }

    bool cancelAraPeerJob() override
    {
        ++peerCancelRequests;
        return peerJob;
    }

    bool inStandaloneProgram() const override { return standaloneProgram; }

    bool isMicrophoneRequestPending() const override { return microphonePending; }

    void cancelMicrophoneRequest() override
    {
        ++microphoneGeneration;
        microphonePending = false;
    }

    void finishStandaloneCapture() override { finishTake ("standalone"); }
    void finishDawCapture() override { finishTake ("host"); }

    void clearCaptureStartRequests() override
    {
        recordStarting = false;
        recordRequested = false;
    }

    void runSessionCommand (const juce::var& command) override { sessionCommands.add (command); }

    PublicResourceCache& publicResources() override { return resources; }
    void clearPublicModelDisplay() override { ++displayClears; }

    void noteServiceConnection (bool reachable) override
    {
        connectionNotes.push_back (reachable);
        available = reachable;
    }

    bool connectionCheckPending() const override { return checkPending; }

    void checkServiceConnection() override
    {
        ++connectionChecks;
        checkPending = true;
    }

    std::int64_t accountSession() const override { return session; }
    bool accountRefreshRunning() const override { return refreshRunning; }
    CachedAccountProfile accountProfile() const override { return profile; }
    ClientEnvironment environment() const override { return { "VST3", "Test Host", "Linux" }; }

    int editsBegun() const { return editLabels.size(); }

    PublicResourceCache resources;
    int displayClears = 0;
    std::vector<bool> connectionNotes;
    bool checkPending = false;
    int connectionChecks = 0;
    std::int64_t session = 7;
    bool refreshRunning = false;
    CachedAccountProfile profile;

    bool peerJob = false;
    bool referenceOnDisk = true;
    bool standaloneProgram = false;
    int phase = 0;

    bool clipFlush = false;
    juce::Array<juce::var> sessionCommands;
    juce::StringArray editLabels;
    int editsEnded = 0;
    int editDepth = 0;
    std::vector<bool> gestures;
    std::vector<bool> undoRequests;
    juce::String cloneMessage;
    int peerCancelRequests = 0;
    bool microphonePending = false;
    int microphoneGeneration = 0;
    juce::StringArray finishedTakes;

private:
    void finishTake (const juce::String& kind)
    {
        finishedTakes.add (kind);
        capturing = false;
    }
};

// The clip view, strip, preferences and update client as the layout commands change
// them, recorded; the update client's answers wait until the test gives them.
class RecordingLayoutCommands final : public LayoutCommandEditor
{
public:
    void updateWorkspaceTimelineLayout() override { calls.add ("strip"); }
    void setClipSelected (bool selected) override { calls.add ("selected " + juce::String ((int) selected)); }

    void setClipDurationLimit (std::optional<int> limit) override
    {
        calls.add ("limit " + (limit.has_value() ? juce::String (*limit) : juce::String ("none")));
    }

    void setAdvancedMode (bool enabled) override { calls.add ("advanced " + juce::String ((int) enabled)); }
    void setClipViewReducedMotion (bool reduced) override { calls.add ("clip view motion " + juce::String ((int) reduced)); }
    void setWarnBeforeOverdub (bool warn) override { calls.add ("warn " + juce::String ((int) warn)); }
    void setPreference (const juce::String& name, const juce::var& value) override { calls.add ("preference " + name + " " + value.toString()); }
    void onSizeSelected (int sizeId) override { calls.add ("size " + juce::String (sizeId)); }
    void setUpdateNotice (const juce::String& text) override { updateNotice = text; }
    std::uint64_t& updateRequestGeneration() override { return updateRequests; }

    void setAutomaticUpdatesEnabled (bool enabled, std::function<void (bool stored)> answer) override
    {
        calls.add ("updates " + juce::String ((int) enabled));
        updateAnswers.push_back (std::move (answer));
    }

    juce::String updateNotice { "earlier" };
    std::uint64_t updateRequests = 0;
    std::vector<std::function<void (bool)>> updateAnswers;
    juce::StringArray calls;
};

// The job operations, recorded; an audition starts when told to.
class RecordingJobCommands final : public JobCommandEditor
{
public:
    void requestJobHistory (const juce::String& cursor, bool merge) override { calls.add ("history [" + cursor + "] " + juce::String ((int) merge)); }

    bool auditionWorkspaceJob (const juce::String& jobId) override
    {
        calls.add ("audition " + jobId);
        return auditionStarts;
    }

    void pauseWorkspaceJob() override { calls.add ("pause"); }
    void exportWorkspaceJobResult (const juce::String& jobId) override { calls.add ("export " + jobId); }
    void downloadWorkspaceJobResult (const juce::String& jobId, bool automatic) override { calls.add ("download " + jobId + " " + juce::String ((int) automatic)); }
    void dragWorkspaceJobResult (const juce::String& jobId) override { calls.add ("drag " + jobId); }
    bool multiClipCapture() const override { return multiClip; }
    bool clipHasSource() const override { return hasSource; }
    void selectClipForJob (const juce::String& jobId) override { calls.add ("select " + jobId); }

    bool auditionStarts = true, multiClip = false, hasSource = true;
    juce::StringArray calls;
};

// The vocal preview operations, recorded.
class RecordingVocalPreviewCommands final : public VocalPreviewCommandEditor
{
public:
    void generateVocalPreview (const juce::var& command) override { calls.add ("generate " + juce::JSON::toString (command, true)); }
    void setVocalPreviewBrowserPlaying (bool playing) override { calls.add ("browser " + juce::String ((int) playing)); }
    void setVocalPreviewFollowDaw (bool enabled, bool original) override { calls.add ("follow " + juce::String ((int) enabled) + juce::String ((int) original)); }
    void auditionVocalPreview (bool original) override { calls.add ("play " + juce::String ((int) original)); }
    void pauseVocalPreview() override { calls.add ("pause"); }
    void cancelVocalPreview() override { calls.add ("cancel"); }

    juce::StringArray calls;
};

// The standalone operations, recorded; the vocal lane is stored as the processor would (clamped).
class RecordingStandaloneCommands final : public StandaloneCommandEditor
{
public:
    void setShortcutBlocked (bool blocked) override { calls.add ("blocked " + juce::String ((int) blocked)); }
    void handleStandaloneTransportShortcut (int keyCode, int modifiers) override { calls.add ("key " + juce::String (keyCode) + " " + juce::String (modifiers)); }
    void setStandaloneClipBlend (float blend) override { calls.add ("blend " + juce::String (blend)); }
    void refreshResultPlayback() override { calls.add ("refresh"); }
    void setStandaloneClipPlaying (bool playing, bool fromShortcut) override { calls.add ("playing " + juce::String ((int) playing) + juce::String ((int) fromShortcut)); }

    bool canAuditionStandaloneClip (bool original) override
    {
        calls.add ("can audition " + juce::String ((int) original));
        return auditionAllowed;
    }

    std::optional<double> selectedTakeStart() override { return selectedStart; }
    void seekStandaloneClip (double seconds) override { calls.add ("seek " + juce::String (seconds)); }
    void setStandalonePlaybackVolume (float volume) override { calls.add ("volume " + juce::String (volume)); }
    void pauseLibraryDemo (const juce::String& id) override { calls.add ("pause demo [" + id + "]"); }
    void setLibraryPreviewThroughDaw (bool enabled) override { calls.add ("through daw " + juce::String ((int) enabled)); }
    void setStandaloneSessionTempo (float bpm) override { calls.add ("session tempo " + juce::String (bpm)); }
    VocalLaneSettings standaloneVocalLane() const override { return lane; }

    void setStandaloneVocalLane (const VocalLaneSettings& settings) override
    {
        calls.add ("lane");
        lane = settings.clamped();
    }

    void setStandaloneBackingVolume (float volume) override { calls.add ("backing volume " + juce::String (volume)); }
    void respondStandaloneBackingKey (const juce::String& id, bool apply) override { calls.add ("backing key " + id + " " + juce::String ((int) apply)); }
    void useStandaloneBackingTempo (const juce::String& id) override { calls.add ("backing tempo " + id); }
    void removeTimelineBacking() override { calls.add ("remove backing"); }

    void setSourceTuning (float amount, bool global, int key, const juce::String& scale) override
    {
        calls.add ("tuning " + juce::String (amount) + " " + juce::String ((int) global) + " " + juce::String (key) + " [" + scale + "]");
    }

    void setSourceTuningBypass (bool original) override { calls.add ("tuning bypass " + juce::String ((int) original)); }

    bool auditionAllowed = true;
    std::optional<double> selectedStart;
    VocalLaneSettings lane;
    juce::StringArray calls;
};

class FakeCommandEditor final : public FakeGateEditorOf<FakeCommandProcessor>,
                                public WorkspaceCommandEditor,
                                public ClipReopenHost,
                                public WorkspacePagePublisher
{
public:
    ProcessingGateEditor& processingGate() override { return *this; }
    CommandProcessor& commandProcessor() override { return target != nullptr ? *target : processor; }
    ProcessingGateProcessor& gateProcessor() override { return commandProcessor(); }
    ClipReopenHost& clipReopenHost() override { return *this; }
    WorkspacePagePublisher& pagePublisher() override { return *this; }
    EditorAccount account() const override { return { isSignedIn, token, userId }; }
    WorkspacePageHost* workspaceHost() override { return nullptr; }
    WorkspaceCommandPage* commandPage() override { return page; }

    std::function<WorkspaceCommandEditor*()> callbackPointer() override
    {
        return [this, alive = std::weak_ptr<bool> (aliveFlag)]() -> WorkspaceCommandEditor* { return alive.expired() ? nullptr : this; };
    }

    AccountCommandEditor& accountCommands() override { return accountTarget != nullptr ? *accountTarget : accountFake; }
    BillingCommandEditor& billingCommands() override { return billingFake; }
    ServiceLinkEditor& serviceLinks() override { return linksFake; }

    // The portrait commands' view needs the GUI modules; the tests that use it hand one over.
    ResultPortraitEditor& resultPortraits() override
    {
        if (portraits == nullptr)
            std::abort();

        return *portraits;
    }

    CatalogueEditor& catalogueEditor() override { return catalogue; }
    DrawerCommandEditor* drawerCommands() override { return drawer; }
    LayoutCommandEditor& layoutCommands() override { return layout; }
    JobCommandEditor& jobCommands() override { return jobs; }
    VocalPreviewCommandEditor& vocalPreviewCommands() override { return previews; }
    StandaloneCommandEditor& standaloneCommands() override { return standalone; }

    // Both need a processor, which these fakes do not have; no command here uses them.
    VocalPreviewEditor& vocalPreviewEditor() override { std::abort(); }
    JobResultEditor& jobResultEditor() override { std::abort(); }

    void setTransposeControl (double semitones) override { calls.add ("transpose " + juce::String (semitones)); }
    void setTimingControl (double timing) override { calls.add ("timing " + juce::String (timing)); }
    void showVoice (const juce::String& voice) override { calls.add ("voice label " + voice); }
    void fitWorkspaceClipSetup (bool open, bool select) override { calls.add ("fit " + juce::String ((int) open) + juce::String ((int) select)); }
    void removeSelectedTimelineClip (const juce::String& clipId) override { calls.add ("remove " + clipId); }
    void beginStandaloneRecording() override { calls.add ("record"); }
    void openWorkspaceJobClip (const juce::String& clipId, const juce::String& jobId) override { calls.add ("open " + clipId + " " + jobId); }

    void loadStandaloneAudioFile (const juce::File& file) override
    {
        calls.add ("import " + file.getFileName());

        // A successful import makes a new clip.
        if (importSucceeds)
        {
            const std::scoped_lock sl (processor.state.lock);
            processor.state.clipId = juce::Uuid().toString();
        }
    }

    void advanceClipAudioRevision() override { calls.add ("clip audio revision"); }
    void markClipViewDirty() override { calls.add ("clip view"); }
    void setNotArmedUiState() override { calls.add ("not armed"); }

    CloneReferenceTransfer& cloneReferenceTransfer() override { return referenceTransfer; }
    WorkspaceAudioImport& audioImport() override { return importer; }
    void locateCloneReference() override { calls.add ("locate reference"); }

    // ClipReopenHost and WorkspacePagePublisher: unused by these commands, recorded all the same.
    void setNotice (const juce::String& text) override { statusText = text; }
    void stopStandaloneClip() override { calls.add ("reopen stop"); }
    void setStandaloneClipBlend (float) override { calls.add ("reopen blend"); }
    void setTransposeAndTiming (double, double) override { calls.add ("reopen transpose and timing"); }
    void activateProcessedFileRecovery (const juce::var&, const juce::String&, bool) override { calls.add ("reopen recovery"); }
    void clipReloaded() override { calls.add ("reopen reloaded"); }
    void openClipSetup (const juce::String&, bool) override { calls.add ("reopen setup"); }
    void publishWorkspacePage() override { publishes.push_back (true); }

    void publish (bool force) override
    {
        FakeGateEditorOf::publish (force);
        depthsAtPublish.push_back (processor.editDepth);
    }

    int forcedPublishes() const
    {
        int count = 0;
        for (const auto force : publishes)
            count += force ? 1 : 0;
        return count;
    }

    juce::String userId { "user-1" };
    // The page the commands answer: present until a test takes it away.
    FakeCommandPage pageFake;
    WorkspaceCommandPage* page = &pageFake;
    RecordingAccountCommands accountFake;
    // Other account operations to forward to in place of the recording ones (the real account's).
    AccountCommandEditor* accountTarget = nullptr;
    RecordingBillingCommands billingFake;
    RecordingServiceLinks linksFake;
    RecordingLayoutCommands layout;
    RecordingJobCommands jobs;
    RecordingVocalPreviewCommands previews;
    RecordingStandaloneCommands standalone;
    ResultPortraitEditor* portraits = nullptr;
    // The drawer the drawer's commands drive; none unless a test gives one.
    DrawerCommandEditor* drawer = nullptr;
    // Reset to make callbacks find the editor gone.
    std::shared_ptr<bool> aliveFlag = std::make_shared<bool> (true);

    // The catalogue's view of this editor and its processor; signed out until a test signs it in.
    FakeCatalogueProcessor catalogueProcessor;
    FakeCatalogueEditor catalogue { catalogueProcessor };

    // Another processor to command in place of the fake one (the real processor's adapter).
    CommandProcessor* target = nullptr;
    bool importSucceeds = false;
    juce::StringArray calls;
    // The file transfers over hosts of their own.
    FakeCloneReferenceHost referenceHost;
    CloneReferenceTransfer referenceTransfer { referenceHost };
    FakeAudioImportHost importHost;
    WorkspaceAudioImport importer { importHost };
    std::vector<int> depthsAtPublish;
};

// Sends a command of version 1 with the given action; `extra` holds more members, each after a comma.
inline void sendAction (FakeCommandEditor& editor, const char* action, const char* extra = "")
{
    auto command = json ((juce::String (R"({"version": 1)") + extra + "}").toRawUTF8());
    command.getDynamicObject()->setProperty ("action", action);
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}
} // namespace teqo::test
