#include "workspace/QualityAccess.h"

#include "account/ProcessingAccessPolicy.h"
#include "workspace/CleanupSettings.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/RecipeValues.h"

namespace teqo
{
juce::var processingQualityOffer (const juce::var& access, const juce::var& selection)
{
    if (! recipe::isSchemaOne (access))
        return {};

    const auto policy = processingQualityPolicy (access["processing_quality"]);
    const auto offer = policy["modes"][juce::Identifier (sourceCleanupProcess (selection))];
    return offer.getDynamicObject() != nullptr ? offer : juce::var();
}

bool processingQualityAllowed (const juce::var& access, const juce::var& selection)
{
    const auto quality = processingQuality (selection);

    if (quality == "standard")
        return true;

    if (quality != "hq")
        return false;

    const auto offer = processingQualityOffer (access, selection);
    const auto quote = processingQualityQuote (selection["qualityQuote"]);

    if (offer.getDynamicObject() == nullptr || quote.getDynamicObject() == nullptr)
        return false;

    // Both sides are normalised, so the rates are plain integers here.
    return quote["mode"].toString() == sourceCleanupProcess (selection)
           && static_cast<juce::int64> (quote["rate_revision"]) == static_cast<juce::int64> (offer["rate_revision"])
           && static_cast<juce::int64> (quote["additional_credits_per_second"])
                  == static_cast<juce::int64> (offer["additional_credits_per_second"]);
}

int processingQualityLimit (const juce::var& access, const juce::var& selection, int clipLimit)
{
    const auto quality = processingQuality (selection);

    if (quality == "standard")
        return clipLimit;

    if (quality == "hq")
    {
        const auto offer = processingQualityOffer (access, selection);

        if (offer.getDynamicObject() != nullptr)
        {
            const auto maxSeconds = static_cast<int> (recipe::integerOr (offer["max_processing_seconds"], 0));
            return clipLimit < 0 ? maxSeconds : std::min (clipLimit, maxSeconds);
        }
    }

    return 0;
}

juce::String durationLabel (int seconds)
{
    if (seconds < 0)
        return "No duration limit";

    if (seconds == 0)
        return "New processing disabled";

    return juce::String (seconds) + " seconds max";
}
} // namespace teqo
