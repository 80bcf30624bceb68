#include "commands/JobCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/PluginWorkspaceState.h"

namespace teqo
{
namespace
{
constexpr const char* copySettingsText = "Use Copy settings to edit the selected clip with this run's recipe.";
constexpr const char* auditionUnavailableText = "This processed audio is unavailable. Load its original to try another pass.";

// A key read only as a JSON string; anything else is the empty text.
juce::String stringOf (const CommandPayload& payload, const char* key)
{
    const auto value = payload[key];
    return value.isString() ? value.toString() : juce::String();
}

// The workspace's job with this id, or void.
juce::var workspaceJob (PluginWorkspaceState& state, const juce::String& jobId)
{
    const auto jobs = state.snapshot()["jobs"];

    if (const auto* list = jobs.getArray())
        for (const auto& job : *list)
            if (job["id"].isString() && job["id"].toString() == jobId)
                return job;

    return {};
}

CommandEnd openJobClip (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();

    if (processor.isCapturing() || processor.isCaptureArmed() || processor.isRecordRequested())
        return CommandEnd::fallThrough;

    auto& state = processor.workspaceState();
    const auto jobId = stringOf (payload, "id");
    const auto job = workspaceJob (state, jobId);

    if (! job.isObject())
        return CommandEnd::publish;

    auto& jobs = editor.jobCommands();

    if (processor.isBoundToAra() || jobs.multiClipCapture())
    {
        editor.processingGate().setStatusText (copySettingsText);
        return CommandEnd::publish;
    }

    const auto clipId = job["clipId"].toString();

    if (processor.isProcessing())
    {
        // Nothing is loaded while a job runs: its clip is only selected.
        if (clipId == state.getClipId())
            jobs.selectClipForJob (jobId);
    }
    else if (! jobs.clipHasSource())
    {
        editor.openWorkspaceJobClip (clipId, jobId);
    }
    else
    {
        auto* details = new juce::DynamicObject();
        details->setProperty ("jobId", jobId);
        state.stageReplacement (clipId, {}, false, {}, "job", juce::var (details));
    }

    return CommandEnd::publish;
}

CommandEnd jobAudition (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (editor.commandProcessor().workspaceState().replacement().isObject())
        return CommandEnd::publish;

    if (! editor.jobCommands().auditionWorkspaceJob (stringOf (payload, "id")))
        editor.processingGate().setStatusText (auditionUnavailableText);

    return CommandEnd::publish;
}
} // namespace

void addJobCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("jobHistory", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.jobCommands().requestJobHistory (stringOf (payload, "cursor"), payload.jsonBoolean ("merge").value_or (false));
    }));

    table.setHandler ("openJobClip", openJobClip);
    table.setHandler ("jobAudition", jobAudition);
    table.setHandler ("jobPause", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload&) { editor.jobCommands().pauseWorkspaceJob(); }));

    table.setHandler ("exportJobResult", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.jobCommands().exportWorkspaceJobResult (stringOf (payload, "id"));
    }));

    table.setHandler ("downloadJobResult", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.jobCommands().downloadWorkspaceJobResult (stringOf (payload, "id"),
                                                         payload.jsonBoolean ("automatic").value_or (false));
    }));

    table.setHandler ("dragJobResult", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.jobCommands().dragWorkspaceJobResult (stringOf (payload, "id"));
    }));
}
} // namespace teqo
