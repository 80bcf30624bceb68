#include "workspace/GroupSettings.h"

#include "workspace/RecipeValues.h"

#include <algorithm>
#include <array>

namespace teqo
{
namespace
{
constexpr juce::int64 maxSeed = 4294967281; // 2^32 - 15

struct ModeRule
{
    const char* mode;
    juce::int64 minCount, maxCount, minTakes, maxTakes;
};

constexpr ModeRule modeRules[] = {
    { "doubles", 1, 8, 1, 1 },
    { "choir", 2, 7, 1, 2 },
    { "harmony", 1, 14, 1, 1 },
};

bool modeAccepts (const juce::String& mode, juce::int64 count, juce::int64 takes)
{
    for (const auto& rule : modeRules)
        if (mode == rule.mode)
            return count >= rule.minCount && count <= rule.maxCount && takes >= rule.minTakes && takes <= rule.maxTakes;

    return false;
}

// A permutation of 0..n-1 with 1 to 7 elements.
bool isPlacementOrder (const juce::var& order)
{
    const auto* elements = order.getArray();

    if (elements == nullptr || elements->isEmpty() || elements->size() > 7)
        return false;

    const auto n = elements->size();
    std::array<bool, 7> seen {};

    for (const auto& element : *elements)
    {
        if (! recipe::isIntegerIn (element, 0, n - 1))
            return false;

        auto& slot = seen[static_cast<size_t> (static_cast<int> (element))];

        if (slot)
            return false;

        slot = true;
    }

    return true;
}

juce::var stereoPlacement (const juce::var& placement, const juce::String& mode, juce::int64 count)
{
    const auto* object = placement.getDynamicObject();

    if (object == nullptr || (mode != "choir" && mode != "harmony"))
        return {};

    const auto& properties = object->getProperties();
    const bool hasOrder = object->hasProperty ("order");
    const int expectedKeys = hasOrder ? 2 : 1;

    if (properties.size() != expectedKeys || ! object->hasProperty ("version")
        || ! recipe::isIntegerIn (placement["version"], 1, 1))
        return {};

    auto result = recipe::newObject();
    result.getDynamicObject()->setProperty ("version", 1);

    if (hasOrder)
    {
        const auto& order = placement["order"];

        if (! isPlacementOrder (order))
            return {};

        const juce::int64 n = order.size();

        if (mode == "choir" ? n != count : (count < n || count > 2 * n))
            return {};

        result.getDynamicObject()->setProperty ("order", order.clone());
    }

    return result;
}

bool isSingerTakes (const juce::var& singerTakes, juce::int64 count)
{
    const auto* elements = singerTakes.getArray();

    if (elements == nullptr || elements->size() != count)
        return false;

    for (const auto& element : *elements)
        if (! recipe::isIntegerIn (element, 1, 2))
            return false;

    return true;
}

bool isIntegerOneOf (const juce::var& value, std::initializer_list<juce::int64> allowed)
{
    if (! recipe::isInteger (value))
        return false;

    const auto number = static_cast<juce::int64> (value);
    return std::find (allowed.begin(), allowed.end(), number) != allowed.end();
}
} // namespace

juce::var groupSettings (const juce::var& group)
{
    const auto* input = group.getDynamicObject();

    if (input == nullptr)
        return {};

    const auto mode = recipe::readText (group["mode"]);
    const auto& countValue = group["count"];
    const auto& takesValue = group["takes_per_singer"];
    const auto& seed = group["seed"];

    if (! recipe::isInteger (countValue) || ! recipe::isInteger (takesValue) || ! recipe::isIntegerIn (seed, 0, maxSeed))
        return {};

    const auto count = static_cast<juce::int64> (countValue);

    if (! modeAccepts (mode, count, static_cast<juce::int64> (takesValue)))
        return {};

    const bool doubles = mode == "doubles";
    const bool choir = mode == "choir";

    auto result = recipe::newObject();
    auto* output = result.getDynamicObject();
    output->setProperty ("mode", mode);
    output->setProperty ("count", countValue);
    output->setProperty ("takes_per_singer", takesValue);
    output->setProperty ("seed", seed);

    // Optional keys break their rule when held with null; only the two version keys below treat
    // null as missing.
    const auto has = [input] (const char* key) { return input->hasProperty (key); };

    if (has ("stereo_placement"))
    {
        auto placement = stereoPlacement (group["stereo_placement"], mode, count);

        if (! placement.isObject())
            return {};

        output->setProperty ("stereo_placement", placement);
    }

    if (has ("octave_balance"))
    {
        const auto& balance = group["octave_balance"];

        if (! recipe::isFiniteNumberIn (balance, -1.0, 1.0))
            return {};

        if (! juce::exactlyEqual (static_cast<double> (balance), 0.0))
            output->setProperty ("octave_balance", balance);
    }

    if (has ("pan_layout_version"))
    {
        if (! choir || ! isIntegerOneOf (group["pan_layout_version"], { 2, 3 }))
            return {};

        output->setProperty ("pan_layout_version", group["pan_layout_version"]);
    }

    if (has ("doubling_price_version"))
    {
        if (! choir || ! isIntegerOneOf (group["doubling_price_version"], { 2 }))
            return {};

        output->setProperty ("doubling_price_version", group["doubling_price_version"]);
    }

    if (has ("take_price_version"))
    {
        if (! isIntegerOneOf (group["take_price_version"], { 1, 2 }))
            return {};

        output->setProperty ("take_price_version", group["take_price_version"]);
    }

    if (recipe::integerOr (group["take_price_version"], 0) == 2)
    {
        if (! validTakePricing (group["take_pricing"], mode))
            return {};

        output->setProperty ("take_pricing", group["take_pricing"].clone());
    }
    else if (has ("take_pricing"))
    {
        return {};
    }

    if (has ("singer_takes"))
    {
        if (! choir || ! isSingerTakes (group["singer_takes"], count))
            return {};

        output->setProperty ("singer_takes", group["singer_takes"].clone());
    }

    if (has ("stereo_width"))
    {
        if (! doubles || ! recipe::isFiniteNumberIn (group["stereo_width"], 0.0, 1.0))
            return {};

        output->setProperty ("stereo_width", group["stereo_width"]);
    }

    if (has ("stereo_arc"))
    {
        if (! recipe::isFiniteNumberIn (group["stereo_arc"], 0.0, 1.0)
            || (choir && ! recipe::isIntegerIn (group["pan_layout_version"], 3, 3)))
            return {};

        output->setProperty ("stereo_arc", group["stereo_arc"]);
    }

    struct RequiredRange
    {
        const char* key;
        double high;
    };

    for (const auto& required : { RequiredRange { "timing_ms", 100.0 },
                                  RequiredRange { "pitch_cents", 20.0 },
                                  RequiredRange { "breath_reduction_db", 48.0 },
                                  RequiredRange { "deess_db", 12.0 } })
    {
        const auto& value = group[required.key];

        if (! recipe::isFiniteNumberIn (value, 0.0, required.high))
            return {};

        output->setProperty (required.key, value);
    }

    const auto detector = has ("breath_detector") ? recipe::readText (group["breath_detector"]) : juce::String ("heuristic");

    if (detector != "heuristic" && detector != "respiro")
        return {};

    output->setProperty ("breath_detector", detector);

    const auto& rateRevision = group["rate_revision"];

    if (! rateRevision.isVoid())
    {
        if (! recipe::isIntegerIn (rateRevision, 1, recipe::maxRevision))
            return {};

        output->setProperty ("rate_revision", rateRevision);
    }

    const auto& performanceVersion = group["performance_version"];

    if (! performanceVersion.isVoid())
    {
        if (! isIntegerOneOf (performanceVersion, { 1, 2 }))
            return {};

        output->setProperty ("performance_version", performanceVersion);
    }

    return result;
}

bool validTakePricing (const juce::var& takePricing, const juce::String& kind)
{
    const auto* object = takePricing.getDynamicObject();

    if (object == nullptr || recipe::readText (takePricing["kind"]) != kind)
        return false;

    const auto keyCount = object->getProperties().size();
    const auto& base = takePricing["base_credits_per_second"];

    if (kind == "doubles")
        return keyCount == 3
               && recipe::isIntegerIn (base, 0, recipe::maxCreditsPerSecond)
               && recipe::isIntegerIn (takePricing["take_percent"], 0, 100);

    if (kind == "choir")
    {
        if (keyCount != 6 || ! recipe::isIntegerIn (base, 0, recipe::maxCreditsPerSecond))
            return false;

        const auto& firstTakes = takePricing["first_takes"];
        const auto& nextTakePercent = takePricing["next_take_percent"];

        return recipe::isIntegerIn (firstTakes, 1, 14)
               && recipe::isIntegerIn (takePricing["next_takes"], 0, 14 - static_cast<juce::int64> (firstTakes))
               && recipe::isIntegerIn (nextTakePercent, 0, 100)
               && recipe::isIntegerIn (takePricing["additional_take_percent"], 0, static_cast<juce::int64> (nextTakePercent));
    }

    return false;
}

juce::String groupAudioIdentity (const juce::var& group)
{
    auto normalised = groupSettings (group);

    if (auto* object = normalised.getDynamicObject())
    {
        // These keys change the price of a group, never its audio.
        for (const auto* key : { "rate_revision", "doubling_price_version", "take_price_version", "take_pricing" })
            object->removeProperty (key);

        const auto mode = recipe::readText (normalised["mode"]);

        const auto appendAsDouble = [object] (const char* key, double fallback)
        {
            const auto value = recipe::readNumber (object->getProperty (key), fallback);
            object->removeProperty (key);
            object->setProperty (key, value);
        };

        if (mode == "doubles")
            appendAsDouble ("stereo_width", 1.0);
        else if (mode == "choir" && recipe::isIntegerIn (normalised["pan_layout_version"], 3, 3))
            appendAsDouble ("stereo_arc", 0.8);
    }

    return recipe::jsonText (normalised);
}

double groupPriceMultiplier (const juce::var& group)
{
    const auto normalised = groupSettings (group);

    if (! normalised.isObject())
        return 1.0;

    const auto mode = recipe::readText (normalised["mode"]);
    const auto count = recipe::integerOr (normalised["count"], 0);
    const auto takes = recipe::integerOr (normalised["takes_per_singer"], 1);

    juce::int64 total = 0;

    if (count > 0)
    {
        if (mode == "choir")
        {
            const auto* singerTakes = normalised["singer_takes"].getArray();

            for (int singer = 0; singer < count; ++singer)
                total += singerTakes != nullptr ? recipe::integerOr (singerTakes->getReference (singer), 0) : takes;
        }
        else
        {
            total = count;
        }
    }

    const auto takePriceVersion = recipe::integerOr (normalised["take_price_version"], 0);

    if (takePriceVersion == 2)
    {
        const auto& pricing = normalised["take_pricing"];
        juce::int64 percent = 0;

        if (recipe::readText (pricing["kind"]) == "doubles")
        {
            percent = recipe::integerOr (pricing["take_percent"], 0) * total;
        }
        else
        {
            const auto first = std::min (total, recipe::integerOr (pricing["first_takes"], 0));
            const auto rest = total - first;
            const auto next = std::min (rest, recipe::integerOr (pricing["next_takes"], 0));
            percent = first * 100
                      + recipe::integerOr (pricing["next_take_percent"], 0) * next
                      + recipe::integerOr (pricing["additional_take_percent"], 0) * (rest - next);
        }

        return static_cast<double> (percent) / 100.0;
    }

    if (takePriceVersion == 1)
        return static_cast<double> (total);

    if (mode == "choir" && recipe::integerOr (normalised["doubling_price_version"], 0) == 2)
        return static_cast<double> (total) / static_cast<double> (count);

    return 1.0;
}
} // namespace teqo
