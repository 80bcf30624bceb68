#pragma once

#include "workspace/ProcessingRequestGate.h"

#include <juce_core/juce_core.h>

namespace teqo
{
class AccountEditor;
class WorkspaceCloneReferences;

// Asks the service for the account's clone terms ("/v1/clone/access"). Does nothing unless the
// editor serves the processor's account; takes the account over first when the clone state
// belongs to another one. Every call sends a request and only the latest reply applies; it
// stores the terms, prices the current clone recipe and publishes. Message thread.
void refreshCloneAccess (AccountEditor& editor);

// Gives the clone state to `account`: no access, no prices or stacks, no uploaded reference,
// not busy and no message; replies and reference operations of the old account become stale.
// Message thread.
void resetCloneAccess (WorkspaceCloneReferences& store, const juce::String& account);

// The clone state as the processing request and the state object read it. Message thread.
ProcessingGateProcessor::CloneAccess cloneAccessOf (const WorkspaceCloneReferences& store);
} // namespace teqo
