#include "commands/ServiceLinkCommands.h"

#include "commands/CommandNotices.h"
#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
constexpr const char* subscriptionSettingsUrl = "https://apps.apple.com/account/subscriptions";

// The pages of the service's web site named like their destination.
const juce::StringArray sitePages { "privacy", "terms", "appleeula", "telegram", "delete-account" };

CommandEnd checkConnection (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    auto& processor = editor.commandProcessor();

    if (! processor.isProcessing() && ! processor.connectionCheckPending())
        processor.checkServiceConnection();

    return CommandEnd::publish;
}

CommandEnd connectionHint (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (payload.flag ("online", true))
        return checkConnection (editor, payload);

    editor.commandProcessor().noteServiceConnection (false);
    return CommandEnd::publish;
}

CommandEnd openMicrophoneSettings (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    if (! editor.commandProcessor().inStandaloneProgram())
        return CommandEnd::fallThrough;

    auto& links = editor.serviceLinks();
    const auto url = links.microphoneSettingsUrl();

    if (url.isNotEmpty() && ! links.workspaceOpenUrl (juce::URL (url)))
        editor.processingGate().setStatusText (commandNotice::microphoneSettings);

    return CommandEnd::publish;
}

CommandEnd openAnnouncement (WorkspaceCommandEditor& editor, const CommandPayload& payload, const AnnouncementUrlCheck& allowed)
{
    if (! editor.commandProcessor().serviceAvailable())
        return CommandEnd::fallThrough;

    const auto url = payload.text ("url");

    if (allowed != nullptr && allowed (url))
        editor.serviceLinks().openWorkspaceUrl (url);

    return CommandEnd::publish;
}

// The account may open the affiliate page: signed in with the processor's account, whose cached
// profile grants it.
bool mayOpenAffiliates (WorkspaceCommandEditor& editor)
{
    if (! signedInWithProcessorAccount (editor))
        return false;

    const auto profile = editor.commandProcessor().accountProfile();
    return profile.key == editor.processingGate().signedInToken() && static_cast<bool> (profile.data["affiliateAccess"]);
}

CommandEnd utility (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (! editor.commandProcessor().serviceAvailable())
        return CommandEnd::fallThrough;

    const auto destination = payload.text ("destination");
    auto& links = editor.serviceLinks();

    if (destination == "clone-terms")
    {
        links.openWorkspaceUrl (serviceWebUrl ("/terms#clone"));
        return CommandEnd::quiet;
    }

    if (destination == "apple-subscriptions")
    {
        links.openWorkspaceUrl (subscriptionSettingsUrl);
        return CommandEnd::quiet;
    }

    if (destination == "affiliates")
    {
        if (mayOpenAffiliates (editor))
            links.openWorkspaceUrl (serviceWebUrl ("/affiliates"));

        return CommandEnd::quiet;
    }

    if (sitePages.contains (destination))
    {
        auto url = serviceWebUrl ("/" + destination);
        const auto userName = links.userName();

        if (destination == "delete-account" && userName.isNotEmpty())
            url << "#account=" << juce::URL::addEscapeChars (userName, true);

        links.openWorkspaceUrl (url);
    }

    return CommandEnd::publish;
}
} // namespace

void addServiceLinkCommands (WorkspaceCommandTable& table, AnnouncementUrlCheck allowedAnnouncement)
{
    table.setHandler ("connectionHint", connectionHint);
    table.setHandler ("checkConnection", checkConnection);
    table.setHandler ("openMicrophoneSettings", openMicrophoneSettings);
    table.setHandler ("openAnnouncement", [allowed = std::move (allowedAnnouncement)] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        return openAnnouncement (editor, payload, allowed);
    });
    table.setHandler ("utility", utility);
}
} // namespace teqo
