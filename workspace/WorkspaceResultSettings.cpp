#include "workspace/PluginWorkspaceState.h"

#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipeValues.h"
#include "workspace/SourceTuningSettings.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo
{
namespace json = workspaceJson;

namespace
{
constexpr double maxSourceRangeSeconds = 10000000.0;

// The integer at the start of a value's text: optional white space, optional sign, digits.
int leadingInteger (const juce::var& value)
{
    auto text = value.toString().trimStart();
    auto* p = text.toRawUTF8();
    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');

    juce::int64 magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min<juce::int64> (magnitude * 10 + (*p - '0'), std::numeric_limits<int>::max());

    return static_cast<int> (negative ? -magnitude : magnitude);
}

bool isSucceededJobOfClip (const juce::var& job, const juce::String& clipId)
{
    return json::idText (job.getProperty ("clipId", {})) == clipId
        && job.getProperty ("state", {}).toString() == "succeeded";
}

// Source tuning as the result comparison reads it: amount in hundredths, key and scale limited.
struct ComparableTuning
{
    double amount = 0.0;
    int key = 0;
    juce::String scale;
};

ComparableTuning comparableTuning (double amount, juce::int64 key, const juce::String& scale)
{
    ComparableTuning tuning;
    tuning.amount = std::isfinite (amount) ? juce::jlimit (0.0, 1.0, std::round (amount * 100.0) / 100.0) : 0.0;
    tuning.key = (key >= 0 && key <= 11) ? static_cast<int> (key) : 0;
    tuning.scale = (scale == "maj" || scale == "min") ? scale : juce::String ("chromatic");
    return tuning;
}

bool tuningsMatch (const ComparableTuning& stored, const ComparableTuning& wanted)
{
    if (stored.amount != wanted.amount)
        return false;

    // Without tuning the key and scale make no difference; a chromatic scale has no key.
    if (stored.amount == 0.0)
        return true;

    if (stored.scale != wanted.scale)
        return false;

    return stored.scale == "chromatic" || stored.key == wanted.key;
}
} // namespace

//==============================================================================
void PluginWorkspaceState::writeRecipeParts (juce::DynamicObject& target, const juce::var& settings)
{
    target.setProperty ("choir", choirSettings (settings["choir"]));
    target.setProperty ("harmonyStack", harmonyStackSettings (settings["harmonyStack"]));
    target.setProperty ("cleanup", cleanupSettings (settings["cleanup"]));
    copySourceCleanup (target, settings);
    copyProcessingQuality (target, settings);
    target.setProperty ("clone", cloneSettings (settings["clone"]));
    target.setProperty ("group", groupSettings (settings["group"]));
}

void PluginWorkspaceState::setResultSettings (const juce::var& settings)
{
    auto* result = new juce::DynamicObject();
    juce::var holder (result);

    const auto voice = json::copy (json::settingsVoice (settings));

    if (! voice.isVoid())
        result->setProperty ("voice", voice);

    result->setProperty ("transpose", json::numberFromText (json::firstOf (settings, { "transpose", "key" }, 0)));
    result->setProperty ("timing", json::has (settings, "timing") ? json::copy (settings["timing"]) : juce::var (0));
    SourceTuningSettings::fromResult (settings).publishResult (*result);

    const auto range = settings["sourceRange"];
    const auto start = json::has (range, "start") ? static_cast<double> (range["start"]) : -1.0;
    const auto duration = json::has (range, "duration") ? static_cast<double> (range["duration"]) : -1.0;

    if (std::isfinite (start) && start >= 0.0 && start <= maxSourceRangeSeconds && std::isfinite (duration)
        && duration > 0.0 && duration <= maxSourceRangeSeconds)
    {
        auto* sourceRange = new juce::DynamicObject();
        sourceRange->setProperty ("start", start);
        sourceRange->setProperty ("duration", duration);
        result->setProperty ("sourceRange", juce::var (sourceRange));
    }

    result->setProperty ("modelReference", teqo::modelReference (settings["modelReference"]));

    json::copyKeyIfHeld (*result, settings, "cps");

    writeRecipeParts (*result, settings);

    const std::scoped_lock sl (lock);
    resultJobId = {};
    storedResultVoice = voice;
    storedResultSettings = holder;
}

juce::String PluginWorkspaceState::resultVoice() const
{
    const std::scoped_lock sl (lock);
    return resultVoiceLocked();
}

juce::String PluginWorkspaceState::resultVoiceLocked() const
{
    if (! storedResultVoice.isVoid())
        return storedResultVoice.toString();

    for (auto& job : jobs)
    {
        if (! isSucceededJobOfClip (job, clipId))
            continue;

        return json::settingsVoice (job["settings"], job["voice"]).toString();
    }

    return {};
}

juce::var PluginWorkspaceState::resultSettings() const
{
    const std::scoped_lock sl (lock);
    return resultSettingsLocked();
}

juce::var PluginWorkspaceState::resultSettingsLocked() const
{
    if (json::isObject (storedResultSettings))
        return json::copy (storedResultSettings);

    const auto voice = resultVoiceLocked();

    for (auto& job : jobs)
        if (isSucceededJobOfClip (job, clipId) && json::settingsVoice (job["settings"]).toString() == voice)
            return json::copy (job["settings"]);

    return {};
}

juce::String PluginWorkspaceState::resultDisplayName (const juce::String& fallback) const
{
    const std::scoped_lock sl (lock);
    const auto settings = resultSettingsLocked();

    if (json::isObject (settings["clone"]))
        return "Clone";

    if (json::isObject (settings["choir"]) || settings["group"]["mode"].toString() == "choir")
        return "Choir Builder";

    auto voice = resultVoiceLocked();

    if (voice.isEmpty())
        voice = fallback;

    return voice.upToFirstOccurrenceOf (" - ", false, false);
}

juce::var PluginWorkspaceState::resultSnapshot() const
{
    const std::scoped_lock sl (lock);
    auto* result = new juce::DynamicObject();
    juce::var holder (result);
    result->setProperty ("resultJobId", resultJobId);

    if (! storedResultVoice.isVoid())
        result->setProperty ("resultVoice", storedResultVoice.clone());

    if (! storedResultSettings.isVoid())
        result->setProperty ("resultSettings", storedResultSettings.clone());

    return holder;
}

bool PluginWorkspaceState::matchesResultSettings (const juce::String& voice,
                                                  double transpose,
                                                  double timing,
                                                  SourceTuningSettings tuning) const
{
    const std::scoped_lock sl (lock);
    const auto stored = resultSettingsLocked();

    if (! json::isObject (stored))
        return false;

    auto* request = new juce::DynamicObject();
    juce::var requestHolder (request);
    request->setProperty ("voice", voice);
    request->setProperty ("harmonyStack", json::copy (harmonyStack));
    request->setProperty ("choir", json::copy (choir));
    const auto expected = tuning.applyHarmonyKey (requestHolder);

    if (json::settingsVoice (stored).toString() != expected["voice"].toString())
        return false;

    const auto storedTuning = comparableTuning (static_cast<double> (json::firstOf (stored, { "sourceTuning" }, 0)),
                                                static_cast<juce::int64> (json::firstOf (stored, { "sourceTuningKey" }, 0)),
                                                json::firstOf (stored, { "sourceTuningScale" }, "chromatic").toString());
    const auto wantedTuning = comparableTuning (tuning.amount, tuning.key, tuning.scale);

    if (! tuningsMatch (storedTuning, wantedTuning))
        return false;

    if (recipe::jsonText (teqo::modelReference (stored["modelReference"])) != recipe::jsonText (modelReference))
        return false;

    if (recipe::jsonText (harmonyStackSettings (stored["harmonyStack"])) != recipe::jsonText (expected["harmonyStack"]))
        return false;

    if (recipe::jsonText (cleanupSettings (stored["cleanup"])) != recipe::jsonText (cleanup))
        return false;

    if (processingQuality (stored) != processingQuality (qualitySelection))
        return false;

    if (sourceCleanupIdentity (stored) != sourceCleanupSelectionIdentity (sourceCleanup, processingMode))
        return false;

    if (cloneIdentity (stored["clone"]) != cloneIdentity (clone))
        return false;

    if (groupAudioIdentity (stored["group"]) != groupAudioIdentity (group))
        return false;

    if (recipe::jsonText (choirSettings (stored["choir"])) != recipe::jsonText (expected["choir"]))
        return false;

    if (json::numberFromText (json::firstOf (stored, { "transpose", "key" }, 0)) != transpose)
        return false;

    // Timings that agree to the tenth are the same timing.
    return std::round (json::numberFromText (json::firstOf (stored, { "timing" }, 0)) * 10.0) == std::round (timing * 10.0);
}

//==============================================================================
void PluginWorkspaceState::adaptServerSettings (const juce::var& job)
{
    auto* settings = job["settings"].getDynamicObject();

    if (settings == nullptr || static_cast<juce::int64> (settings->getProperty ("schema_version")) < 1)
        return;

    int transposition = leadingInteger (settings->getProperty ("key"));
    auto voiceName = settings->getProperty ("voice").toString();
    auto microphone = settings->getProperty ("premium_option").toString();
    auto harmonyScale = settings->getProperty ("harmony_key").toString();
    int harmonyInterval = leadingInteger (settings->getProperty ("harmony_offset"));

    const auto operations = settings->getProperty ("operations");

    if (auto* list = operations.getArray())
    {
        for (auto& operation : *list)
        {
            auto* op = operation.getDynamicObject();

            if (op == nullptr)
                continue;

            const auto type = op->getProperty ("type").toString();

            if (type == "voice_conversion")
            {
                if (op->hasProperty ("voice"))
                    voiceName = op->getProperty ("voice").toString();
                if (op->hasProperty ("microphone"))
                    microphone = op->getProperty ("microphone").toString();
                if (op->hasProperty ("transpose"))
                    transposition = leadingInteger (op->getProperty ("transpose"));
            }
            else if (type == "harmony")
            {
                if (op->hasProperty ("scale"))
                    harmonyScale = op->getProperty ("scale").toString();
                if (op->hasProperty ("interval"))
                    harmonyInterval = leadingInteger (op->getProperty ("interval"));
            }
            else if (type == "clone")
            {
                transposition = op->hasProperty ("transpose") ? leadingInteger (op->getProperty ("transpose")) : 0;

                auto* reference = new juce::DynamicObject();
                juce::var referenceHolder (reference);
                reference->setProperty ("id", op->getProperty ("reference_id"));
                reference->setProperty ("name", "Reference voice");
                reference->setProperty ("duration", 2.0);
                reference->setProperty ("transpose", transposition);
                settings->setProperty ("clone", cloneSettings (referenceHolder));
            }
            else if (type == "group")
            {
                settings->setProperty ("group", groupSettings (op->getProperty ("settings")));
            }
            else if (type == "harmony_stack")
            {
                settings->setProperty ("harmonyStack", harmonyStackSettings (operation));
            }
            else if (type == "vocal_enhance")
            {
                settings->setProperty ("processingMode", "enhance");
            }
            else if (type == "source_cleanup")
            {
                settings->setProperty ("sourceCleanup", sourceCleanupSettings (op->getProperty ("settings")));

                if (list->size() == 1)
                    settings->setProperty ("processingMode", "clean_only");
            }
            else if (type == "cleanup")
            {
                settings->setProperty ("cleanup", cleanupSettings (op->getProperty ("settings")));
            }
            else if (type == "choir")
            {
                auto normalised = choirSettings (operation);

                if (auto* choirObject = normalised.getDynamicObject())
                {
                    const auto context = job["client_context"];
                    choirObject->setProperty ("octaves", json::firstOf (context, { "choir_octaves" }, "auto"));
                    choirObject->setProperty ("preset", json::firstOf (context, { "choir_preset" }, "custom"));
                }

                settings->setProperty ("choir", choirSettings (normalised));
            }
        }
    }

    const juce::var settingsValue (settings);
    juce::String label = vocalEnhance (settingsValue) ? juce::String ("Enhance")
                       : cleanOnly (settingsValue)    ? juce::String ("Clean only")
                                                      : voiceName;

    if (label.isEmpty())
    {
        if (json::isObject (settings->getProperty ("clone")))
            label = "Clone";
        else if (json::isObject (settings->getProperty ("choir")))
            label = "Choir";
        else if (json::isObject (settings->getProperty ("harmonyStack")))
            label = "Harmonies";
        else if (settings->getProperty ("group")["mode"].toString() == "doubles")
            label = "Doubles";
    }

    if (microphone.isNotEmpty())
        label << " - " << microphone;

    if (harmonyScale.isNotEmpty() && harmonyInterval != 0)
        label << " - (" << harmonyScale << " " << (harmonyInterval > 0 ? "+" : "") << juce::String (harmonyInterval) << ")";

    settings->setProperty ("nativeVoice", label);

    const auto reference = settings->getProperty ("model_reference");

    if (json::isObject (reference))
        settings->setProperty ("modelReference", teqo::modelReference (reference));

    settings->setProperty ("transpose", transposition);
}
} // namespace teqo
