#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The short reports that tell the service what became of a job's result once it left the job
// client. They are fire-and-forget: one attempt, the reply never read.

// The stable id of this user's installation, kept in "creator-installation-v1.id" in `folder`;
// made (a new lower-case version-4 UUID) when the file is missing or malformed. Empty when none
// can be read or made. Blocking file work; never the message thread.
juce::String creatorInstallationId (const juce::File& folder);

// The folder of the installation id: "TEQO" in the user's application-data folder. Any thread.
juce::File creatorInstallationFolder();

// The name of the cross-process lock that guards the id file at `idFile`. Any thread.
juce::String creatorInstallationLockName (const juce::File& idFile);

// "standalone" or "plugin": how the reports name this client. Any thread.
juce::String reportClientKind (bool standalone);

// The JSON body of a transfer report; "download_mode" only for an action other than
// "drag_started". Pure; any thread.
juce::String transferReportBody (const juce::String& eventId, const juce::String& installationId,
                                 const juce::String& clientKind, const juce::String& action, bool automatic);

// The JSON body of a handoff report. Pure; any thread.
juce::String handoffReportBody (const juce::String& eventId, const juce::String& clientKind, const juce::String& method);

// True for the actions a transfer report may carry. Pure; any thread.
bool isTransferAction (const juce::String& action);

// True for a job id that a handoff report may carry: a service id in UUID form other than the
// all-zero one. A looser test would let an id with slashes steer the authenticated POST to
// another path. Pure; any thread.
bool isHandoffJobId (const juce::String& jobId);

// A new random event id, lower-case, with hyphens. Any thread.
juce::String newReportEventId();

// The blocking requests of the three reports (POST, 3000 ms connection time-out, the reply
// ignored). Report pool thread.
void sendResultReceivedReport (const juce::String& accessToken, const juce::String& jobId);
void sendTransferReport (const juce::String& accessToken, const juce::String& jobId, const juce::String& action,
                         bool automatic, const juce::String& clientKind);
void sendHandoffReport (const juce::String& accessToken, const juce::String& jobId, const juce::String& body);
} // namespace teqo
