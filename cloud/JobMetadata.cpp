#include "cloud/JobMetadata.h"

#include "utilities/BoundedParsing.h"
#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/RecipePrices.h"
#include "workspace/RecipeValues.h"

#include <charconv>
#include <limits>
#include <cmath>
#include <optional>
#include <string>

namespace teqo
{
namespace
{
constexpr double defaultGroupThresholdDb = -50.0;

// The whole text as one decimal number: an optional sign, digits with an optional "." and
// fraction and, when allowed, an exponent. "." is the decimal point in every locale.
std::optional<double> parseWholeNumber (const juce::String& text, bool allowExponent)
{
    const auto utf8 = text.toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    bool negative = false;

    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = (*begin++ == '-');

    // from_chars takes no sign of its own here: a second sign must fail.
    if (begin == end || ! (juce::CharacterFunctions::isDigit (*begin) || *begin == '.'))
        return std::nullopt;

    double value = 0.0;
    const auto format = allowExponent ? std::chars_format::general : std::chars_format::fixed;
    const auto [stop, error] = std::from_chars (begin, end, value, format);

    if (error != std::errc() || stop != end)
        return std::nullopt;

    return negative ? -value : value;
}

// The value's text read as a decimal number from its start; 0 when it does not begin with one.
double leadingNumber (const juce::var& value, double fallback)
{
    return recipe::isAbsent (value) ? fallback : value.toString().getDoubleValue();
}

// The value's text read as an integer from its start: white space, an optional sign, then
// digits up to the first other character; 0 when there are none. Saturates at the int range.
int leadingInteger (const juce::var& value)
{
    const auto text = recipe::readText (value).trimStart();
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 magnitude = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        magnitude = juce::jmin<juce::int64> (magnitude * 10 + (*p - '0'), juce::int64 (1) << 31);

    const auto signedValue = negative ? -magnitude : magnitude;
    return static_cast<int> (juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), signedValue));
}

// The clone's key as a whole number of semitones from -24 to 24, or nothing.
std::optional<int> cloneKey (const juce::var& key)
{
    const auto raw = recipe::isAbsent (key) ? juce::var (0) : key;

    if (! (raw.isString() || recipe::isNumber (raw)))
        return std::nullopt;

    const auto text = raw.toString();

    if (text.isEmpty() || ! text.containsOnly ("+-0123456789."))
        return std::nullopt;

    const auto number = parseWholeNumber (text, false);

    if (! number.has_value() || ! std::isfinite (*number) || *number < -24.0 || *number > 24.0
        || *number != std::floor (*number))
        return std::nullopt;

    return static_cast<int> (*number);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto result = recipe::newObject();

    for (const auto& [name, value] : properties)
        result.getDynamicObject()->setProperty (name, value);

    return result;
}

// The clone operation of step 2 of the recipe rules, or void when the clone part is invalid.
juce::var cloneOperation (const juce::var& selection)
{
    const auto revision = selection["clone_rate_revision"];
    const auto key = cloneKey (selection["key"]);
    const auto clone = cloneSettings (selection["clone"]);

    if (! recipe::isIntegerIn (revision, 1, recipe::maxRevision) || ! key.has_value() || ! clone.isObject()
        || selection["choir"].isObject() || selection["cleanup"].isObject()
        || leadingNumber (selection["timing"], 0.0) != 0.0
        || cloneTakeCount (selection["group"], selection["harmonyStack"]) < 1)
        return {};

    auto operation = object ({ { "type", "clone" },
                               { "reference_id", clone["id"] },
                               { "rate_revision", revision },
                               { "threshold_db", leadingNumber (selection["db"], defaultGroupThresholdDb) } });

    if (*key != 0)
        operation.getDynamicObject()->setProperty ("transpose", *key);

    return operation;
}

// A normalised part with "type" and "threshold_db" appended after its own keys.
juce::var withTypeAndThreshold (juce::var part, const char* type, const juce::var& selection)
{
    part.getDynamicObject()->setProperty ("type", type);
    part.getDynamicObject()->setProperty ("threshold_db", leadingNumber (selection["db"], defaultGroupThresholdDb));
    return part;
}

// The voice text's name, microphone and bracketed harmony; nothing when it is malformed.
struct VoiceText
{
    juce::String voice;
    juce::var microphone;
    juce::String harmony;
};

std::optional<VoiceText> splitVoiceText (const juce::String& text)
{
    static constexpr const char* separator = " - ";
    juce::StringArray parts;

    for (int start = 0;;)
    {
        const auto found = text.indexOf (start, separator);
        parts.add (text.substring (start, found < 0 ? text.length() : found).trim());

        if (found < 0)
            break;

        start = found + 3;
    }

    if (parts.size() > 3 || parts[0].isEmpty())
        return std::nullopt;

    VoiceText result { parts[0], juce::var(), {} };

    if (parts.size() >= 2)
    {
        if (parts[1].startsWithChar ('('))
            result.harmony = parts[1];
        else
            result.microphone = parts[1];
    }

    if (parts.size() == 3)
    {
        if (result.harmony.isNotEmpty())
            return std::nullopt;

        result.harmony = parts[2];
    }

    return result;
}

