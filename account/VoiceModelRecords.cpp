// The readers of the catalogue's outside input: model lists and the one JSON parse. They build
// without the GUI modules, so that the fuzz core runs them.

#include "account/VoiceModelRecords.h"

#include "account/AccountProfile.h"
#include "utilities/BoundedParsing.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
constexpr int maxNameCharacters = 256;
constexpr int maxImageCharacters = 2048;
constexpr int maxDemoCharacters = 2048;
constexpr int maxDescriptionCharacters = 4000;
constexpr int maxListedStrings = 50;
constexpr int maxListedStringCharacters = 256;
constexpr int maxMicrophones = 50;
constexpr int maxMicrophoneTags = 20;
constexpr int maxMicrophoneTagCharacters = 60;
constexpr juce::int64 lowestNote = 21;
constexpr juce::int64 highestNote = 108;

juce::DynamicObject& objectOf (juce::var& value)
{
    return *value.getDynamicObject();
}

// The string elements of an array in their order, each cut, at most maxCount; other elements are
// skipped.
juce::var stringList (const juce::var& source, int maxCount, int maxCharacters)
{
    juce::Array<juce::var> strings;

    if (const auto* items = source.getArray())
    {
        for (const auto& item : *items)
        {
            if (strings.size() >= maxCount)
                break;

            if (item.isString())
                strings.add (catalogueValue::cut (item.toString(), maxCharacters));
        }
    }

    return strings;
}

// A string value cut, or the empty text for anything else.
juce::String cutString (const juce::var& value, int maxCharacters)
{
    return value.isString() ? catalogueValue::cut (value.toString(), maxCharacters) : juce::String();
}

bool offers (const juce::Array<juce::var>& options, const juce::String& option)
{
    for (const auto& offered : options)
        if (catalogueValue::text (offered) == option)
            return true;

    return false;
}

// The framework's number of a value, limited to the scalar types it converts meaningfully.
double numberOf (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString())
        return static_cast<double> (value);

    return 0.0;
}

bool hasRevision (const juce::var& revision)
{
    return recipe::isInteger (revision) && static_cast<juce::int64> (revision) > 0;
}

// The record's "microphones" and "bestRange", in this order, as far as the metadata holds them;
// the same in both forms.
void addMicrophonesAndRange (juce::DynamicObject& target, const juce::var& metadata)
{
    const auto& keys = modelKeys();

    if (metadata[keys.microphones].isArray())
        target.setProperty (keys.microphones, workspaceMicrophones (metadata));

    if (const auto range = workspaceBestRange (metadata); ! range.isVoid())
        target.setProperty (keys.bestRange, range);
}

juce::var strictMetadata (const juce::var& metadata, bool privateScope)
{
    const auto& keys = modelKeys();
    auto result = recipe::newObject();
    auto& out = objectOf (result);

    const auto image = catalogueValue::text (metadata[keys.image]);
    out.setProperty (keys.image, privateScope && isAccountProfilePhoto (image) ? image : catalogueValue::cut (image, maxImageCharacters));
    out.setProperty (keys.demo, catalogueValue::cut (catalogueValue::text (metadata[keys.demo]), maxDemoCharacters));
    out.setProperty (keys.description, catalogueValue::cut (catalogueValue::text (metadata[keys.description]), maxDescriptionCharacters));
    addMicrophonesAndRange (out, metadata);
    out.setProperty (keys.attributes, stringList (metadata[keys.attributes], maxListedStrings, maxListedStringCharacters));
    out.setProperty (keys.premiumOpts, stringList (metadata[keys.premiumOpts], maxListedStrings, maxListedStringCharacters));
    return result;
}

juce::var lenientRecord (const juce::var& item)
{
    const auto& keys = modelKeys();
    auto record = recipe::newObject();
    auto& out = objectOf (record);

    for (const auto* key : { "modelId", "modelName", "cps", "private" })
        out.setProperty (key, item[key].clone());

    if (const auto revision = item[keys.modelRevision]; hasRevision (revision))
        out.setProperty (keys.modelRevision, revision);

    const auto metadata = item[keys.metadata];
    auto lenientMetadata = recipe::newObject();
    auto& meta = objectOf (lenientMetadata);

    for (const auto* key : { "image", "demo", "description", "attributes", "premiumOpts" })
        meta.setProperty (key, metadata[key].clone());

    addMicrophonesAndRange (meta, metadata);
    out.setProperty (keys.metadata, lenientMetadata);
    return record;
}

// The framework's leading decimal integer of a text (white space, a sign, digits), wrapping in
// the unsigned type of the width as the framework's reader does, without its overflow.
template <typename Unsigned>
Unsigned leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (negative)
        ++p;

    Unsigned value = 0;

    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = static_cast<Unsigned> (value * 10u + static_cast<Unsigned> (c - '0'));

    return negative ? static_cast<Unsigned> (0u - value) : value;
}

template <typename Integer>
Integer integerWithin (double number)
{
    if (std::isnan (number))
        return 0;

    // The limits as doubles: the largest rounds up to 2^63 (or 2^31 + 0), one past the range.
    constexpr auto lowest = static_cast<double> (std::numeric_limits<Integer>::lowest());
    constexpr auto pastHighest = -lowest;

    if (number >= pastHighest)
        return std::numeric_limits<Integer>::max();

    if (number <= lowest)
        return std::numeric_limits<Integer>::lowest();

    return static_cast<Integer> (number);
}

