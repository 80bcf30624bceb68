#pragma once

#include "processor/results/WorkspaceHistory.h"

#include <juce_core/juce_core.h>

#include <optional>

class AudioPluginAudioProcessor;

namespace teqo
{
// Taking a history job's processed file out of the system: exported to a file the user
// chooses, or dragged to the host. Both work only on a result already on this computer and
// tell the service through the job event reports. The editor owns the dialog and the drag; these
// are the checks and file work around them.

inline constexpr const char* resultUnavailableNotice = "This processed file is unavailable. Load its original to try another pass.";

// The name the export dialog proposes for a result voice: the voice ("TEQO" when empty) cut to
// 100 characters, + " processed.wav", made a legal file name. Pure; any thread.
juce::String workspaceExportFileName (const juce::String& resultVoice);

// The file the export dialog proposes: the job's result voice ("TEQO" when it has none), cut to
// 100 characters, + " processed.wav", made a legal file name, in the user's documents folder.
// Message thread.
juce::File workspaceExportProposal (AudioPluginAudioProcessor& processor, const juce::String& jobId);

// The start of an export: nothing when the account may not export (the command is ignored),
// else the notice to show instead of a dialog (the file is not here) or an empty notice (open
// the dialog). Message thread.
std::optional<juce::String> workspaceExportRefusal (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                                    const juce::String& jobId);

// Writes the job's file over the chosen target once the dialog closed, sends the "save"
// handoff on success and returns the notice to show. The account and the file are checked
// again: either may have gone while the dialog was open. Message thread.
juce::String finishWorkspaceExport (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                    const juce::String& jobId, const juce::File& chosen);

// Copies source over target through a temporary file beside the target, so that a failed copy
// leaves an existing target as it was. Any thread but the audio thread.
bool copyThroughTemporaryFile (const juce::File& source, const juce::File& target);

// Writes bytes over target the same way. Any thread but the audio thread.
bool writeThroughTemporaryFile (const juce::MemoryBlock& bytes, const juce::File& target);

// The file a job-result drag offers, or nothing when no drag may start: not signed in with the
// processor's account, a drag already running, the standalone program, or no file here. The
// editor checks the page and the mouse button. Message thread.
std::optional<juce::File> jobResultDragFile (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                             const juce::String& jobId, bool dragActive);

// Tells the service that a drag of the job's result began. Message thread.
void reportJobResultDragStarted (AudioPluginAudioProcessor& processor, const juce::String& jobId);
} // namespace teqo
