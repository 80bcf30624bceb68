#include "workspace/RecordingLimit.h"

#include "workspace/RecipeValues.h"
#include "workspace/SourceTuningSettings.h"

namespace teqo
{
namespace
{
constexpr int defaultLimit = 90;
constexpr juce::int64 maxSeconds = 2147483647;

int schemaOf (const juce::var& policy)
{
    const auto& schema = policy["schema_version"];
    return recipe::isIntegerIn (schema, 1, 2) ? static_cast<int> (schema) : 0;
}

// The limit a schema 2 policy or one of its voice entries holds: a null limit means none.
int schemaTwoLimit (const juce::var& holder)
{
    const auto& value = holder["max_recording_seconds"];

    if (value.isVoid())
        if (const auto* object = holder.getDynamicObject(); object != nullptr && object->hasProperty ("max_recording_seconds"))
            return -1;

    return recipe::isIntegerIn (value, 0, maxSeconds) ? static_cast<int> (value) : defaultLimit;
}

// A harmony voice label ends in " - (<key> <offset>)" with a non-zero offset.
bool carriesHarmonyOffset (const juce::String& voiceName)
{
    const auto start = voiceName.lastIndexOf (" - (");

    if (start < 0 || ! voiceName.endsWith (")"))
        return false;

    const auto inner = voiceName.substring (start + 4, voiceName.length() - 1);
    const auto space = inner.indexOfChar (' ');

    if (space < 0 || ! recipe::endsWithScaleSuffix (inner.substring (0, space)))
        return false;

    return leadingIntegerIsNonZero (inner.substring (space + 1));
}

// The running limit of a selection; empty means unlimited, which is larger than every value.
class RunningLimit
{
public:
    explicit RunningLimit (const juce::var& policyToUse) : policy (policyToUse) {}

    // Lowers by a policy key that schema 2 may carry.
    void lowerByKey (const char* key)
    {
        const auto& value = policy[key];

        if (schemaOf (policy) == 2 && recipe::isIntegerIn (value, 1, maxSeconds))
            lowerTo (static_cast<int> (value));
    }

    // Lowers by a computed limit; a negative limit means none and changes nothing.
    void lowerByValue (int value)
    {
        if (value >= 0)
            lowerTo (value);
    }

    int result() const { return limit; }

private:
    void lowerTo (int value)
    {
        if (limit < 0 || value < limit)
            limit = value;
    }

    const juce::var& policy;
    int limit = -1; // none yet
};
} // namespace

int recordingLimit (const juce::var& policy)
{
    const auto schema = schemaOf (policy);

    if (schema == 1)
    {
        const auto& value = policy["max_recording_seconds"];
        return recipe::isIntegerIn (value, 1, 300) ? static_cast<int> (value) : defaultLimit;
    }

    if (schema == 2)
        return schemaTwoLimit (policy);

    return defaultLimit;
}

bool validPolicyDuration (const juce::var& entry)
{
    const auto* object = entry.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("max_recording_seconds"))
        return false;

    const auto& value = entry["max_recording_seconds"];
    return value.isVoid() || recipe::isIntegerIn (value, 0, maxSeconds);
}

int voiceRecordingLimit (const juce::var& policy, const juce::var& modelReference, const juce::String& voiceName)
{
    const auto overall = recordingLimit (policy);

    if (overall == 0)
        return 0;

    const bool schemaTwo = schemaOf (policy) == 2;
    const auto* voices = schemaTwo ? policy["voices"].getArray() : nullptr;

    if (! modelReference.isVoid() || voiceName.isNotEmpty())
    {
        if (voices == nullptr)
            return overall;

        const auto baseName = voiceName.upToFirstOccurrenceOf (" - ", false, false);

        for (const auto& entry : *voices)
        {
            if (! validPolicyDuration (entry))
                continue;

            const bool matches = modelReference.isVoid() ? entry["voice"] == juce::var (baseName)
                                                         : entry["model_id"] == modelReference["id"];

            if (matches)
                return schemaTwoLimit (entry);
        }

        return overall;
    }

    // No voice chosen yet: the largest limit any voice can have, no limit being the largest.
    if (overall < 0)
        return -1;

    auto largest = overall;

    if (voices != nullptr)
    {
        for (const auto& entry : *voices)
        {
            if (! validPolicyDuration (entry))
                continue;

            const auto limit = schemaTwoLimit (entry);

            if (limit < 0)
                return -1;

            largest = std::max (largest, limit);
        }
    }

    return largest;
}

int selectionRecordingLimit (const juce::var& policy, const RecordingSelection& selection)
{
    const auto& [modelReference, voiceName, clone, choir, group, harmonyStack] = selection;
    RunningLimit running (policy);

    const auto groupMode = recipe::readText (group["mode"]);
    const bool cloneLike = clone.getDynamicObject() != nullptr || groupMode == "doubles";

    if (cloneLike)
        running.lowerByKey ("clone_max_recording_seconds");

    if (carriesHarmonyOffset (voiceName) || groupMode == "harmony")
        running.lowerByKey ("harmony_max_recording_seconds");

    if (const auto* parts = harmonyStack["parts"].getArray())
    {
        if (parts->isEmpty())
            return recordingLimit (policy);

        running.lowerByKey ("harmony_max_recording_seconds");

        for (const auto& part : *parts)
        {
            const auto& voice = part["voice"];

            if (voice.getDynamicObject() == nullptr)
            {
                // The clone sings this part.
                running.lowerByKey ("clone_max_recording_seconds");
                running.lowerByValue (recordingLimit (policy));
            }
            else
            {
                running.lowerByValue (voiceRecordingLimit (policy, voice["model_reference"], recipe::readText (voice["voice"])));
            }
        }

        return running.result();
    }

    if (const auto* singers = choir["voices"].getArray())
    {
        if (singers->isEmpty())
            return recordingLimit (policy);

        for (const auto& singer : *singers)
            running.lowerByValue (voiceRecordingLimit (policy, singer["model_reference"], recipe::readText (singer["voice"])));

        return running.result();
    }

    if (cloneLike)
        running.lowerByValue (recordingLimit (policy));
    else
        running.lowerByValue (voiceRecordingLimit (policy, modelReference, voiceName));

    return running.result();
}

int refreshedRecordingLimit (const juce::var& policy, int storedLimit, const RecordingSelection& selection)
{
    if (policy.getDynamicObject() == nullptr)
        return storedLimit;

    return selectionRecordingLimit (policy, selection);
}
} // namespace teqo
