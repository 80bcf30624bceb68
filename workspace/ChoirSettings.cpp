#include "workspace/ChoirSettings.h"

#include "workspace/ModelReference.h"
#include "workspace/RecipeValues.h"

#include <optional>
#include <set>

namespace teqo
{
namespace
{
std::optional<juce::var> singer (const juce::var& input, std::set<int>& modelIds)
{
    const auto label = recipe::readText (input["voice"]);
    const auto reference = modelReference (input["model_reference"]);
    const auto transpose = input["transpose"];
    const auto microphone = input["microphone"];
    const auto labelLength = recipe::characterCount (label);

    if (labelLength < 1 || labelLength > 512 || label.containsAnyOf ("\r\n"))
        return std::nullopt;

    if (! reference.isObject() || ! recipe::isIntegerIn (transpose, -24, 24))
        return std::nullopt;

    if (! recipe::isAbsent (microphone))
    {
        const auto length = recipe::characterCount (microphone.toString());

        if (! microphone.isString() || length < 1 || length > 128)
            return std::nullopt;
    }

    // Two singers may not share one voice model, whatever their revisions.
    if (! modelIds.insert (static_cast<int> (reference["id"])).second)
        return std::nullopt;

    auto result = recipe::voiceEntry (label, reference, transpose, microphone);

    if (const auto* inputObject = input.getDynamicObject(); inputObject != nullptr && inputObject->hasProperty ("interval"))
    {
        const auto interval = input["interval"];

        if (! recipe::isIntegerIn (interval, -24, 24))
            return std::nullopt;

        result.getDynamicObject()->setProperty ("interval", interval);
    }

    return result;
}

std::optional<juce::var> performance (const juce::var& input)
{
    const auto timing = input["timing_spread_ms"];
    const auto pitch = input["pitch_spread_cents"];
    const auto dynamics = input["dynamics_db"];

    if (! recipe::isFiniteNumberIn (timing, 0.0, 45.0)
        || ! recipe::isFiniteNumberIn (pitch, 0.0, 35.0)
        || ! recipe::isFiniteNumberIn (dynamics, 0.0, 3.0))
        return std::nullopt;

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("timing_spread_ms", timing);
    out->setProperty ("pitch_spread_cents", pitch);
    out->setProperty ("dynamics_db", dynamics);
    return result;
}
} // namespace

juce::var choirSettings (const juce::var& choir)
{
    static constexpr juce::int64 maxSeed = 4294967295;

    if (choir.getDynamicObject() == nullptr)
        return {};

    const auto ensemble = recipe::readText (choir["ensemble"]);
    const auto width = choir["width"];
    const auto seed = choir["seed"];
    const auto* voices = choir["voices"].getArray();

    if (! (ensemble == "mixed" || ensemble == "men" || ensemble == "women"))
        return {};

    if (! recipe::isFiniteNumberIn (width, 0.0, 1.0) || ! recipe::isIntegerIn (seed, 0, maxSeed))
        return {};

    if (voices == nullptr || voices->size() < 2 || voices->size() > 7)
        return {};

    juce::Array<juce::var> singers;
    std::set<int> modelIds;

    for (const auto& voice : *voices)
    {
        const auto normalised = singer (voice, modelIds);

        if (! normalised.has_value())
            return {};

        singers.add (*normalised);
    }

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("ensemble", ensemble);
    out->setProperty ("width", width);
    out->setProperty ("seed", seed);
    out->setProperty ("voices", singers);

    const auto scale = choir["scale"];

    if (! recipe::isAbsent (scale))
    {
        if (! scale.isString() || ! recipe::isKeyScale (scale.toString()))
            return {};

        out->setProperty ("scale", scale);
    }
    else
    {
        // Intervals only mean something within a key.
        for (const auto& normalisedSinger : singers)
            if (static_cast<juce::int64> (normalisedSinger["interval"]) != 0)
                return {};
    }

    const auto performanceValue = choir["performance"];

    if (! recipe::isAbsent (performanceValue))
    {
        if (performanceValue.getDynamicObject() == nullptr)
            return {};

        const auto normalisedPerformance = performance (performanceValue);

        if (! normalisedPerformance.has_value())
            return {};

        out->setProperty ("performance", *normalisedPerformance);
    }

    const auto preset = recipe::readText (choir["preset"]);

    if (preset == "studio" || preset == "natural" || preset == "stadium" || preset == "custom")
        out->setProperty ("preset", preset);

    const auto octaves = recipe::readText (choir["octaves"], "auto");
    const auto keepOctaves = octaves == "unison" || octaves == "spread" || octaves == "custom";
    out->setProperty ("octaves", keepOctaves ? octaves : juce::String ("auto"));

    return result;
}
} // namespace teqo
