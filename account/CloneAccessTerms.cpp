#include "account/CloneAccessTerms.h"

#include "workspace/GroupSettings.h"
#include "workspace/RecipeValues.h"

namespace teqo
{
namespace
{
constexpr auto currentConsentVersion = "2026-10-08";

juce::var stackQuote (const juce::var& entry, bool doubles)
{
    const auto& enabled = entry["enabled"];
    const auto& credits = entry["credits_per_second"];
    const auto& revision = entry["revision"];

    if (entry.getDynamicObject() == nullptr || ! enabled.isBool() || ! recipe::isRate (credits, revision))
        return {};

    // A disabled quote is still a valid quote: it tells the recipe rules the stack is not sold.
    auto quote = recipe::newObject();
    auto* object = quote.getDynamicObject();
    object->setProperty ("enabled", enabled);
    object->setProperty ("credits_per_second", credits);
    object->setProperty ("revision", revision);

    if (doubles && juce::exactlyEqual (recipe::readNumber (entry["take_price_version"], 0.0), 2.0)
        && validTakePricing (entry["take_pricing"], "doubles"))
    {
        object->setProperty ("take_price_version", 2);
        object->setProperty ("take_pricing", entry["take_pricing"].clone());
    }

    return quote;
}
} // namespace

juce::var cloneStackQuotes (const juce::var& stacks)
{
    auto result = recipe::newObject();

    for (const auto* kind : { "doubles", "harmony" })
    {
        auto quote = stackQuote (stacks[kind], juce::String (kind) == "doubles");

        if (quote.isObject())
            result.getDynamicObject()->setProperty (kind, quote);
    }

    return result;
}

CloneAccessTerms cloneAccessTerms (int status, const juce::var& reply)
{
    const auto& credits = reply["credits_per_second"];
    const auto& revision = reply["rate_revision"];

    const bool pricesValid = recipe::isRate (credits, revision);

    CloneAccessTerms terms;
    terms.entitled = status == 200
                     && juce::exactlyEqual (recipe::readNumber (reply["reference_version"], 0.0), 2.0)
                     && pricesValid
                     && recipe::readText (reply["consent_version"]) == currentConsentVersion
                     && recipe::isTrue (reply["entitled"]);

    if (! terms.entitled)
        return terms;

    terms.creditsPerSecond = static_cast<int> (credits);
    terms.rateRevision = static_cast<int> (revision);

    const auto& transposeVersion = reply["transpose_version"];

    if (recipe::isIntegerIn (transposeVersion, 1, std::numeric_limits<juce::int64>::max()))
    {
        terms.transposeSupported = true;
        terms.transposeLimit = static_cast<juce::int64> (transposeVersion) >= 2 ? 24 : 12;
    }

    if (juce::exactlyEqual (recipe::readNumber (reply["reference_max_seconds"], 10.0), 20.0))
        terms.referenceMaxSeconds = 20;

    if (juce::exactlyEqual (recipe::readNumber (reply["stack_version"], 0.0), 1.0))
        terms.stacks = cloneStackQuotes (reply["stacks"]);

    return terms;
}
} // namespace teqo
