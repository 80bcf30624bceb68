#include "workspace/CloneSettings.h"

#include "workspace/RecipeValues.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
bool isCloneName (const juce::String& name)
{
    const auto length = recipe::characterCount (name);
    return length >= 1 && length <= 256 && ! name.containsAnyOf ("/\\\r\n");
}

bool isFiniteIn (double number, double low, double high)
{
    return std::isfinite (number) && number >= low && number <= high;
}

// Only the range the host's transpose parameter (-12..12) cannot hold travels with the clone.
bool isCloneTranspose (const juce::var& value)
{
    if (! recipe::isFiniteNumberIn (value, -24.0, 24.0))
        return false;

    const auto number = static_cast<double> (value);
    return number == std::floor (number) && std::abs (number) > 12.0;
}
} // namespace

juce::var cloneSettings (const juce::var& clone)
{
    if (clone.getDynamicObject() == nullptr)
        return {};

    const auto id = recipe::readText (clone["id"]);
    const auto name = recipe::readText (clone["name"]);
    const auto duration = recipe::readNumber (clone["duration"], 0.0);

    if (! recipe::isUuidText (id) || ! isCloneName (name) || ! isFiniteIn (duration, 2.0, 20.0))
        return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("id", id);
    out->setProperty ("name", name);
    out->setProperty ("duration", duration);

    const auto localId = recipe::readText (clone["localId"]);

    if (recipe::isUuidText (localId))
        out->setProperty ("localId", localId);

    out->setProperty ("expires_at", recipe::readText (clone["expires_at"]).substring (0, 64));

    const auto sourceRegister = cloneRegister (clone["sourceRegister"]);

    if (sourceRegister.isObject())
        out->setProperty ("sourceRegister", sourceRegister);

    const auto transpose = clone["transpose"];

    if (isCloneTranspose (transpose))
        out->setProperty ("transpose", transpose);

    return result;
}

juce::var cloneRegister (const juce::var& profile)
{
    if (profile.getDynamicObject() == nullptr)
        return {};

    const auto status = recipe::readText (profile["status"]);
    const auto registerName = recipe::readText (profile["register"]);
    const auto medianHz = recipe::readNumber (profile["medianHz"], 0.0);
    const auto confidence = recipe::readNumber (profile["confidence"], 0.0);
    const auto voicedFraction = recipe::readNumber (profile["voicedFraction"], 0.0);

    if (! (status == "ready" || status == "uncertain")
        || ! (registerName == "lower" || registerName == "higher" || registerName == "unknown")
        || ! isFiniteIn (medianHz, 0.0, 670.0)
        || ! isFiniteIn (confidence, 0.0, 1.0)
        || ! isFiniteIn (voicedFraction, 0.0, 1.0))
        return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("status", status);
    out->setProperty ("register", registerName);
    out->setProperty ("medianHz", medianHz);
    out->setProperty ("confidence", confidence);
    out->setProperty ("voicedFraction", voicedFraction);

    // The pitch range is kept only as a consistent pair.
    const auto lowHz = profile["lowHz"];
    const auto highHz = profile["highHz"];

    if (recipe::isFiniteNumberIn (lowHz, 65.0, std::numeric_limits<double>::max())
        && recipe::isFiniteNumberIn (highHz, std::numeric_limits<double>::lowest(), 670.0)
        && static_cast<double> (highHz) >= static_cast<double> (lowHz))
    {
        out->setProperty ("lowHz", lowHz);
        out->setProperty ("highHz", highHz);
    }

    return result;
}
} // namespace teqo
