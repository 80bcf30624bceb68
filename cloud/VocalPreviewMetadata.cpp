#include "cloud/VocalPreviewMetadata.h"

#include "cloud/JobMetadata.h"
#include "workspace/CleanupSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"

namespace teqo
{
namespace
{
constexpr int maxVoiceLength = 512;
constexpr int maxMicrophoneLength = 128;
constexpr int maxHarmonyDegree = 24;
constexpr const char* recipeParts[] { "group", "choir", "harmonyStack", "clone" };

juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());

    for (const auto& [name, value] : properties)
        object->setProperty (name, value);

    return juce::var (object.get());
}

bool hasRecipePart (const juce::var& settings)
{
    for (const auto* part : recipeParts)
        if (settings[part].isObject())
            return true;

    return false;
}

// A key of one letter from A to G, optionally sharp or flat, directly followed by "maj" or
// "min" ("Bbmin").
bool isHarmonyScale (const juce::String& scale)
{
    if (! scale.endsWith ("maj") && ! scale.endsWith ("min"))
        return false;

    const auto key = scale.dropLastCharacters (3);

    return (key.length() == 1 || key.length() == 2) && juce::String ("ABCDEFG").containsChar (key[0])
        && (key.length() == 1 || key[1] == '#' || key[1] == 'b');
}

juce::var recipeMetadata (const juce::String& voice, const juce::var& transpose, const juce::var& settings)
{
    juce::DynamicObject::Ptr legacy (new juce::DynamicObject());
    legacy->setProperty ("voice", voice);
    legacy->setProperty ("key", transpose);
    legacy->setProperty ("db", -50);
    legacy->setProperty ("timing", 0);

    for (const auto* part : recipeParts)
        if (settings[part].isObject())
            legacy->setProperty (part, settings[part].clone());

    if (settings["clone"].isObject())
        legacy->setProperty ("clone_rate_revision", settings["rateRevision"]);

    auto metadata = asyncMetadataFromLegacySelection (juce::var (legacy.get()));
    auto* object = metadata.getDynamicObject();

    if (object == nullptr)
        return {};

    object->removeProperty ("timing");
    return metadata;
}

juce::var voiceMetadata (const juce::var& selection, const juce::String& voice, const juce::var& transpose,
                         const juce::var& settings, const juce::var& reference)
{
    const auto microphone = selection["microphone"].toString();

    if (microphone.length() > maxMicrophoneLength)
        return {};

    juce::Array<juce::var> operations;
    const auto harmony = settings["harmony"];
    const auto harmonyEnabled = static_cast<bool> (harmony["enabled"]);

    if (settings["cleanup"].isObject())
    {
        const auto cleanup = cleanupSettings (settings["cleanup"]);

        // A preview has room for one step before the voice.
        if (! cleanup.isObject() || harmonyEnabled)
            return {};

        operations.add (objectOf ({ { "type", "cleanup" }, { "settings", cleanup } }));
    }

    if (harmonyEnabled)
    {
        const auto scale = harmony["key"].toString() + harmony["scale"].toString();
        const auto degree = harmony["degree"].toString().getIntValue();

        if (! isHarmonyScale (scale) || std::abs (degree) > maxHarmonyDegree)
            return {};

        operations.add (objectOf ({ { "type", "harmony" }, { "scale", scale }, { "interval", degree } }));
    }

    operations.add (objectOf ({ { "type", "voice_conversion" },
                                { "voice", voice },
                                { "microphone", microphone.isEmpty() ? juce::var() : juce::var (microphone) },
                                { "transpose", transpose },
                                { "threshold_db", -50.0 } }));

    return objectOf ({ { "operations", operations }, { "client_context", objectOf ({ { "model_reference", reference } }) } });
}
} // namespace

juce::var vocalPreviewMetadata (const juce::var& selection)
{
    const auto voice = selection["voice"].toString();
    const auto transpose = selection["transpose"];
    const auto settings = selection["settings"];
    const auto reference = modelReference (selection["modelReference"]);

    if (processingQuality (settings) != "standard" || voice.length() > maxVoiceLength)
        return {};

    if (! transpose.isInt() && ! transpose.isInt64())
        return {};

    const auto range = settings["clone"].isObject() ? 24 : 12;

    if (std::abs ((juce::int64) transpose) > range)
        return {};

    const auto recipe = hasRecipePart (settings);

    if ((! recipe && ! reference.isObject()) || sourceCleanupActive (settings["sourceCleanup"]))
        return {};

    return recipe ? recipeMetadata (voice, transpose, settings) : voiceMetadata (selection, voice, transpose, settings, reference);
}
} // namespace teqo
