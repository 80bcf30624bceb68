#include "editor/EditorPreferences.h"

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
// No array or object opens deeper than the bound (the framework's parser recurses once per
// level); nothing inside a string counts.
bool nestingFits (const juce::String& text)
{
    auto depth = 0;
    auto inString = false;
    auto escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if ((c == '[' || c == '{') && ++depth > maxJsonNesting)
        {
            return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}

// Well-formed UTF-8 only: every sequence complete, no stray continuation byte, no overlong form,
// no surrogate, nothing above U+10FFFF. (The framework's own check lets some of these through,
// which its decoder then reads as other characters than the bytes hold.)
bool wellFormedUtf8 (const unsigned char* bytes, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;

        if (extra == 0 || size - i <= (size_t) extra)
            return false;

        // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
        const auto low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
        const auto high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += (size_t) extra + 1;
    }

    return true;
}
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

juce::String utf8Text (const void* bytes, size_t size)
{
    const auto* text = static_cast<const char*> (bytes);

    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() || std::memchr (text, 0, size) != nullptr
        || ! wellFormedUtf8 (static_cast<const unsigned char*> (bytes), size))
        return {};

    return juce::String::fromUTF8 (text, (int) size);
}

juce::var parseJson (const juce::String& text)
{
    juce::var parsed;

    if (! workspaceJson::numbersFit (text) || ! nestingFits (text) || juce::JSON::parse (text, parsed).failed())
        return {};

    return parsed;
}

juce::var parseObject (const juce::String& text)
{
    auto parsed = parseJson (text);
    // The framework counts an array as an object too.
    return parsed.getDynamicObject() != nullptr && ! parsed.isArray() ? parsed : juce::var();
}

juce::var readPreferences (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || file.getSize() > largestFileBytes || ! file.loadFileAsData (bytes))
        return {};

    return parseObject (utf8Text (bytes.getData(), bytes.getSize()));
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
