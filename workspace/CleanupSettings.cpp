#include "workspace/CleanupSettings.h"

#include "workspace/ProcessingQuality.h"
#include "workspace/RecipeValues.h"

#include <optional>

namespace teqo
{
namespace
{
// A missing flag reads false; a present one must really be a boolean (not 1, not "true").
std::optional<bool> flag (const juce::var& value)
{
    if (recipe::isAbsent (value))
        return false;

    if (! value.isBool())
        return std::nullopt;

    return static_cast<bool> (value);
}

juce::String groupMode (const juce::var& selection)
{
    return recipe::readText (selection["group"]["mode"]);
}
} // namespace

juce::var cleanupSettings (const juce::var& cleanup)
{
    if (cleanup.getDynamicObject() == nullptr)
        return {};

    const auto breathReduction = cleanup["breath_reduction_db"];
    const auto detector = recipe::readText (cleanup["breath_detector"], "heuristic");
    const auto deess = recipe::readNumber (cleanup["deess_db"], 0.0);

    // De-essing is never requested: a non-zero amount makes the part unacceptable rather than clamped.
    if (! recipe::isFiniteNumberIn (breathReduction, 0.0, 48.0)
        || ! (detector == "heuristic" || detector == "respiro")
        || deess != 0.0)
        return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("breath_reduction_db", breathReduction);
    out->setProperty ("deess_db", 0);
    out->setProperty ("breath_detector", detector);
    return result;
}

juce::var sourceCleanupSettings (const juce::var& sourceCleanup)
{
    const auto* input = sourceCleanup.getDynamicObject();

    if (input == nullptr)
        return {};

    const auto denoise = flag (sourceCleanup["denoise"]);
    const auto dereverb = flag (sourceCleanup["dereverb"]);

    if (! denoise.has_value() || ! dereverb.has_value())
        return {};

    for (const auto& property : input->getProperties())
        if (property.name != juce::Identifier ("denoise") && property.name != juce::Identifier ("dereverb"))
            return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("denoise", *denoise);
    out->setProperty ("dereverb", *dereverb);
    return result;
}

bool sourceCleanupActive (const juce::var& sourceCleanup)
{
    const auto normalised = sourceCleanupSettings (sourceCleanup);
    return normalised.isObject() && (static_cast<bool> (normalised["denoise"]) || static_cast<bool> (normalised["dereverb"]));
}

bool vocalEnhance (const juce::var& selection)
{
    return recipe::readText (selection["processingMode"]) == "enhance";
}

bool cleanOnly (const juce::var& selection)
{
    return recipe::readText (selection["processingMode"]) == "clean_only";
}

juce::String recordedVocalMode (const juce::var& selection)
{
    if (vocalEnhance (selection))
        return "enhance";

    if (cleanOnly (selection))
        return "clean_only";

    return {};
}

void copySourceCleanup (juce::DynamicObject& target, const juce::var& selection)
{
    const auto mode = recordedVocalMode (selection);

    target.setProperty ("sourceCleanup", sourceCleanupSettings (selection["sourceCleanup"]));
    target.setProperty ("processingMode", mode.isEmpty() ? juce::var() : juce::var (mode));
    target.setProperty ("recordedVocalQuote", mode.isEmpty() ? juce::var() : recordedVocalQuote (selection["recordedVocalQuote"]));
}

juce::String sourceCleanupProcess (const juce::var& selection)
{
    const auto mode = recordedVocalMode (selection);

    if (mode.isNotEmpty())
        return mode;

    const auto group = groupMode (selection);

    if (selection["clone"].getDynamicObject() != nullptr)
    {
        if (group == "doubles")
            return "clone_doubles";

        if (group == "harmony")
            return "clone_harmony";

        return "clone";
    }

    if (selection["harmonyStack"].getDynamicObject() != nullptr)
        return "harmony_stack";

    if (selection["choir"].getDynamicObject() != nullptr)
        return "choir";

    if (group == "doubles")
        return "doubles";

    if (recipe::readText (selection["voice"]).contains (" - ("))
        return "harmony";

    return "voice_conversion";
}
} // namespace teqo
