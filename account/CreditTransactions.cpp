#include "account/CreditTransactions.h"

#include "account/BillingReplies.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
constexpr int largestPage = 20;
constexpr int longestCursor = 2048;
constexpr int longestId = 256;
constexpr int longestDate = 40;

bool isOneOf (const juce::String& text, std::initializer_list<const char*> allowed)
{
    for (const auto* candidate : allowed)
        if (text == candidate)
            return true;

    return false;
}

// "credits": a finite whole number within the signed 32-bit range, held as an integer or as a
// floating-point number (12.0 counts as 12).
bool readCredits (const juce::var& value, juce::int64& credits)
{
    double number = 0.0;

    if (value.isInt() || value.isInt64())
        number = (double) (juce::int64) value;
    else if (value.isDouble())
        number = (double) value;
    else
        return false;

    if (! std::isfinite (number) || std::floor (number) != number || number < -2147483648.0 || number > 2147483647.0)
        return false;

    credits = (juce::int64) number;
    return true;
}

juce::var transactionItem (const juce::var& item)
{
    const auto id = billingReply::text (item["id"]);
    const auto date = billingReply::text (item["date"]);
    const auto description = billingReply::text (item["description"]);
    const auto provider = billingReply::text (item["provider"]);
    const auto category = billingReply::text (item["category"]);
    juce::int64 credits = 0;

    if (id.isEmpty() || id.length() > longestId)
        return {};

    if (date.isNotEmpty() && (date.length() > longestDate || juce::Time::fromISO8601 (date).toMilliseconds() == 0))
        return {};

    if (! isOneOf (description, { "Credit purchase", "Microphone Pack credits", "Yearly Microphone Pack" })
        || ! isOneOf (provider, { "stripe", "apple", "google", "teqo" })
        || category != "payment"
        || ! readCredits (item["credits"], credits))
        return {};

    auto converted = juce::var (new juce::DynamicObject());
    auto& object = *converted.getDynamicObject();
    object.setProperty ("id", id);
    object.setProperty ("date", date);
    object.setProperty ("description", description);
    object.setProperty ("provider", provider);
    object.setProperty ("category", category);
    object.setProperty ("credits", credits);
    return converted;
}
} // namespace

juce::var accountTransactionsPublic (const juce::var& reply)
{
    const auto* items = reply["items"].getArray();

    if (items == nullptr || billingReply::text (reply["status"]) != "success" || items->size() > largestPage)
        return {};

    const auto cursor = billingReply::text (reply["next_cursor"]);

    if (! validTransactionsCursor (cursor))
        return {};

    juce::Array<juce::var> converted;

    for (const auto& item : *items)
    {
        auto checked = transactionItem (item);

        if (checked.isVoid())
            return {};

        converted.add (checked);
    }

    auto page = juce::var (new juce::DynamicObject());
    page.getDynamicObject()->setProperty ("items", converted);
    page.getDynamicObject()->setProperty ("nextCursor", cursor);
    return page;
}

bool validTransactionsCursor (const juce::String& cursor)
{
    return cursor.length() <= longestCursor
           && cursor.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}

juce::var transactionsReplyValue (const JobHttpReply& reply)
{
    return billingReply::json (reply.body, billingReply::transactionsCap);
}

bool WorkspaceCreditReceipts::accept (const juce::var& reply, bool announce, const std::function<juce::String()>& newKey)
{
    const auto page = accountTransactionsPublic (reply);

    if (! watching || page.isVoid())
        return false;

    juce::int64 total = 0, appleTotal = 0;

    for (const auto& item : *page["items"].getArray())
    {
        const auto id = item["id"].toString();

        if (seenIds.contains (id))
            continue;

        const auto credits = (juce::int64) item["credits"];

        if (announce && primed && credits > 0)
        {
            total += credits;

            if (item["provider"].toString() == "apple" && item["description"].toString() == "Credit purchase")
                appleTotal += credits;
        }

        seenIds.add (id);
    }

    while (seenIds.size() > keptIds)
        seenIds.remove (0);

    primed = true;

    if (total >= 1)
    {
        auto made = juce::var (new juce::DynamicObject());
        made.getDynamicObject()->setProperty ("key", newKey != nullptr ? newKey() : juce::Uuid().toString());
        made.getDynamicObject()->setProperty ("credits", total);
        made.getDynamicObject()->setProperty ("appleCredits", appleTotal);
        receipt = made;
    }

    return true;
}
} // namespace teqo