template <typename Integer>
Integer integerOf (const juce::var& value)
{
    using Unsigned = std::make_unsigned_t<Integer>;

    if (value.isInt() || value.isInt64())
        return static_cast<Integer> (static_cast<juce::int64> (value));

    if (value.isDouble())
        return integerWithin<Integer> (static_cast<double> (value));

    if (value.isBool())
        return static_cast<bool> (value) ? 1 : 0;

    if (value.isString())
        return static_cast<Integer> (leadingInteger<Unsigned> (value.toString()));

    return 0;
}

} // namespace

juce::var strictWorkspaceModel (const juce::var& item, bool privateScope)
{
    const auto& keys = modelKeys();
    const auto name = catalogueValue::text (item[keys.modelName]);

    if (static_cast<bool> (item[keys.isPrivate]) != privateScope || name.isEmpty() || recipe::characterCount (name) > maxNameCharacters)
        return {};

    auto record = recipe::newObject();
    auto& out = objectOf (record);
    out.setProperty (keys.modelName, name);
    out.setProperty (keys.modelId, catalogueValue::integer (item[keys.modelId]));

    if (const auto revision = item[keys.modelRevision]; hasRevision (revision))
        out.setProperty (keys.modelRevision, revision);

    out.setProperty (keys.cps, numberOf (item[keys.cps]));
    out.setProperty (keys.isPrivate, privateScope);
    out.setProperty (keys.metadata, strictMetadata (item[keys.metadata], privateScope));
    return record;
}

//==============================================================================
const ModelKeys& modelKeys()
{
    static const ModelKeys keys;
    return keys;
}

namespace catalogueValue
{
juce::String text (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();

    return {};
}

int integer (const juce::var& value)
{
    return integerOf<int> (value);
}

juce::int64 largeInteger (const juce::var& value)
{
    return integerOf<juce::int64> (value);
}

juce::String cut (const juce::String& text, int maxCharacters)
{
    auto end = text.getCharPointer();

    for (int i = 0; i < maxCharacters; ++i, ++end)
        if (end.isEmpty())
            return text;

    return end.isEmpty() ? text : juce::String (text.getCharPointer(), end);
}

juce::var array (juce::Array<juce::var> values)
{
    return juce::var (std::move (values));
}
} // namespace catalogueValue

//==============================================================================
juce::var publicWorkspaceModels (const juce::var& reply, bool privateScope, int limit)
{
    const auto& keys = modelKeys();
    jassert (limit > 0);
    juce::Array<juce::var> records;

    if (const auto* models = reply[keys.models].getArray())
    {
        for (const auto& item : *models)
        {
            auto record = strictWorkspaceModel (item, privateScope);

            if (record.isVoid())
                continue;

            records.add (std::move (record));

            if (records.size() >= limit)
                break;
        }
    }

    return records;
}

juce::var personalWorkspaceModels (const juce::var& reply)
{
    const auto& keys = modelKeys();
    juce::Array<juce::var> records;

    if (const auto* models = reply[keys.models].getArray())
        for (const auto& item : *models)
            if (static_cast<bool> (item[keys.isPrivate]) && catalogueValue::text (item[keys.modelName]).isNotEmpty())
                records.add (lenientRecord (item));

    return records;
}

juce::var workspaceMicrophones (const juce::var& metadata)
{
    const auto& keys = modelKeys();
    juce::Array<juce::var> entries;
    const auto* options = metadata[keys.premiumOpts].getArray();
    const auto* microphones = metadata[keys.microphones].getArray();

    if (options == nullptr || microphones == nullptr)
        return entries;

    for (const auto& microphone : *microphones)
    {
        const auto option = microphone[keys.option];

        if (! option.isString() || ! offers (*options, option.toString()))
            continue;

        entries.add (workspaceJson::object ({ { "id", cutString (microphone["id"], 100) },
                                              { "option", cutString (option, 100) },
                                              { "name", cutString (microphone["name"], 100) },
                                              { "image", cutString (microphone["image"], 2048) },
                                              { "description", cutString (microphone["description"], 2000) },
                                              { "tags", stringList (microphone["tags"], maxMicrophoneTags, maxMicrophoneTagCharacters) } }));

        if (entries.size() >= maxMicrophones)
            break;
    }

    return entries;
}

juce::var workspaceBestRange (const juce::var& metadata)
{
    const auto& keys = modelKeys();
    const auto range = metadata[keys.bestRange];
    const auto low = range["low"];
    const auto high = range["high"];

    if (! recipe::isInteger (low) || ! recipe::isInteger (high))
        return {};

    const auto lowNote = static_cast<juce::int64> (low);
    const auto highNote = static_cast<juce::int64> (high);

    if (lowNote < lowestNote || highNote > highestNote || lowNote > highNote)
        return {};

    return workspaceJson::object ({ { "low", static_cast<int> (lowNote) }, { "high", static_cast<int> (highNote) } });
}

juce::var parseCatalogueJson (const void* utf8, std::size_t numBytes)
{
    // Bytes that are no UTF-8 never become a text: the framework's text walkers trust the encoding.
    if (utf8 == nullptr || numBytes > (std::size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (utf8, numBytes))
        return {};

    return parseJson (juce::String::fromUTF8 (static_cast<const char*> (utf8), (int) numBytes));
}
} // namespace teqo
