#include "editor/EditorPreferences.h"

#include "utilities/BoundedParsing.h"
#include "utilities/NamedProcessLock.h"
#include "utilities/PrivateFile.h"
#include "workspace/WorkspaceJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace teqo::editorPreferences
{
namespace
{
} // namespace

int validSizeId (int id) noexcept
{
    return id >= 1 && id <= (int) sizeOptions.size() ? id : defaultSizeId;
}

const SizeOption& sizeOption (int id) noexcept
{
    return sizeOptions[(size_t) (validSizeId (id) - 1)];
}

int minimumHeight (bool standaloneMain) noexcept
{
    return standaloneMain ? standaloneMinimumHeight : pluginMinimumHeight;
}

EditorSize editorSize (int id, bool standaloneMain) noexcept
{
    const auto& option = sizeOption (id);
    const auto height = option.height + (standaloneMain ? standaloneExtraHeight : 0);
    return { option.width, std::max (height, minimumHeight (standaloneMain)) };
}

ResizeLimits resizeLimits (bool standaloneMain) noexcept
{
    const auto lowest = minimumHeight (standaloneMain);
    const auto highest = sizeOptions.back().height + (standaloneMain ? standaloneExtraHeight : 0);
    return { minimumWidth, lowest, maximumWidth, std::max (highest, lowest) };
}

namespace
{
// A number of the file, or of its text, as the framework would convert it but without its
// undefined conversions of values too large for an int; none for anything else.
std::optional<double> numberOf (const juce::var& value)
{
    const auto number = value.isString() ? value.toString().trim().getDoubleValue()
                      : value.isInt() || value.isInt64() || value.isDouble() || value.isBool() ? (double) value
                                                                                                 : std::nan ("");
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

bool flagOf (const juce::var& value)
{
    return value.isBool() ? (bool) value : ! value.isString() && numberOf (value).value_or (0.0) != 0.0;
}
} // namespace

Preferences fromObject (const juce::var& preferences)
{
    Preferences result;
    const auto size = preferences["sizeID"];

    if (! size.isVoid())
        result.requestedSizeId = (int) std::clamp (std::trunc (numberOf (size).value_or (0.0)), -1.0, 1000.0);

    result.advancedMode = flagOf (preferences["advancedMode"]);

    // Only a JSON boolean can drop the warning: a number or a text there keeps it.
    if (const auto skip = preferences["skipStandaloneOverdubWarning"]; skip.isBool())
        result.warnBeforeOverdub = ! (bool) skip;

    result.reduceVisualizerMotion = flagOf (preferences["reduceVisualizerMotion"]);
    return result;
}

juce::File preferencesFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Teqo").getChildFile ("preferences.dat");
}

juce::var parseObject (const juce::String& text)
{
    auto parsed = teqo::parseJson (text);
    // The framework counts an array as an object too.
    return parsed.getDynamicObject() != nullptr && ! parsed.isArray() ? parsed : juce::var();
}

juce::var readPreferences (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || file.getSize() > largestFileBytes || ! file.loadFileAsData (bytes))
        return {};

    return parseObject (textFromUtf8 (bytes.getData(), bytes.getSize()));
}

juce::String lockName (const juce::File& file)
{
    return "teqo.preferences." + juce::String::toHexString (file.getFullPathName().hashCode64());
}

bool setPreference (const juce::File& file, const juce::String& name, const juce::var& value)
{
    const ScopedNamedProcessLock lock (lockName (file), lockMilliseconds);

    if (! lock.isLocked())
        return false;

    // What the other editors left, read inside the lock, so that none of their keys is lost.
    auto preferences = readPreferences (file);

    if (preferences.isVoid())
        preferences = juce::var (new juce::DynamicObject());

    auto* object = preferences.getDynamicObject();

    if (object->hasProperty (name) && object->getProperty (name).equalsWithSameType (value))
        return true;

    object->setProperty (name, value);
    const auto text = juce::JSON::toString (preferences, false);
    return replacePrivateFile (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace teqo::editorPreferences
