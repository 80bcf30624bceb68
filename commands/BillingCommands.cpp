#include "commands/BillingCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/ServiceLinkCommands.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "service/ServiceConfig.h"

#include <cmath>

namespace teqo
{
namespace
{
constexpr double lowestTop = 40.0;
constexpr double highestTop = 512.0;

CommandEnd creditFeedbackSeen (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    editor.billingCommands().acknowledgeCreditFeedback (payload.text ("id"));
    return CommandEnd::quiet;
}

CommandEnd billingLayout (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& billing = editor.billingCommands();
    const auto top = payload.jsonNumber ("top");

    if (! billing.subscriptionPageShowing() || ! top.has_value() || ! std::isfinite (*top) || *top < lowestTop || *top > highestTop)
        return CommandEnd::quiet;

    const auto pixels = static_cast<int> (std::ceil (*top));

    if (pixels != billing.billingTopInset())
    {
        billing.setBillingTopInset (pixels);
        billing.layOutAgain();
    }

    return CommandEnd::quiet;
}

CommandEnd closeBilling (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    auto& billing = editor.billingCommands();

    if (billing.subscriptionPageShowing())
        billing.closeWorkspacePaylink();

    return CommandEnd::quiet;
}

CommandEnd billing (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (! editor.commandProcessor().serviceAvailable())
        return CommandEnd::fallThrough;

    const auto destination = payload.text ("destination");
    auto& billing = editor.billingCommands();

    if (destination == "credits")
        billing.openWorkspacePaylink (payload.text ("plan"), payload.flag ("startTrial"), true);
    else if (destination == "subscription")
        billing.openWorkspacePaylink ("subscription", false, true);
    else if (destination == "mics")
        editor.serviceLinks().openWorkspaceUrl (serviceWebUrl ("/#microphone-pack"));

    return CommandEnd::publish;
}

CommandEnd billingFocus (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    auto& billing = editor.billingCommands();
    billing.updateWorkspaceCheckoutFocus (billing.workspaceIsForeground());
    return CommandEnd::publish;
}

CommandEnd watchCreditReceipts (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto enabled = payload.jsonBoolean ("enabled");

    if (! enabled.has_value())
        return CommandEnd::fallThrough;

    editor.billingCommands().watchCreditReceipts (*enabled);
    return CommandEnd::publish;
}
} // namespace

void addBillingCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("creditFeedbackSeen", creditFeedbackSeen);
    table.setHandler ("billingLayout", billingLayout);
    table.setHandler ("closeBilling", closeBilling);
    table.setHandler ("billing", billing);
    table.setHandler ("billingFocus", billingFocus);
    table.setHandler ("watchCreditReceipts", watchCreditReceipts);

    using Editor = WorkspaceCommandEditor;
    using Payload = CommandPayload;

    table.setHandler ("accountTransactions", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        const auto filter = payload["filter"].isVoid() ? juce::String ("payments") : payload.text ("filter");
        editor.billingCommands().requestAccountTransactions (filter, payload.text ("cursor"), payload.flag ("refresh"));
    }));
    table.setHandler ("redeemCode", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        editor.billingCommands().redeemWorkspaceCode (payload.text ("code"));
    }));

    // The dirovi zoda's plain refresh, enrolment and activation of a reward.
    table.setHandler ("refreshDiroviZoda", publishingAfter ([] (Editor& editor, const Payload&)
    {
        editor.billingCommands().requestDiroviZoda ({}, false, false);
    }));
    table.setHandler ("enrollDiroviZoda", publishingAfter ([] (Editor& editor, const Payload&)
    {
        editor.billingCommands().requestDiroviZoda ({}, false, true);
    }));
    table.setHandler ("activateDiroviZoda", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        editor.billingCommands().requestDiroviZoda (payload.text ("rewardId"), false, false);
    }));

    table.setHandler ("privateVoiceRead", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        editor.billingCommands().requestPrivateVoices (false, payload.command());
    }));
    table.setHandler ("privateVoiceChange", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        editor.billingCommands().requestPrivateVoices (true, payload.command());
    }));
}
} // namespace teqo
