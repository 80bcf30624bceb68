#include "workspace/ProcessingQuality.h"

#include "workspace/RecipeValues.h"

namespace teqo
{
juce::String processingQuality (const juce::var& selection)
{
    const auto* object = selection.getDynamicObject();

    // Only a missing key means "standard"; a key held with null reads as the empty name.
    if (object == nullptr || ! object->hasProperty ("quality"))
        return "standard";

    const auto& quality = object->getProperty ("quality");

    if (quality.equals (juce::var ("standard")))
        return "standard";

    return recipe::readText (quality);
}

juce::var processingQualityQuote (const juce::var& quote)
{
    if (quote.getDynamicObject() == nullptr)
        return {};

    const auto mode = quote["mode"];
    const auto extraCredits = quote["additional_credits_per_second"];
    const auto rateRevision = quote["rate_revision"];

    if (! mode.isString() || ! recipe::isRate (extraCredits, rateRevision))
        return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("mode", mode);
    out->setProperty ("additional_credits_per_second", extraCredits);
    out->setProperty ("rate_revision", rateRevision);
    return result;
}

void copyProcessingQuality (juce::DynamicObject& target, const juce::var& selection)
{
    target.removeProperty ("quality");
    target.removeProperty ("qualityQuote");

    const auto quality = processingQuality (selection);

    // A standard quality is represented by the absence of both keys.
    if (quality == "standard")
        return;

    target.setProperty ("quality", quality);
    target.setProperty ("qualityQuote", processingQualityQuote (selection["qualityQuote"]));
}

juce::var recordedVocalQuote (const juce::var& quote)
{
    if (quote.getDynamicObject() == nullptr)
        return {};

    const auto credits = quote["credits_per_second"];
    const auto revision = quote["revision"];

    if (! recipe::isRate (credits, revision))
        return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("credits_per_second", static_cast<int> (credits));
    out->setProperty ("revision", static_cast<int> (revision));
    return result;
}
} // namespace teqo
