// The state object's frame: the account alignment and lazy loads before the keys, the keys in
// their fixed order, and the record and process controls brought in step after them.

#include "commands/WorkspaceSnapshot.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceSnapshotKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/host/HostingDawInfo.h"
#include "processor/results/WorkspaceHistory.h"
#include "service/ServiceConfig.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace snapshot
{
Roles rolesOf (const AudioPluginAudioProcessor& processor)
{
    Roles roles;
    roles.standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    roles.araBound = processor.isBoundToARA();
    roles.main = ! processor.isWorker() && ! processor.isClipWorker();
    roles.knownWrapper = processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined;
    return roles;
}

bool Context::armed() const
{
    return processor.captureArmed.load() || processor.recordRequested.load();
}

KeyWriter::KeyWriter() : holder (new juce::DynamicObject()), target (holder.getDynamicObject())
{
}

void KeyWriter::set (const juce::Identifier& key, const juce::var& value)
{
    // The page reads each key once; a second write would silently move nothing but the value.
    jassert (! target->hasProperty (key));
    target->setProperty (key, value);
}

juce::var copyOf (const juce::var& value)
{
    // The framework's clone copies objects and arrays at every depth.
    return value.clone();
}
} // namespace snapshot

//==============================================================================
juce::String snapshotAccount (WorkspaceSnapshotEditor& editor)
{
    const auto account = editor.account();
    const auto& token = account.accessToken;
    return account.signedIn && token.isNotEmpty() && token == editor.snapshotProcessor().accountToken ? token : juce::String();
}

juce::var workspacePageState (WorkspaceSnapshotEditor& editor, MicrophoneAccess& microphone)
{
    return snapshotAccount (editor).isNotEmpty() ? workspaceSnapshot (editor, microphone) : juce::var();
}

NativeControlStates nativeControlStates (const NativeControlInputs& in)
{
    NativeControlStates states;

    // A running job can still be cancelled, except while its result is placed or it is being cancelled.
    if (in.processing)
        states.processEnabled = in.jobPhase == 1 || in.jobPhase == 2 || in.jobPhase == 4 || in.jobPhase == 5
                             || in.jobPhase == 6 || in.jobPhase == 8;
    else
        states.processEnabled = in.online && ! in.recording && ! in.armed && ! in.microphonePending && ! in.sourceSyncing
                             && in.sourcePresent && in.voiceSet;

    if (in.referenceRecording || in.replacementStaged)
        states.recordEnabled = false;
    else if (in.processing && ! in.multiClipCapture)
        states.recordEnabled = false;
    else
        states.recordEnabled = ! in.microphonePending;

    states.visualiserEnabled = ! in.replacementStaged;

    if (in.microphonePending)
        states.recordCaption = "Starting...";
    else if (in.recording || in.armed)
        states.recordCaption = "Stop";
    else
        states.recordCaption = in.boundToAra ? "Capture" : "Record";

    states.recordBlinking = in.armed && ! in.recording;
    states.recordingMark = in.recording;
    states.hint = states.recordBlinking ? "Start DAW playback" : "";
    return states;
}

