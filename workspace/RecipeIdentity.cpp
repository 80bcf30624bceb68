#include "workspace/RecipeIdentity.h"

#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/RecipeValues.h"

namespace teqo
{
juce::String cloneIdentity (const juce::var& clone)
{
    const auto normalised = cloneSettings (clone);

    if (! normalised.isObject())
        return {};

    const auto& localId = normalised["localId"];
    return (recipe::isAbsent (localId) ? normalised["id"] : localId).toString();
}

juce::String sourceCleanupSelectionIdentity (const juce::var& sourceCleanup, const juce::String& mode)
{
    const auto normalised = sourceCleanupSettings (sourceCleanup);
    auto identity = (mode.isEmpty() ? juce::String ("process") : mode) + ":";

    if (sourceCleanupActive (normalised))
        identity << recipe::jsonText (normalised);

    return identity;
}

juce::String sourceCleanupIdentity (const juce::var& selection)
{
    return sourceCleanupSelectionIdentity (selection["sourceCleanup"], recordedVocalMode (selection));
}

juce::String vocalRecipeIdentity (const juce::var& selection)
{
    auto identity = recipe::newObject();
    auto* out = identity.getDynamicObject();
    out->setProperty ("harmonyStack", harmonyStackSettings (selection["harmonyStack"]));
    out->setProperty ("cleanup", cleanupSettings (selection["cleanup"]));
    out->setProperty ("sourceCleanupIdentity", sourceCleanupIdentity (selection));
    return recipe::jsonText (identity);
}
} // namespace teqo
