#include "commands/ProcessingCommands.h"

#include "cloud/UploadThread.h"
#include "commands/CommandNotices.h"
#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipePrices.h"

namespace teqo
{
namespace
{
CommandEnd preview (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    requestWorkspaceProcessing (editor.processingGate(), 0, false);
    return CommandEnd::publish;
}

// Processing with the current clone, once the page confirmed the price and the reference it
// showed. The processing request itself checks clone access.
CommandEnd cloneProcess (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();
    auto& state = processor.workspaceState();
    const auto access = processor.cloneAccess();
    const auto price = cloneRecipeRate (access.creditsPerSecond, access.stackQuotes, state.getGroup(), state.getHarmonyStack());

    if (payload.integer ("rateRevision", 0) != access.rateRevision || payload.integer ("cps", -1) != price)
    {
        editor.processingGate().setStatusText (commandNotice::priceChanged);
        return CommandEnd::quiet;
    }

    const auto clone = state.getClone();

    if (! clone.isObject() || payload.text ("referenceId") != cloneIdentity (clone))
        return CommandEnd::quiet;

    if (payload.text ("clipId") != state.getClipId())
        return CommandEnd::quiet;

    requestWorkspaceProcessing (editor.processingGate(), 0, false);
    return CommandEnd::quiet;
}

// A job runs, or a take is captured, starting, armed or asked for.
bool processorIsBusy (const CommandProcessor& processor)
{
    return processor.isProcessing() || processor.isCapturing() || processor.isStandaloneRecordStarting() || processor.isCaptureArmed()
        || processor.isRecordRequested();
}

CommandEnd resolveReplacement (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& gate = editor.processingGate();
    auto& processor = editor.commandProcessor();
    auto& state = processor.workspaceState();
    const auto prompt = state.replacement();
    const auto id = payload.text ("id");

    // An answer to another prompt, or to none at all, leaves the staged one waiting.
    if (prompt.isVoid() || prompt["id"].toString() != id)
        return CommandEnd::quiet;

    if (! state.matchesReplacement (id))
    {
        state.clearReplacement (false);
        gate.setStatusText (commandNotice::clipChanged);
        return CommandEnd::quiet;
    }

    if (! payload.flag ("confirm"))
    {
        state.clearReplacement (false);
        return CommandEnd::quiet;
    }

    if (processorIsBusy (processor))
    {
        gate.setStatusText (commandNotice::busy);
        state.clearReplacement (false);
        return CommandEnd::quiet;
    }

    const auto kind = prompt["kind"].toString();
    const auto details = state.pendingDetails();

    if (kind == "process")
    {
        if (details["signature"].toString() != workspaceProcessSignature (processor))
        {
            state.clearReplacement (false);
            gate.setStatusText (commandNotice::settingsChanged);
            return CommandEnd::quiet;
        }

        // Kept, so that the user can confirm again once connected.
        if (! processor.serviceAvailable())
        {
            gate.setStatusText (commandNotice::offline);
            return CommandEnd::quiet;
        }

        state.clearReplacement (false);
        requestWorkspaceProcessing (gate, commandValue::integer (details["scenario"]).value_or (0), true);
        return CommandEnd::publish;
    }

    if (kind == "record")
    {
        state.clearReplacement (false);
        editor.beginStandaloneRecording();
        return CommandEnd::publish;
    }

    if (const auto jobClip = state.pendingClip(); jobClip.isNotEmpty())
    {
        state.clearReplacement (false);
        editor.openWorkspaceJobClip (jobClip, commandValue::text (details["jobId"]));
        return CommandEnd::publish;
    }

    // A successful import makes a new clip, which now owns the file; a failed one leaves the clip,
    // and the file the prompt owned goes.
    const auto clipBefore = state.getClipId();
    editor.loadStandaloneAudioFile (state.pendingFile());
    state.clearReplacement (state.getClipId() != clipBefore);
    return CommandEnd::publish;
}

CommandEnd cancel (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    auto& processor = editor.commandProcessor();

    if (! processor.isProcessing())
        return CommandEnd::fallThrough;

    if (processor.cancelAraPeerJob())
        return CommandEnd::quiet;

    // The process action is the process button's click: it cancels the job in the phases in
    // which the button offers "Cancel job".
    if (processButtonFor (processor.cloudJobPhase()).enabled)
        editor.processingGate().fireProcessAction();

    return CommandEnd::publish;
}

CommandEnd stop (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    auto& processor = editor.commandProcessor();
    processor.cancelMicrophoneRequest();

    if (processor.isCapturing())
    {
        if (processor.inStandaloneProgram())
            processor.finishStandaloneCapture();
        else
            processor.finishDawCapture();

        editor.advanceClipAudioRevision();
        editor.markClipViewDirty();
    }

    processor.clearCaptureStartRequests();
    editor.setNotArmedUiState();
    return CommandEnd::quiet;
}
} // namespace

void addProcessingCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("preview", preview);
    table.setHandler ("cloneProcess", cloneProcess);
    table.setHandler ("resolveReplacement", resolveReplacement);
    table.setHandler ("cancel", cancel);
    table.setHandler ("stop", stop);
}
} // namespace teqo
