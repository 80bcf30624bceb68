#include "workspace/PluginWorkspaceState.h"

#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/WorkspaceJson.h"

#include <optional>
#include <unordered_set>

namespace teqo
{
namespace
{
// Keys the page may keep in its presentation, at any depth.
const std::unordered_set<juce::String>& presentationKeys()
{
    static const std::unordered_set<juce::String> keys = []
    {
        auto list = juce::StringArray::fromTokens (
            "quality qualityQuote additional_credits_per_second rate_revision processingMode sourceCleanup denoise "
            "dereverb clone performance_version harmonyStack cleanup parts interval takes model_reference "
            "breath_reduction_db group mode count takes_per_singer singer_takes stereo_width stereo_arc "
            "octave_balance stereo_placement version order pan_layout_version doubling_price_version "
            "take_price_version take_pricing kind base_credits_per_second first_takes next_takes next_take_percent "
            "additional_take_percent take_percent timing_ms pitch_cents deess_db breath_detector groupSection choir "
            "preset performance timing_spread_ms pitch_spread_cents dynamics_db choirSection choirSingersVisited "
            "ensemble octaves width seed microphone menOctave womenOctave clipId view browsing discover personal "
            "previousSort query selectedTags sort libraryPage historyPage historySort historyScope notice plansFocus "
            "panelOpen pendingVoice panelSession panelPosition utility utilityDraft origin drawerOpen drawerPage "
            "acknowledgedJobs plansOrigin accountOrigin resumeWizard resumeAccountWizard scroll wizard key step "
            "editing trial draft mic transpose clonePitchEdited clonePitchDefaultKey timing harmony enabled scale "
            "degree left top voice cps configured tour code demo modelName time duration volume playing "
            "pausedInPlayer",
            " ",
            "");
        return std::unordered_set<juce::String> (list.begin(), list.end());
    }();

    return keys;
}

// Recipe parts are replaced by their normaliser's output wherever they occur; nullopt for
// any other key.
std::optional<juce::var> normalisedRecipePart (const juce::String& key, const juce::var& value)
{
    if (key == "clone")
        return cloneSettings (value);
    if (key == "harmonyStack")
        return harmonyStackSettings (value);
    if (key == "sourceCleanup")
        return sourceCleanupSettings (value);
    if (key == "cleanup")
        return cleanupSettings (value);
    if (key == "modelReference")
        return modelReference (value);

    return std::nullopt;
}
} // namespace

juce::var PluginWorkspaceState::filterPresentation (const juce::var& value, int depth)
{
    if (depth >= maxPresentationDepth)
        return {};

    if (auto* object = value.getDynamicObject())
    {
        auto* result = new juce::DynamicObject();
        juce::var holder (result);

        for (auto& member : object->getProperties())
        {
            const auto key = member.name.toString();

            if (auto recipe = normalisedRecipePart (key, member.value))
            {
                result->setProperty (member.name, *recipe);
            }
            else if (key == "choir" && workspaceJson::isObject (member.value))
            {
                auto normalised = choirSettings (member.value);
                result->setProperty (member.name,
                                     workspaceJson::isObject (normalised) ? normalised
                                                                          : filterPresentation (member.value, depth + 1));
            }
            else if (presentationKeys().count (key) > 0)
            {
                result->setProperty (member.name, filterPresentation (member.value, depth + 1));
            }
        }

        return holder;
    }

    if (auto* array = value.getArray())
    {
        juce::Array<juce::var> result;

        for (auto& element : *array)
        {
            if (result.size() >= maxPresentationElements)
                break;

            result.add (filterPresentation (element, depth + 1));
        }

        return result;
    }

    if (value.isString())
        return value.toString().substring (0, maxPresentationTextLength);

    if (value.isBool() || value.isInt() || value.isInt64())
        return value;

    if (value.isDouble())
        return std::isfinite (static_cast<double> (value)) ? value : juce::var();

    return {};
}

void PluginWorkspaceState::setPresentation (const juce::var& newPresentation)
{
    if (! workspaceJson::isObject (newPresentation))
        return;

    const auto presentedClip = newPresentation.getProperty ("clipId", {}).toString();

    if (presentedClip != getClipId())
        return;

    // Measured before filtering, so an oversized presentation costs one serialisation only.
    if (juce::JSON::toString (newPresentation).getNumBytesAsUTF8() > static_cast<size_t> (maxPresentationBytes))
        return;

    auto filtered = filterPresentation (newPresentation, 0);

    const std::scoped_lock sl (lock);

    // The clip may have changed while the lock was released; never give one clip another's view.
    if (presentedClip == clipId)
        presentation = filtered;
}
} // namespace teqo
