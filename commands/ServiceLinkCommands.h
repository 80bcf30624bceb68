#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
class WorkspaceCommandTable;

// What the link commands use of the editor. The editor implements it; tests use recording fakes.
// Message thread.
class ServiceLinkEditor
{
public:
    virtual ~ServiceLinkEditor() = default;

    // The address of the system's microphone privacy settings; empty where the system has none
    // (computerMicrophoneSettingsUrl).
    virtual juce::String microphoneSettingsUrl() const = 0;
    // Opens an address in the system browser; false when it could not (the editor's
    // workspaceOpenUrl).
    virtual bool workspaceOpenUrl (const juce::URL& url) = 0;
    // Opens a page of the account actions in the system browser, sets or clears the editor
    // notice by the outcome and publishes with force (openWorkspaceUrl).
    virtual void openWorkspaceUrl (const juce::String& url) = 0;
    // The signed-in account's user name.
    virtual juce::String userName() const = 0;
};

// The allowlist of announcement links: true for an address the page may open.
using AnnouncementUrlCheck = std::function<bool (const juce::String& url)>;

// The page's service, link and utility commands, behind both gates: "connectionHint" and
// "checkConnection" record or check the service's reachability; "openMicrophoneSettings" opens
// the system's microphone settings in the standalone program; "openAnnouncement" opens an
// announcement link that `allowedAnnouncement` accepts (none without it); "utility" opens one of
// the fixed pages of the service's web host or the subscription settings. The links need the
// service reachable; a refusal ends with a forced publish, except an "affiliates" page that the
// account may not open, which ends quietly.
void addServiceLinkCommands (WorkspaceCommandTable& table, AnnouncementUrlCheck allowedAnnouncement);
} // namespace teqo