//==============================================================================
namespace
{
using snapshot::Context;

// Empties the per-account caches of another account and starts the current account's loads that
// have not run; drops a vocal preview made for another clip and records the current clip.
void alignWithAccount (Context& context)
{
    auto& editor = context.editor;
    auto& processor = context.processor;
    auto& billing = editor.billing();
    auto& voices = editor.voices();
    auto& caches = editor.accountCaches();
    const auto& account = context.account;

    if (const auto expiry = editor.importWarningExpiry(); expiry > 0.0 && expiry <= context.counterMs)
    {
        editor.clearAudioImportWarning();
        editor.nativeControls().repaintClipView();
    }

    billing.resetDiroviZodaAccount (account);

    // Once per clip change: clearing empties the preview's object, "clipId" included, so the
    // policy is asked for once and not again at every publish (each request would disown the last).
    auto& preview = processor.vocalPreview;
    if (const auto previewClip = preview.object["clipId"].toString();
        workspaceJson::isObject (preview.object) && previewClip.isNotEmpty() && previewClip != processor.workspace.getClipId())
    {
        processor.clearVocalPreview();

        if (context.signedIn())
            processor.refreshVocalPreviewPolicy();
    }

    if (preview.token != account)
    {
        processor.clearVocalPreview();
        preview.token = account;
        ++preview.generation;

        // The policy timer reads nothing until this token equals the signed-in one.
        if (context.signedIn())
            processor.refreshVocalPreviewPolicy();
    }

    caches.resetAccountTransactions (account);
    billing.resetMonthlySubscription (account);

    if (context.signedIn() && ! billing.monthlySubscription().requested)
        billing.requestMonthlySubscription();

    resetJobHistory (processor, editor.account(), account);
    billing.refreshProcessingAccess (false);

    if (voices.cloneAccess().account != account)
    {
        voices.resetCloneAccess (account);

        {
            auto& references = processor.cloneReferences;
            const juce::ScopedLock hold (references.lock);
            references.intakeBusy = false;
            references.intakeMessage.clear();
            // Reference data the page prepared for the old account is stale now.
            ++references.intakeGeneration;
        }

        editor.abandonCloneReferenceTransfer();
    }

    caches.resetAccountProfile (account);
    voices.resetPrivateVoices (account);

    if (context.signedIn())
    {
        // While offline nothing is marked as requested, so the first snapshot back online asks.
        const auto online = processor.serviceConnection.available();

        if (online && ! voices.privateVoices().requested)
            voices.requestPrivateVoices();

        if (online && ! caches.profile().requested)
            caches.requestAccountProfile();

        if (billing.diroviZoda().lastRefreshMs == 0.0)
            billing.requestDiroviZoda();
    }

    processor.rememberLocalClip();

    if (voices.personalCatalog().account != snapshotAccount (editor))
        voices.refreshWorkspaceCatalog();
}

// The record and process controls, the clip view and the hint follow the published state.
void bringControlsInStep (Context& context, const juce::var& state)
{
    auto& processor = context.processor;

    NativeControlInputs inputs;
    inputs.processing = (bool) state["processing"];
    inputs.jobPhase = (int) state["stage"];
    inputs.online = processor.serviceConnection.available();
    inputs.recording = (bool) state["recording"];
    inputs.armed = (bool) state["armed"];
    inputs.microphonePending = (bool) state["microphonePending"];
    inputs.sourceSyncing = (bool) state["sourceSyncing"];
    inputs.sourcePresent = processor.recordBufferLen.load() > 0;
    inputs.voiceSet = processor.voice.isNotEmpty();
    inputs.referenceRecording = (bool) state["referenceRecording"];
    inputs.replacementStaged = workspaceJson::isObject (state["replacement"]);
    inputs.multiClipCapture = (bool) state["multiClipCapture"];
    inputs.boundToAra = context.roles.araBound;

    const auto states = nativeControlStates (inputs);
    auto& controls = context.editor.nativeControls();
    controls.showControlStates (states);
    controls.syncRecordMode();
    controls.showHint (states.hint);
    controls.updateWorkspaceTimelineLayout();
}
} // namespace

