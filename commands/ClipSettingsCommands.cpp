#include "commands/ClipSettingsCommands.h"

#include "commands/CommandNotices.h"
#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/QualityAccess.h"
#include "workspace/RecipePrices.h"
#include "workspace/RecipeValues.h"

#include <cmath>

namespace teqo
{
namespace
{
constexpr int maxVoiceCharacters = 512;
constexpr int maxCloneTranspose = 24;
constexpr double hostTransposeRange = 12.0;
constexpr double maxTiming = 50.0;

bool isVoiceName (const juce::String& name)
{
    const auto length = recipe::characterCount (name);
    return length >= 1 && length <= maxVoiceCharacters && ! name.containsAnyOf ("\r\n");
}

// The price the page showed for a plain voice: "cps" as an integer (1 when absent), in range.
int pagePrice (const CommandPayload& payload)
{
    return juce::jlimit (0, static_cast<int> (recipe::maxCreditsPerSecond), payload.integer ("cps", 1));
}

// The page's value is the quote's integer, held as an integer: text or a fraction never is.
bool sameInteger (const juce::var& pageValue, const juce::var& quoted)
{
    return recipe::isInteger (pageValue) && recipe::isInteger (quoted)
           && static_cast<juce::int64> (pageValue) == static_cast<juce::int64> (quoted);
}

bool isObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

// A recipe part of the page normalised; false when the page sent an object that is not one.
bool normalisePart (const juce::var& pageValue, juce::var (*normalise) (const juce::var&), juce::var& normalised)
{
    normalised = normalise (pageValue);
    return ! isObject (pageValue) || isObject (normalised);
}

//==============================================================================
CommandEnd selectVoice (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto voice = payload.text ("voice");

    if (! isVoiceName (voice))
        return CommandEnd::quiet;

    auto& processor = editor.commandProcessor();
    auto& state = processor.workspaceState();

    if (voice != processor.voice())
        state.setConfigured (false);

    processor.setVoice (voice);

    state.setProcessingQuality ({});
    state.setClone ({});
    state.setChoir ({});
    state.setGroup ({});
    state.setHarmonyStack ({});
    state.setCleanup ({});
    state.setSourceCleanup ({}, false);
    state.setModelReference (payload["modelReference"]);

    processor.setCps (pagePrice (payload));
    editor.showVoice (voice);
    return CommandEnd::publish;
}

CommandEnd setParameter (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto value = payload.jsonNumber ("value");

    if (! value.has_value() || ! std::isfinite (*value))
        return CommandEnd::quiet;

    const auto name = payload.text ("name");

    if (name == "transpose")
        editor.setTransposeControl (juce::jlimit (-hostTransposeRange, hostTransposeRange, *value));
    else if (name == "timing")
        editor.setTimingControl (juce::jlimit (0.0, maxTiming, *value));

    return CommandEnd::publish;
}

//==============================================================================
// A whole clip recipe as the page sent it, read once and normalised part by part.
struct ClipRecipe
{
    bool enhance = false;
    bool cleanOnly = false;
    juce::String voice;
    double transpose = 0.0;
    double timing = 0.0;

    juce::var sourceCleanup;
    juce::var clone;
    juce::var choir;
    juce::var group;
    juce::var harmonyStack;
    juce::var cleanup;
    juce::var recordedVocalQuote;
    int clonePrice = -1;

    bool recordedVocal() const noexcept { return enhance || cleanOnly; }

