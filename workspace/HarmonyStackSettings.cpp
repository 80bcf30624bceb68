#include "workspace/HarmonyStackSettings.h"

#include "workspace/ModelReference.h"
#include "workspace/RecipeValues.h"

#include <optional>

namespace teqo
{
namespace
{
struct NormalisedStack
{
    juce::var stack;
    int takes = 0;
};

// Not blank once trimmed, and within the limit counted on the untrimmed text.
bool isTrimmedLabel (const juce::String& text, int maxCharacters)
{
    return text.trim().isNotEmpty() && recipe::characterCount (text) <= maxCharacters;
}

// A part voice, or nullopt when any of its rules fails.
std::optional<juce::var> partVoice (const juce::var& voice)
{
    const auto label = recipe::readText (voice["voice"]);
    const auto reference = modelReference (voice["model_reference"]);
    const auto transposeValue = voice["transpose"];
    const auto transpose = recipe::isAbsent (transposeValue) ? juce::var (0) : transposeValue;
    const auto microphone = voice["microphone"];

    if (! isTrimmedLabel (label, 512))
        return std::nullopt;

    if (! reference.isObject() || ! recipe::isIntegerIn (transpose, -12, 12))
        return std::nullopt;

    if (! recipe::isAbsent (microphone) && ! (microphone.isString() && isTrimmedLabel (microphone.toString(), 128)))
        return std::nullopt;

    return recipe::voiceEntry (label, reference, transpose, microphone);
}

std::optional<NormalisedStack> normaliseStack (const juce::var& stack)
{
    if (stack.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto scale = recipe::readText (stack["scale"]);
    const auto width = stack["width"];
    const auto* parts = stack["parts"].getArray();

    if (! recipe::isKeyScale (scale))
        return std::nullopt;

    if (parts == nullptr || parts->isEmpty() || parts->size() > 7)
        return std::nullopt;

    if (! recipe::isFiniteNumberIn (width, 0.0, 1.0))
        return std::nullopt;

    juce::Array<juce::var> normalisedParts;
    int takes = 0;

    for (const auto& part : *parts)
    {
        const auto interval = part["interval"];
        const auto partTakes = part["takes"];

        if (! recipe::isIntegerIn (interval, -24, 24) || ! recipe::isIntegerIn (partTakes, 1, 2))
            return std::nullopt;

        auto normalisedPart = recipe::newObject();
        auto* out = normalisedPart.getDynamicObject();
        out->setProperty ("interval", interval);
        out->setProperty ("takes", partTakes);

        const auto voice = part["voice"];

        if (recipe::isAbsent (voice))
        {
            out->setProperty ("voice", juce::var());
        }
        else
        {
            if (voice.getDynamicObject() == nullptr)
                return std::nullopt;

            const auto normalisedVoice = partVoice (voice);

            if (! normalisedVoice.has_value())
                return std::nullopt;

            out->setProperty ("voice", *normalisedVoice);
        }

        normalisedParts.add (normalisedPart);
        takes += static_cast<int> (partTakes);
    }

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("scale", scale);
    out->setProperty ("parts", normalisedParts);
    out->setProperty ("width", width);
    return NormalisedStack { result, takes };
}
} // namespace

juce::var harmonyStackSettings (const juce::var& stack)
{
    const auto normalised = normaliseStack (stack);
    return normalised.has_value() ? normalised->stack : juce::var();
}

int harmonyStackTakes (const juce::var& stack)
{
    const auto normalised = normaliseStack (stack);
    return normalised.has_value() ? normalised->takes : 0;
}
} // namespace teqo
