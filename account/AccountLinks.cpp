#include "account/AccountLinks.h"

#include "account/BillingReplies.h"
#include "account/ServiceErrors.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
constexpr int longestAnnouncementUrl = 2048;
constexpr int longestCode = 128;
constexpr int longestTicketToken = 4096;
constexpr int ticketLength = 64;

constexpr const char* https = "https://";
} // namespace

bool allowedAnnouncementUrl (const juce::String& url, const juce::String& webHost)
{
    if (url.length() > longestAnnouncementUrl || webHost.isEmpty())
        return false;

    const auto host = httpsHostOf (url);

    if (host.isEmpty())
        return false;

    return host.equalsIgnoreCase (webHost) || host.equalsIgnoreCase ("www." + webHost);
}

bool allowedAnnouncementUrl (const juce::String& url)
{
    return allowedAnnouncementUrl (url, httpsHostOf (serviceWebBaseUrl()));
}

juce::String httpsHostOf (const juce::String& url)
{
    if (! url.startsWith (https))
        return {};

    return url.substring (8)
        .upToFirstOccurrenceOf ("/", false, false)
        .upToFirstOccurrenceOf ("?", false, false)
        .upToFirstOccurrenceOf ("#", false, false);
}

bool validRedemptionCode (const juce::String& code)
{
    return code.isNotEmpty() && code.length() <= longestCode && ! code.containsAnyOf ("\r\n");
}

RedemptionOutcome readRedemptionReply (const JobHttpReply& reply, bool connected)
{
    const auto body = billingReply::json (reply.body, billingReply::redemptionCap);

    // "success" read as a boolean, as the service's error replies carry it too.
    if (body.getDynamicObject() != nullptr && ! body.isArray() && (bool) body["success"])
        return { true, accountLinkMessage::redeemed };

    if (! connected)
        return { false, accountLinkMessage::couldNotConnect };

    return { false, publicErrorMessage (body, accountLinkMessage::unableToComplete) };
}

juce::String liveTicketFromReply (const JobHttpReply& reply)
{
    if (reply.status != 200)
        return {};

    const auto ticket = billingReply::text (billingReply::json (reply.body, billingReply::liveTicketCap)["ticket"]);
    return ticket.length() == ticketLength && ticket.containsOnly ("0123456789abcdefABCDEF") ? ticket : juce::String();
}

bool usableTicketToken (const juce::String& accessToken)
{
    return accessToken.isNotEmpty() && accessToken.length() <= longestTicketToken && ! accessToken.containsAnyOf ("\r\n");
}
} // namespace teqo