juce::var workspaceSnapshot (WorkspaceSnapshotEditor& editor, MicrophoneAccess& microphone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace snapshot;

    auto& processor = editor.snapshotProcessor();
    Context context { editor, processor, rolesOf (processor), snapshotAccount (editor),
                      juce::Time::currentTimeMillis(), juce::Time::getMillisecondCounterHiRes() };
    const auto& roles = context.roles;

    alignWithAccount (context);

    KeyWriter keys;
    keys.set ("version", 1);
    keys.set ("editorLayout", editorLayout (context));
    addCapabilities (keys, context, { "nativeVocalPreview", "nativeVocalPreviewRecipes", "nativeVocalPreviewPlayback",
                                      "nativeVocalPreviewDaw" });
    keys.set ("vocalPreview", vocalPreviewState (context));
    addCapabilities (keys, context, { "nativeProcessingQuality", "nativeClone", "nativeCloneVersion", "nativeCloneLocalReference",
                                      "nativeOctaveBalance", "nativeVocalPlacement" });
    keys.set ("clone", cloneState (context));
    addCapabilities (keys, context, { "nativeModelReference", "nativeChoir", "nativeChoirParts", "nativeChoirOctaveLimit",
                                      "nativeChoirPanLayout", "nativeChoirOutsideIn", "nativeChoirArc", "nativeStackArc",
                                      "nativeChoirDoublingPrice", "nativeGroupTakePrice", "nativeDoublesStereoWidth",
                                      "nativeDoublesMaxTakes", "nativeSourceCleanup", "nativeCleanOnly", "nativeVocalEnhance",
                                      "nativeProcessingAccess" });
    keys.set ("processingAccess", copyOf (editor.commandProcessor().processingAccess()));
    addCapabilities (keys, context, { "nativeVocalStack", "nativeChoirMaker", "nativeGroup", "nativeTourSpotlight",
                                      "nativeDiroviZoda", "nativeAccountLive" });
    keys.set ("accountLiveSession", (juce::int64) editor.accountCaches().accountSession());
    addCapabilities (keys, context, { "nativeCreditReceipts" });
    keys.set ("creditReceipt", creditReceipt (context));
    keys.set ("creditReceiptActive", creditReceiptActive (context));
    keys.set ("creditReceiptCovered", creditReceiptCovered (context));
    addCapabilities (keys, context, { "nativeDiroviZodaEnrollment", "nativeDiroviZodaActivation" });
    keys.set ("diroviZoda", diroviZodaState (context));
    keys.set ("connection", connectionState (context));
    keys.set ("mode", "production");
    keys.set ("paymentProvider", "stripe");
    keys.set ("purchasesAllowed", true);
    keys.set ("hiddenCodeRedemption", false);
    keys.set ("playbackMode", playbackMode (context));
    addCapabilities (keys, context, { "nativeStandaloneTransport", "nativeTimelineVisible" });

    const auto environment = clientEnvironment (processor.wrapperType);
    keys.set ("format", environment.format);
    keys.set ("daw", environment.daw);
    keys.set ("os", environment.os);

    keys.set ("account", accountState (context));
    addCapabilities (keys, context, { "nativeAccountTransactions" });
    keys.set ("accountTransactions", accountTransactions (context));
    addCapabilities (keys, context, { "nativeSupport", "nativeAccountProfile", "nativeReleasePreviews", "nativeAccountRefresh",
                                      "nativeAudioRecovery" });
    keys.set ("audioRecovery", audioRecovery (context));
    keys.set ("accountProfile", accountProfile (context));
    addCapabilities (keys, context, { "nativeAccountConnections" });
    keys.set ("accountConnections", accountConnections (context));

    const auto favorites = editor.voices().modelFavorites();
    keys.set ("modelFavoritesRevision", (juce::int64) favorites.revision);
    keys.set ("modelFavoritesSavedRequest", favorites.savedRequest);
    addCapabilities (keys, context, { "nativePrivateVoices" });
    keys.set ("privateVoices", privateVoices (context));
    keys.set ("catalog", copyOf (editor.voices().personalCatalog().value));
    keys.set ("redemption", redemption (context));
    keys.set ("pluginVersion", clientVersion());
    addCapabilities (keys, context, { "nativeFooterAnnouncements" });

    const auto microphoneAllowed = clearMicrophoneNotices (context, microphone);
    const auto notice = editor.notice();
    keys.set ("billingNotice", notice);
    keys.set ("audioImportWarningRevision", (juce::int64) editor.importWarningRevision());
    keys.set ("microphonePermissionGranted", microphoneAllowed);
    keys.set ("microphonePermissionRequired", isMicrophoneNotice (notice));
    addCapabilities (keys, context, { "nativeMicrophoneSettings" });
    keys.set ("billingCheckout", billingCheckout (context));
    keys.set ("subscriptionVisible", subscriptionVisible (context));

    // A plug-in never asks for the microphone, so its notices never apply there.
    const auto clearingApplies = microphoneAllowed || ! (roles.standalone && ! roles.araBound);
    keys.set ("workspace", workspaceState (context, clearingApplies));
    addCapabilities (keys, context, { "nativeJobHistory", "nativeHistoryClipSetup" });
    keys.set ("jobHistory", jobHistoryState (processor));
    addCapabilities (keys, context, { "nativeJobExport", "nativeHistoryDownloads", "nativeJobDrag", "nativeJobAudition" });
    keys.set ("jobAudition", processor.workspaceJobAudition());
    addCapabilities (keys, context, { "nativeClipPlayback", "nativeMicrophoneCapture" });

    editor.commandProcessor().refreshRecordingLimit();
    keys.set ("processingPolicy", copyOf (editor.accountCaches().processingPolicy()));
    keys.set ("maxRecordingSeconds", recordingLimit (context, false));
    keys.set ("recordingMaxSeconds", recordingLimit (context, processor.recordData.load()));
    addCapabilities (keys, context, { "nativeMasterVolume", "nativeLibraryPreviewRouting" });
    keys.set ("libraryPreviewThroughDaw", roles.standalone && ! roles.araBound ? false : processor.libraryPreviewThroughDaw);
    addCapabilities (keys, context, { "nativeClipBlend", "nativeResultPortraitCache" });
    keys.set ("masterVolume", (double) processor.standalonePlaybackVolume.load());

    if (roles.standaloneMain())
    {
        keys.set ("timelineExport", timelineExport (context));
        editor.timeline().pollStandaloneBacking();
        keys.set ("backingTrack", copyOf (editor.timeline().standaloneBackingSnapshot()));
        keys.set ("sourceTuning", sourceTuning (context));
        keys.set ("vocalLane", vocalLane (context));
        keys.set ("sessionTempo", (double) processor.standaloneVocalLane.load().tempo);

        // The controller replaces the whole document at every publish, so it is shared as it is.
        if (processor.sessionCommandHandler != nullptr)
            keys.set ("sessionDocument", processor.sessionDocument);
    }

    keys.set ("credits", credits (context));
    keys.set ("clip", clipState (context));

    keys.set ("recording", processor.recordData.load());
    const auto hostPlayState = processor.aaxExtensions.hostPlayState();
    const auto transport = processor.hostTimeline.read();
    keys.set ("transportPlaying", hostPlayState >= 0 ? hostPlayState == 1 : transport.isPlaying && transport.valid);
    keys.set ("microphonePending", processor.microphoneRequestPending.load());
    keys.set ("referenceRecording", processor.referenceRecording.load());
    addCapabilities (keys, context, { "nativeReferenceRecording" });
    keys.set ("armed", context.armed());
    keys.set ("processing", processor.processing.load());
    keys.set ("stage", processor.cloudJobPhase.load());
    keys.set ("processingNotice", processor.processingNotice);

    const auto syncing = roles.araBound && processor.sourceSyncing.load();
    keys.set ("sourceAvailable", processor.recordBufferLen.load() != 0 && ! syncing);
    keys.set ("sourceSyncing", syncing);
    keys.set ("araAutomaticSource", roles.araBound);
    keys.set ("multiClipCapture", roles.multiClipCapture());
    addCapabilities (keys, context, { "nativeUndo", "nativeTimelineDelete" });

    const auto undo = editor.timeline().undoHistory();
    keys.set ("undoRevision", (juce::int64) undo.revision);
    keys.set ("canUndo", undo.canUndo);
    keys.set ("canRedo", undo.canRedo);
    addCapabilities (keys, context, { "nativeUpdatesAvailable" });
    keys.set ("preferences", preferences (context));
    addCapabilities (keys, context, { "nativeDrawer" });
    keys.set ("replacement", processor.workspace.replacement());
    keys.set ("canImportAudio", canImportAudio (context));
    addCapabilities (keys, context, { "nativeAudioImportPreservesSetup" });

    auto state = keys.object();
    bringControlsInStep (context, state);
    return state;
}
} // namespace teqo
