#include "workspace/RecipePrices.h"

#include "account/CloneAccessTerms.h"
#include "workspace/CleanupSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/RecipeValues.h"

namespace teqo
{
namespace
{
bool sameTakePricing (const juce::var& a, const juce::var& b)
{
    for (const auto* key : { "kind", "base_credits_per_second", "take_percent" })
        if (a[key] != b[key])
            return false;

    return true;
}

// The clone's takes for a group in its normalised form (void when the group is unacceptable).
int cloneTakesOfGroup (const juce::var& normalised, const juce::var& harmonyStack)
{
    const bool hasStack = harmonyStack.getDynamicObject() != nullptr;

    if (! normalised.isObject()
        || recipe::integerOr (normalised["performance_version"], 0) != 2
        || recipe::integerOr (normalised["rate_revision"], 0) < 1)
        return 0;

    const auto mode = recipe::readText (normalised["mode"]);

    if (mode == "doubles")
        return hasStack ? 0 : static_cast<int> (normalised["count"]);

    if (mode != "harmony")
        return 0;

    const auto stack = harmonyStackSettings (harmonyStack);
    const auto* parts = stack["parts"].getArray();

    if (parts == nullptr)
        return 0;

    juce::int64 allTakes = 0;
    juce::int64 cloneTakes = 0;

    for (const auto& part : *parts)
    {
        const auto takes = recipe::integerOr (part["takes"], 0);
        allTakes += takes;

        // A part with a voice of its own is sung by that voice, not by the clone.
        if (part["voice"].getDynamicObject() == nullptr)
            cloneTakes += takes;
    }

    return allTakes == recipe::integerOr (normalised["count"], 0) ? static_cast<int> (cloneTakes) : 0;
}
} // namespace

int cloneTakeCount (const juce::var& group, const juce::var& harmonyStack)
{
    if (group.getDynamicObject() == nullptr)
        return harmonyStack.getDynamicObject() != nullptr ? 0 : 1; // a plain clone sings one take

    return cloneTakesOfGroup (groupSettings (group), harmonyStack);
}

int cloneRecipeRate (int baseRate, const juce::var& stackQuotes, const juce::var& group, const juce::var& harmonyStack)
{
    const bool hasGroup = group.getDynamicObject() != nullptr;

    // Normalised once; a group that yields takes is acceptable, so this form exists below.
    const auto normalised = hasGroup ? groupSettings (group) : juce::var();
    const auto takes = hasGroup ? cloneTakesOfGroup (normalised, harmonyStack) : cloneTakeCount (group, harmonyStack);

    if (takes < 1 || baseRate < 0 || baseRate > recipe::maxCreditsPerSecond)
        return -1;

    if (! hasGroup)
        return baseRate;

    const auto quote = cloneStackQuotes (stackQuotes)[juce::Identifier (recipe::readText (normalised["mode"]))];

    if (! recipe::isTrue (quote["enabled"]))
        return -1;

    // An enabled quote always carries its revision; the group must quote the same one.
    if (quote["revision"] != normalised["rate_revision"])
        return -1;

    const auto* groupObject = normalised.getDynamicObject();

    if (recipe::integerOr (normalised["take_price_version"], 0) == 2)
    {
        const auto& groupPricing = normalised["take_pricing"];

        if (recipe::readText (normalised["mode"]) == "doubles"
            && recipe::integerOr (quote["take_price_version"], 0) == 2
            && validTakePricing (groupPricing, "doubles")
            && sameTakePricing (groupPricing, quote["take_pricing"]))
            return baseRate;

        return -1;
    }

    if (groupObject->hasProperty ("take_price_version"))
        return -1;

    return static_cast<int> (recipe::integerOr (quote["credits_per_second"], 0)) + takes * baseRate;
}

juce::var recordedVocalRate (const juce::var& policy, const juce::var& selection)
{
    if (vocalEnhance (selection))
        return recordedVocalQuote (policy["enhance"]["rate"]);

    if (cleanOnly (selection))
        return recordedVocalQuote (policy["clean_only_rate"]);

    return {};
}

bool recordedVocalProcessingAllowed (const juce::var& policy, const juce::var& selection)
{
    const auto sourceCleanup = sourceCleanupSettings (selection["sourceCleanup"]);
    const bool denoise = recipe::isTrue (sourceCleanup["denoise"]);
    const bool dereverb = recipe::isTrue (sourceCleanup["dereverb"]);

    if (! denoise && ! dereverb)
    {
        // Clean-only processing needs a source clean-up to perform.
        if (cleanOnly (selection))
            return false;
    }
    else
    {
        if (! recipe::isSchemaOne (policy))
            return false;

        const auto& accepted = policy["modes"][juce::Identifier (sourceCleanupProcess (selection))];

        if ((denoise && ! recipe::isTrue (accepted["denoise"])) || (dereverb && ! recipe::isTrue (accepted["dereverb"])))
            return false;
    }

    if (vocalEnhance (selection))
        return recipe::isSchemaOne (policy) && recipe::isTrue (policy["enhance"]["enabled"]);

    return true;
}
} // namespace teqo
