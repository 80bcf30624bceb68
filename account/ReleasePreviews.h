#pragma once

#include "account/WorkspaceModelDisplay.h"

namespace teqo
{
// Asks the service which release previews the account may see ("/user/previews", with the
// token and, when `showPreviews` is a boolean, the user's choice) and calls onReply exactly once
// with the checked result, or void: at once for an empty token or a `showPreviews` that is
// neither absent nor a boolean, else on the fetcher's thread. An empty fetcher selects the model
// display's transport. Any thread.
void requestReleasePreviews (const juce::String& accessToken, const juce::var& showPreviews,
                             WorkspaceModelDisplay::PageCallback onReply, WorkspaceModelDisplay::Fetcher fetcher = {});

// The service's release-preview reply checked: {"access": the four flags, "features" (only when
// "show_previews" and "discover" allow it), "documents": the documents the flags allow}, or void
// when the status is not 200, the reply is no success or a flag is missing or not a boolean.
// Pure; any thread.
juce::var releasePreviewResult (int status, const juce::var& reply);
} // namespace teqo