    juce::String mode() const { return enhance ? "enhance" : cleanOnly ? "clean_only" : ""; }
};

ClipRecipe readRecipe (const CommandPayload& payload)
{
    ClipRecipe recipe;
    const auto mode = payload.text ("processingMode");
    recipe.enhance = mode == "enhance";
    recipe.cleanOnly = mode == "clean_only";
    recipe.voice = recipe.enhance ? juce::String ("Enhance") : recipe.cleanOnly ? juce::String ("Clean only") : payload.text ("voice");

    // Only a JSON number counts; a value of another type is ignored, as if absent.
    recipe.transpose = payload.jsonNumber ("transpose").value_or (0.0);
    recipe.timing = payload.jsonNumber ("timing").value_or (0.0);
    return recipe;
}

bool processorIsIdle (const CommandProcessor& processor)
{
    return ! processor.isProcessing() && ! processor.isCapturing() && ! (processor.isBoundToAra() && processor.isSourceSyncing())
           && ! processor.isCaptureArmed() && ! processor.isRecordRequested();
}

// A recorded-vocal mode processes the take as it is: only a clean-up the source needs, and no
// voice, feature, transposition or timing.
bool recordedVocalRulesHold (const CommandPayload& payload, const ClipRecipe& recipe)
{
    if (recipe.cleanOnly && ! sourceCleanupActive (recipe.sourceCleanup))
        return false;

    if (recipe.transpose != 0.0 || recipe.timing != 0.0)
        return false;

    for (const auto* part : { "clone", "group", "choir", "harmonyStack", "cleanup" })
        if (isObject (payload[part]))
            return false;

    return true;
}

bool recordedVocalPriceHolds (const CommandPayload& payload, const ClipRecipe& recipe, const juce::var& sourceCleanupPolicy)
{
    return recordedVocalProcessingAllowed (sourceCleanupPolicy, payload.command()) && isObject (recipe.recordedVocalQuote)
           && sameInteger (payload["rateRevision"], recipe.recordedVocalQuote["revision"])
           && sameInteger (payload["cps"], recipe.recordedVocalQuote["credits_per_second"]);
}

juce::String cloneRecipeLabel (const CommandPayload& payload)
{
    const auto group = isObject (payload["group"]);

    if (group && isObject (payload["harmonyStack"]))
        return "Harmony stack";

    return group ? "Doubles" : "Clone";
}

bool cloneRulesHold (const CommandPayload& payload, const ClipRecipe& recipe, const ProcessingGateProcessor::CloneAccess& access)
{
    if (! isObject (recipe.clone) || ! access.granted || recipe.voice != cloneRecipeLabel (payload))
        return false;

    // A whole number of semitones that the clone can sing on this connection.
    const auto transpose = payload["transpose"];

    if (! recipe::isNumber (transpose) || recipe.transpose != std::floor (recipe.transpose)
        || std::abs (recipe.transpose) > maxCloneTranspose || std::abs (recipe.transpose) > access.transposeLimit
        || (recipe.transpose != 0.0 && ! access.transposeSupported))
        return false;

    return recipe.timing == 0.0 && ! isObject (payload["choir"]) && ! isObject (payload["cleanup"]);
}

bool clonePriceHolds (const CommandPayload& payload, const ClipRecipe& recipe, const ProcessingGateProcessor::CloneAccess& access)
{
    return recipe.clonePrice >= 0 && payload.integer ("rateRevision", 0) == access.rateRevision
           && payload.integer ("cps", -1) == recipe.clonePrice;
}

void applyRecipe (WorkspaceCommandEditor& editor, const CommandPayload& payload, const ClipRecipe& recipe)
{
    auto& processor = editor.commandProcessor();
    auto& state = processor.workspaceState();

    state.setProcessingQuality (payload.command());
    state.setHarmonyStack (recipe.harmonyStack);
    state.setCleanup (recipe.cleanup);
    state.setSourceCleanup (recipe.sourceCleanup, recipe.cleanOnly);
    state.setProcessingMode (recipe.mode());
    state.setRecordedVocalQuote (recipe.recordedVocalQuote);

    // The host parameter holds -12 to 12 semitones; a clone carries a larger transposition itself.
    auto clone = recipe.clone;

    if (auto* object = clone.getDynamicObject())
    {
        if (std::abs (recipe.transpose) > hostTransposeRange)
            object->setProperty ("transpose", recipe.transpose);
        else
            object->removeProperty ("transpose");
    }

    state.setClone (clone);
    state.setGroup (recipe.group);
    state.setChoir (recipe.choir);

    processor.setVoice (recipe.voice);
    state.setModelReference (payload["modelReference"]);
    processor.setCps (isObject (recipe.clone) ? recipe.clonePrice : pagePrice (payload));

    editor.setTransposeControl (juce::jlimit (-hostTransposeRange, hostTransposeRange, recipe.transpose));
    editor.setTimingControl (juce::jlimit (0.0, maxTiming, recipe.timing));

    state.setConfigured (true);
    editor.showVoice (recipe.voice);
}

// The page may only apply a recipe to the clip it shows, while nothing records or processes,
// at the price the service quotes now.
CommandEnd configureClip (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();
    auto& state = processor.workspaceState();
    auto recipe = readRecipe (payload);

    if (payload.text ("clipId") != state.getClipId() || ! processorIsIdle (processor))
        return CommandEnd::quiet;

    if (! isVoiceName (recipe.voice) || ! std::isfinite (recipe.transpose) || ! std::isfinite (recipe.timing))
        return CommandEnd::quiet;

    // Unlike the other parts, a source clean-up that is sent must be one, whatever its type.
    recipe.sourceCleanup = sourceCleanupSettings (payload["sourceCleanup"]);

    if (! payload["sourceCleanup"].isVoid() && ! isObject (recipe.sourceCleanup))
        return CommandEnd::quiet;

    if (recipe.recordedVocal() && ! recordedVocalRulesHold (payload, recipe))
        return CommandEnd::quiet;

    const auto access = processor.processingAccess();
    const auto sourceCleanupPolicy = access["source_cleanup"];
    recipe.clone = cloneSettings (payload["clone"]);
    recipe.recordedVocalQuote = recordedVocalRate (sourceCleanupPolicy, payload.command());

    if (recipe.recordedVocal() && ! recordedVocalPriceHolds (payload, recipe, sourceCleanupPolicy))
    {
        editor.processingGate().setStatusText (commandNotice::recordedVocalChanged);
        return CommandEnd::quiet;
    }

    const auto cloneAccess = processor.cloneAccess();

    if (isObject (payload["clone"]) && ! cloneRulesHold (payload, recipe, cloneAccess))
        return CommandEnd::quiet;

    recipe.clonePrice = cloneRecipeRate (cloneAccess.creditsPerSecond, cloneAccess.stackQuotes, payload["group"], payload["harmonyStack"]);

    if (isObject (recipe.clone) && ! clonePriceHolds (payload, recipe, cloneAccess))
    {
        editor.processingGate().setStatusText (commandNotice::priceChanged);
        return CommandEnd::quiet;
    }

    if (isObject (recipe.clone) && ! processor.cloneReferenceReady (recipe.clone))
    {
        processor.setCloneMessage (commandNotice::locateReference);
        return CommandEnd::quiet;
    }

    if (! normalisePart (payload["choir"], choirSettings, recipe.choir) || ! normalisePart (payload["group"], groupSettings, recipe.group)
        || ! normalisePart (payload["harmonyStack"], harmonyStackSettings, recipe.harmonyStack)
        || ! normalisePart (payload["cleanup"], cleanupSettings, recipe.cleanup))
        return CommandEnd::quiet;

    // A harmony stack is sung by a harmony group; the stack part itself carries no mode.
    if (isObject (recipe.harmonyStack) && recipe.group["mode"].toString() != "harmony")
        return CommandEnd::quiet;

    if (! processingQualityAllowed (access, payload.command()))
    {
        editor.processingGate().setStatusText (commandNotice::qualityChanged);
        return CommandEnd::quiet;
    }

    applyRecipe (editor, payload, recipe);
    return CommandEnd::publish;
}
} // namespace

void addClipSettingsCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("voice", selectVoice);
    table.setHandler ("configureClip", configureClip);
    table.setHandler ("parameter", setParameter);
}
} // namespace teqo
