#include "workspace/SourceTuningSettings.h"

#include "workspace/RecipeValues.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
constexpr const char* keyNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// A double as the nearest float, with values beyond float's range becoming infinite (as the
// hardware conversion does) instead of undefined behaviour.
float toFloat (double value)
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());

    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return static_cast<float> (value);
}

// The result key as an integer; values that cannot be one of the twelve keys read as -1.
juce::int64 keyFromValue (const juce::var& value)
{
    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        return std::isfinite (number) && number > -1.0 && number < 12.0 ? static_cast<juce::int64> (number) : -1;
    }

    return static_cast<juce::int64> (value);
}

bool isAsciiSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits at every space; two spaces in a row give an empty token.
juce::StringArray splitAtSpaces (const juce::String& text)
{
    juce::StringArray tokens;
    int start = 0;

    for (int index = text.indexOfChar (' '); index >= 0; index = text.indexOfChar (start, ' '))
    {
        tokens.add (text.substring (start, index));
        start = index + 1;
    }

    tokens.add (text.substring (start));
    return tokens;
}

void setScaleWhenKeyed (const juce::var& holder, const juce::String& key)
{
    if (auto* object = holder.getDynamicObject(); object != nullptr && recipe::readText (holder["scale"]).isNotEmpty())
        object->setProperty ("scale", key);
}
} // namespace

SourceTuningSettings SourceTuningSettings::normalised (double amount, juce::int64 key, const juce::String& scale)
{
    SourceTuningSettings settings;
    const auto asFloat = toFloat (amount);

    if (std::isfinite (asFloat) && asFloat > 0.0f)
        settings.amount = std::min (asFloat, 1.0f);

    settings.key = key >= 0 && key <= 11 ? static_cast<int> (key) : 0;
    settings.scale = scale == "maj" || scale == "min" ? scale : juce::String ("chromatic");
    return settings;
}

bool SourceTuningSettings::operator== (const SourceTuningSettings& other) const
{
    if (! juce::exactlyEqual (amount, other.amount))
        return false;

    if (juce::exactlyEqual (amount, 0.0f))
        return true; // off is off, whatever key and scale

    if (scale != other.scale)
        return false;

    return scale == "chromatic" || key == other.key;
}

bool SourceTuningSettings::operator!= (const SourceTuningSettings& other) const
{
    return ! (*this == other);
}

void SourceTuningSettings::publishResult (juce::DynamicObject& target) const
{
    target.setProperty ("sourceTuning", static_cast<double> (amount));
    target.setProperty ("sourceTuningKey", key);
    target.setProperty ("sourceTuningScale", scale);
}

SourceTuningSettings SourceTuningSettings::fromResult (const juce::var& result)
{
    return normalised (recipe::readNumber (result["sourceTuning"], 0.0),
                       keyFromValue (result["sourceTuningKey"]),
                       recipe::readText (result["sourceTuningScale"], "chromatic"));
}

juce::String SourceTuningSettings::harmonyScale() const
{
    if (! (amount > 0.0f) || scale == "chromatic")
        return {};

    return juce::String (keyNames[key >= 0 && key <= 11 ? key : 0]) + scale;
}

juce::String SourceTuningSettings::harmonyVoice (const juce::String& label) const
{
    const auto tuningKey = harmonyScale();
    const auto start = label.lastIndexOf (" - (");

    if (start < 0 || tuningKey.isEmpty() || ! label.endsWith (")"))
        return label;

    const auto tokens = splitAtSpaces (label.substring (start + 4, label.length() - 1));

    if (tokens.size() != 2 || ! recipe::endsWithScaleSuffix (tokens[0])
        || ! tokens[1].containsOnly ("+-0123456789") || ! leadingIntegerIsNonZero (tokens[1]))
        return label;

    return label.substring (0, start) + " - (" + tuningKey + " " + tokens[1] + ")";
}

juce::var SourceTuningSettings::applyHarmonyKey (const juce::var& settings) const
{
    const auto tuningKey = harmonyScale();

    if (tuningKey.isEmpty() || settings.getDynamicObject() == nullptr)
        return settings;

    auto copy = settings.clone();
    auto* object = copy.getDynamicObject();

    for (const auto* voiceKey : { "voice", "nativeVoice" })
        if (object->hasProperty (voiceKey))
            object->setProperty (voiceKey, harmonyVoice (recipe::readText (copy[voiceKey])));

    if (auto* stack = copy["harmonyStack"].getDynamicObject())
        stack->setProperty ("scale", tuningKey);

    setScaleWhenKeyed (copy["choir"], tuningKey);

    if (recipe::readText (copy["harmony_key"]).isNotEmpty())
        object->setProperty ("harmony_key", tuningKey);

    if (const auto* operations = copy["operations"].getArray())
    {
        for (const auto& operation : *operations)
        {
            auto* step = operation.getDynamicObject();

            if (step == nullptr)
                continue;

            const auto type = recipe::readText (operation["type"]);

            if (type == "harmony" || type == "harmony_stack")
                step->setProperty ("scale", tuningKey);
            else if (type == "choir")
                setScaleWhenKeyed (operation, tuningKey);
        }
    }

    return copy;
}

SourceTuningSettings SourceTuningMembers::global() const
{
    return SourceTuningSettings::normalised (standaloneGlobalTuning, standaloneGlobalTuningKey, standaloneGlobalTuningScale);
}

SourceTuningSettings SourceTuningMembers::current() const
{
    if (standaloneClipTuning < 0.0f)
        return global();

    return SourceTuningSettings::normalised (standaloneClipTuning, standaloneClipTuningKey, standaloneClipTuningScale);
}

bool SourceTuningRole::appliesSourceTuning() const
{
    const bool standaloneMain = standaloneBuild && ! worker && ! clipWorker && ! boundToAra;
    return standaloneMain || (clipWorker && standaloneClipWorker);
}

SourceTuningSettings effectiveSourceTuning (const SourceTuningRole& role, const SourceTuningMembers& members)
{
    return role.appliesSourceTuning() ? members.current() : SourceTuningSettings {};
}

bool leadingIntegerIsNonZero (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (isAsciiSpace (*p))
        ++p;

    if (*p == '+' || *p == '-')
        ++p;

    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;

    return false;
}
} // namespace teqo
