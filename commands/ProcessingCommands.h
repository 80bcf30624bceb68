#pragma once

namespace teqo
{
class WorkspaceCommandTable;

namespace processingNotice
{
inline constexpr const char* priceChanged = "The processing price changed. Review the new price.";
inline constexpr const char* clipChanged = "The current clip changed. Please choose the clip or audio file again.";
inline constexpr const char* busy = "Finish capture or processing before replacing this clip.";
inline constexpr const char* settingsChanged = "The clip settings changed. Review them before processing again.";
inline constexpr const char* offline = "Connect to TEQO before processing this clip.";
} // namespace processingNotice

// The page's commands that start, confirm, cancel or stop work on the clip: "preview" and
// "cloneProcess" start the processing request, "resolveReplacement" answers the prompt staged
// when an action would replace the clip's result or audio, "cancel" cancels the running job and
// "stop" ends a microphone request or a running take.
void addProcessingCommands (WorkspaceCommandTable& table);
} // namespace teqo
