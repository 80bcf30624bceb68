#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The editor's account as the account features see it: whether it is signed in, its access
// token and the user id that sign-in returned.
struct EditorAccount
{
    bool signedIn = false;
    juce::String accessToken;
    juce::String userId;
};

// What the editor offers the features that change what the workspace page shows: the page
// republished, forced. The editor implements it; a processor without such an editor publishes
// nothing.
class WorkspacePagePublisher
{
public:
    virtual ~WorkspacePagePublisher() = default;

    // Sends the state object to the workspace page, when there is one. Message thread.
    virtual void publishWorkspacePage() = 0;
};
} // namespace teqo
