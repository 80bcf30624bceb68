// The state object's keys about recording and the standalone timeline: the take limits, the
// standalone program's export, tuning and vocal lane, the credits, the preferences and whether
// audio may be imported.

#include "commands/WorkspaceSnapshotKeys.h"
#include "platform/UpdateClient.h"
#include "processor/PluginProcessor.h"
#include "workspace/WorkspaceJson.h"

namespace teqo::snapshot
{
namespace
{
bool replacementStaged (const AudioPluginAudioProcessor& processor)
{
    return workspaceJson::isObject (processor.workspace.replacement());
}
} // namespace

juce::var recordingLimit (const Context& context, bool takeLimit)
{
    // A take keeps the limit it was prepared with, so a policy change never shortens it.
    const auto seconds = takeLimit ? context.processor.appliedLimitSeconds : context.processor.recordingLimitSeconds.load();
    return seconds < 0 ? juce::var() : juce::var (seconds);
}

juce::var timelineExport (const Context& context)
{
    const auto job = context.editor.timeline().timelineExport();

    if (! job.exists)
        return {};

    juce::String message;
    if (job.finished)
        message = job.message.isNotEmpty() ? job.message : job.singleClip ? "Clip exported." : "Timeline exported.";

    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    put (*state, "busy", ! job.finished);
    put (*state, "progress", job.progress);
    put (*state, "message", message);
    return juce::var (state.get());
}

juce::var sourceTuning (const Context& context)
{
    auto& processor = context.processor;
    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    const std::scoped_lock hold (processor.processorMutex);

    const auto& members = processor.sourceTuning;
    const auto global = members.global();
    const auto effective = processor.sourceTuningSettings();

    put (*state, "global", (double) members.standaloneGlobalTuning);
    put (*state, "override", (double) members.standaloneClipTuning);
    put (*state, "effective", (double) effective.amount);
    put (*state, "globalKey", global.key);
    put (*state, "globalScale", global.scale);
    put (*state, "key", effective.key);
    put (*state, "scale", effective.scale);
    put (*state, "ready", processor.sourceTuningReady (true));
    put (*state, "clipReady", processor.sourceTuningReady (false));
    put (*state, "failed", context.editor.timeline().tuningFailed());
    put (*state, "original", processor.sourceTuningBypass);
    put (*state, "playbackPending", processor.captureTimeline != nullptr && context.editor.timeline().playbackPending());

    const auto takeUnderWay = processor.recordData.load() || processor.microphoneRequestPending.load()
                           || processor.standaloneRecordStarting.load() || context.armed();
    put (*state, "locked", takeUnderWay || replacementStaged (processor));

    auto clipLocked = processor.processing.load();
    if (! clipLocked && processor.captureTimeline != nullptr)
        clipLocked = processor.captureTimeline->activeClipWorker() != nullptr;
    put (*state, "clipLocked", clipLocked);
    return juce::var (state.get());
}

juce::var vocalLane (const Context& context)
{
    auto& processor = context.processor;
    auto lane = processor.standaloneVocalLane.load().state();
    auto* state = lane.getDynamicObject();
    state->setProperty ("trackControls", true);
    state->setProperty ("locked", processor.recordData.load() || processor.microphoneRequestPending.load()
                                      || replacementStaged (processor));
    return lane;
}

juce::var credits (const Context& context)
{
    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    put (*state, "balance", (juce::int64) context.editor.accountCaches().creditBalance());
    put (*state, "rewardAddition", copyOf (context.editor.billing().firstRewardAddition()));
    return juce::var (state.get());
}

juce::var preferences (const Context& context)
{
    const auto chosen = context.editor.preferences();
    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    put (*state, "advancedMode", chosen.advancedMode);
    put (*state, "reduceMotion", chosen.reduceMotion);
    put (*state, "warnBeforeOverdub", chosen.warnBeforeOverdub);
    put (*state, "automaticUpdates", updates::client().cachedAutomaticDownloads());
    put (*state, "updateNotice", chosen.updateNotice);
    put (*state, "size", chosen.sizeId);
    return juce::var (state.get());
}

bool canImportAudio (const Context& context)
{
    const auto& processor = context.processor;
    const auto& roles = context.roles;

    // The standalone main processor's timeline takes a new take while another one processes.
    return roles.standalone && ! roles.araBound && (! processor.processing.load() || roles.standaloneMain())
        && ! processor.recordData.load() && ! context.armed() && ! processor.microphoneRequestPending.load()
        && context.editor.audioImportHookInstalled();
}
} // namespace teqo::snapshot