// The harmony operation of a bracketed "(scale interval)" text, or void when malformed.
juce::var harmonyOperation (const juce::String& harmony)
{
    if (! harmony.startsWithChar ('(') || ! harmony.endsWithChar (')') || harmony.length() < 2)
        return {};

    auto pieces = juce::StringArray::fromTokens (harmony.substring (1, harmony.length() - 1), " \t", {});
    pieces.removeEmptyStrings (false);

    if (pieces.size() != 2)
        return {};

    const auto& interval = pieces[1];
    const auto digits = (interval.startsWithChar ('+') || interval.startsWithChar ('-')) ? interval.substring (1) : interval;

    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
        return {};

    const auto value = digits.getIntValue();
    return object ({ { "type", "harmony" },
                     { "scale", pieces[0] },
                     { "interval", interval.startsWithChar ('-') ? -value : value } });
}

// Appends the voice shape's operations; false when the voice recipe is invalid.
bool appendVoiceOperations (const juce::var& selection, const juce::var& group, juce::Array<juce::var>& operations)
{
    const auto voice = splitVoiceText (recipe::readText (selection["voice"]));

    // A group needs the doubles, harmony stack or choir shape.
    if (! voice.has_value() || group.isObject())
        return false;

    if (selection["cleanup"].isObject())
    {
        const auto cleanup = cleanupSettings (selection["cleanup"]);

        if (! cleanup.isObject() || voice->harmony.isNotEmpty())
            return false;

        operations.add (object ({ { "type", "cleanup" }, { "settings", cleanup } }));
    }

    if (voice->harmony.isNotEmpty())
    {
        const auto harmony = harmonyOperation (voice->harmony);

        if (! harmony.isObject())
            return false;

        operations.add (harmony);
    }

    operations.add (object ({ { "type", "voice_conversion" },
                              { "voice", voice->voice },
                              { "microphone", voice->microphone },
                              { "transpose", leadingInteger (selection["key"]) },
                              { "threshold_db", leadingNumber (selection["db"], 0.0) } }));
    return true;
}

// A deep copy of the selection with "operations" set and the given keys removed.
juce::var copyWithOperations (const juce::var& selection, juce::Array<juce::var> operations,
                              std::initializer_list<const char*> removedKeys)
{
    // A deep copy: a later change of the selection's nested objects ("client_context",
    // "dirovi_zoda") must not reach a job's metadata.
    auto copy = copyThroughJson (selection);
    auto* result = copy.getDynamicObject();

    if (result == nullptr)
        return {};

    for (const auto* key : removedKeys)
        result->removeProperty (key);

    result->setProperty ("operations", std::move (operations));
    return copy;
}

// The timing offset validated as a number from 0 to 50; void when absent, nothing when invalid.
std::optional<juce::var> validatedTiming (const juce::var& timing)
{
    static constexpr int maxTimingTextLength = 64;

    if (recipe::isAbsent (timing))
        return juce::var();

    auto value = timing;

    if (timing.isString())
    {
        const auto text = timing.toString();

        if (recipe::characterCount (text) > maxTimingTextLength)
            return std::nullopt;

        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-0123456789.eE"))
            return std::nullopt;

        const auto number = parseWholeNumber (trimmed, true);

        if (! number.has_value())
            return std::nullopt;

        value = *number;
    }

    if (! recipe::isFiniteNumberIn (value, 0.0, 50.0))
        return std::nullopt;

    return value;
}

// The operations of the clean-only and enhancement modes before source clean-up, or nothing
// when the selection also asks for a voice recipe, a transposition or a timing offset.
std::optional<juce::Array<juce::var>> recordedVocalOperations (const juce::var& selection, bool enhance, bool sourceCleanupOn)
{
    const auto quote = recordedVocalQuote (selection["recordedVocalQuote"]);

    if (! quote.isObject() || (! enhance && ! sourceCleanupOn))
        return std::nullopt;

    for (const auto* part : { "clone", "group", "choir", "harmonyStack", "cleanup" })
        if (selection[part].isObject())
            return std::nullopt;

    if (leadingNumber (selection["key"], 0.0) != 0.0 || leadingNumber (selection["timing"], 0.0) != 0.0)
        return std::nullopt;

    juce::Array<juce::var> operations;

    if (enhance)
        operations.add (object ({ { "type", "vocal_enhance" }, { "rate_revision", quote["revision"] } }));

    return operations;
}

// Adds "quality" "hq" with its rate revision for an accepted high-quality clone request; false
// when the quality asked for cannot be accepted.
bool applyQuality (juce::DynamicObject& metadata, const juce::var& selection)
{
    if (processingQuality (selection) == "standard")
        return true;

    const auto process = sourceCleanupProcess (selection);
    const auto quote = processingQualityQuote (selection["qualityQuote"]);

    if (! process.startsWith ("clone") || ! highQuality (selection) || ! quote.isObject()
        || recipe::readText (quote["mode"]) != process)
        return false;

    metadata.setProperty ("quality", "hq");
    metadata.setProperty ("quality_rate_revision", quote["rate_revision"]);
    return true;
}
} // namespace

