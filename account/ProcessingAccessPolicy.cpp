#include "account/ProcessingAccessPolicy.h"

#include "workspace/RecipeValues.h"

namespace teqo
{
namespace
{

// An accepted offer is rebuilt with exactly its four keys, so stray keys never reach the page.
juce::var qualityOffer (const juce::var& entry)
{
    const auto& enabled = entry["enabled"];
    const auto& maxSeconds = entry["max_processing_seconds"];
    const auto& extraRate = entry["additional_credits_per_second"];
    const auto& revision = entry["rate_revision"];

    if (entry.getDynamicObject() == nullptr
        || ! recipe::isTrue (enabled)
        || ! recipe::isIntegerIn (maxSeconds, 1, recipe::maxRevision)
        || ! recipe::isRate (extraRate, revision))
        return {};

    auto offer = recipe::newObject();
    auto* object = offer.getDynamicObject();
    object->setProperty ("enabled", true);
    object->setProperty ("max_processing_seconds", maxSeconds);
    object->setProperty ("additional_credits_per_second", extraRate);
    object->setProperty ("rate_revision", revision);
    return offer;
}
} // namespace

juce::var processingQualityPolicy (const juce::var& policy)
{
    auto modes = recipe::newObject();
    auto result = recipe::newObject();
    result.getDynamicObject()->setProperty ("schema_version", 1);
    result.getDynamicObject()->setProperty ("modes", modes);

    if (! recipe::isSchemaOne (policy))
        return result;

    const auto& inputModes = policy["modes"];

    for (const auto* name : { "clone", "clone_doubles", "clone_harmony" })
    {
        auto offer = qualityOffer (inputModes[name]);

        if (offer.isObject())
            modes.getDynamicObject()->setProperty (name, offer);
    }

    return result;
}

juce::var processingAccessFromReply (const juce::var& reply)
{
    const bool schemaOne = recipe::isSchemaOne (reply);
    const auto& choir = reply["choir"];

    auto access = recipe::newObject();
    auto* object = access.getDynamicObject();
    object->setProperty ("schema_version", 1);
    object->setProperty ("choir", schemaOne && recipe::isTrue (choir));

    if (! schemaOne)
        return access;

    const auto& sourceCleanup = reply["source_cleanup"];

    if (sourceCleanup.getDynamicObject() != nullptr && recipe::isSchemaOne (sourceCleanup))
        object->setProperty ("source_cleanup", sourceCleanup.clone());

    object->setProperty ("processing_quality", processingQualityPolicy (reply["processing_quality"]));
    return access;
}
} // namespace teqo