juce::var asyncMetadataWithoutSourceCleanup (const juce::var& selection)
{
    if (! selection.isObject())
        return {};

    juce::var clone;

    if (selection["clone"].isObject())
    {
        clone = cloneOperation (selection);

        if (! clone.isObject())
            return {};
    }

    const auto group = groupSettings (selection["group"]);

    if (selection["group"].isObject() && ! group.isObject())
        return {};

    const auto groupOperation = object ({ { "type", "group" }, { "settings", group } });
    const auto groupMode = recipe::readText (group["mode"]);
    juce::Array<juce::var> operations;

    const auto addGroupAndClone = [&]
    {
        operations.add (groupOperation);

        if (clone.isObject())
            operations.add (clone);
    };

    if (selection["harmonyStack"].isObject())
    {
        const auto stack = harmonyStackSettings (selection["harmonyStack"]);

        if (! stack.isObject() || groupMode != "harmony")
            return {};

        addGroupAndClone();
        operations.add (withTypeAndThreshold (stack, "harmony_stack", selection));
    }
    else if (groupMode == "doubles")
    {
        addGroupAndClone();
        operations.add (object ({ { "type", "doubles" },
                                  { "threshold_db", leadingNumber (selection["db"], defaultGroupThresholdDb) } }));
    }
    else if (clone.isObject())
    {
        operations.add (clone);
    }
    else if (selection["choir"].isObject())
    {
        auto choir = choirSettings (selection["choir"]);

        if (! choir.isObject())
            return {};

        choir.getDynamicObject()->removeProperty ("octaves");
        choir.getDynamicObject()->removeProperty ("preset");

        // After a group the group operation carries the performance.
        if (group.isObject())
        {
            choir.getDynamicObject()->removeProperty ("performance");
            operations.add (groupOperation);
        }

        operations.add (withTypeAndThreshold (choir, "choir", selection));
    }
    else
    {
        if (! appendVoiceOperations (selection, group, operations))
            return {};

        return copyWithOperations (selection, std::move (operations),
                                   { "voice", "key", "db", "modelReference", "group", "cleanup", "harmonyStack" });
    }

    return copyWithOperations (selection, std::move (operations),
                               { "voice", "key", "db", "modelReference", "group", "cleanup", "harmonyStack",
                                 "choir", "clone", "clone_rate_revision" });
}

juce::var asyncMetadataFromLegacySelection (const juce::var& selection)
{
    if (! selection.isObject())
        return {};

    const auto timing = validatedTiming (selection["timing"]);

    if (! timing.has_value())
        return {};

    const auto mode = selection["processingMode"];

    if (! recipe::isAbsent (mode)
        && ! (mode.isString() && (mode.toString().isEmpty() || mode.toString() == "clean_only" || mode.toString() == "enhance")))
        return {};

    const auto sourceCleanup = sourceCleanupSettings (selection["sourceCleanup"]);

    if (! recipe::isAbsent (selection["sourceCleanup"]) && ! sourceCleanup.isObject())
        return {};

    const bool sourceCleanupOn = sourceCleanupActive (selection["sourceCleanup"]);
    const bool cleanOnlyMode = cleanOnly (selection);
    juce::Array<juce::var> operations;

    if (cleanOnlyMode || vocalEnhance (selection))
    {
        auto recorded = recordedVocalOperations (selection, ! cleanOnlyMode, sourceCleanupOn);

        if (! recorded.has_value())
            return {};

        operations = std::move (*recorded);
    }
    else
    {
        const auto recipeMetadata = asyncMetadataWithoutSourceCleanup (selection);

        if (! recipeMetadata.isObject())
            return {};

        operations = *recipeMetadata["operations"].getArray();
    }

    if (sourceCleanupOn)
    {
        auto operation = object ({ { "type", "source_cleanup" }, { "settings", sourceCleanup } });

        if (cleanOnlyMode)
            operation.getDynamicObject()->setProperty ("rate_revision", selection["recordedVocalQuote"]["revision"]);

        operations.insert (0, operation);
    }

    auto metadata = object ({ { "operations", std::move (operations) } });
    auto* result = metadata.getDynamicObject();

    for (const auto* key : { "username", "access_token", "plugin_version", "os", "daw", "timing", "client_context", "dirovi_zoda" })
    {
        const juce::Identifier name (key);

        if (selection.getDynamicObject() != nullptr && selection.getDynamicObject()->hasProperty (name))
        {
            // Objects through JSON text: the metadata must not share "client_context" or
            // "dirovi_zoda" with a selection that the caller changes later.
            const auto value = selection[name];
            result->setProperty (name, name == juce::Identifier ("timing") ? *timing
                                       : value.isObject() || value.isArray() ? copyThroughJson (value) : value);
        }
    }

    return applyQuality (*result, selection) ? metadata : juce::var();
}

bool highQuality (const juce::var& selection)
{
    return processingQuality (selection) == "hq";
}
} // namespace teqo
