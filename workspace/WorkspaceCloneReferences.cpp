#include "workspace/WorkspaceCloneReferences.h"

#include "workspace/CloneSettings.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipeValues.h"
#include "workspace/TrustedMediaPaths.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr int maxSelectionNameLength = 256;
constexpr int maxSelectionPeaks = 4096;

bool isReferencePath (const juce::var& value)
{
    if (! value.isString())
        return false;

    const auto path = value.toString();
    return recipe::characterCount (path) <= WorkspaceCloneReferences::maxPathLength && isTrustedMediaPath (path);
}

bool isChecksum (const juce::var& value)
{
    return value.isString() && value.toString().length() == 64
        && value.toString().containsOnly ("0123456789abcdef");
}
} // namespace

juce::var WorkspaceCloneReferences::find (const juce::var& clone) const
{
    const juce::ScopedLock held (lock);
    const auto identity = cloneIdentity (clone);

    if (identity.isEmpty())
        return {};

    for (const auto& entry : references)
        if (cloneIdentity (entry["reference"]) == identity)
            return entry;

    return {};
}

juce::var WorkspaceCloneReferences::selectionSettings (const juce::var& selection)
{
    if (! workspaceJson::isObject (selection))
        return {};

    const auto start = selection["start"];
    const auto seconds = selection["seconds"];
    const auto duration = selection["duration"];

    if (! recipe::isFiniteNumberIn (duration, 0.0, 1.0e7) || (double) duration <= 0.0
        || ! recipe::isFiniteNumberIn (start, 0.0, (double) duration)
        || ! recipe::isFiniteNumberIn (seconds, 0.0, (double) duration - (double) start) || (double) seconds <= 0.0)
        return {};

    juce::Array<juce::var> peaks;

    if (const auto* saved = selection["peaks"].getArray())
    {
        if (saved->size() > maxSelectionPeaks)
            return {};

        for (const auto& peak : *saved)
        {
            if (! recipe::isFiniteNumberIn (peak, 0.0, 1.0))
                return {};

            peaks.add ((double) peak);
        }
    }

    auto* normalised = new juce::DynamicObject();
    normalised->setProperty ("start", (double) start);
    normalised->setProperty ("seconds", (double) seconds);
    normalised->setProperty ("duration", (double) duration);
    normalised->setProperty ("name", recipe::readText (selection["name"]).substring (0, maxSelectionNameLength));
    normalised->setProperty ("peaks", peaks);
    return juce::var (normalised);
}

juce::String WorkspaceCloneReferences::savedForm() const
{
    auto* saved = new juce::DynamicObject();
    const juce::var result (saved);

    {
        const juce::ScopedLock held (lock);
        saved->setProperty ("references", workspaceJson::copy (juce::var (references)));
        saved->setProperty ("draft", workspaceJson::copy (draft));
        saved->setProperty ("clipId", draftClipId);
    }

    return juce::JSON::toString (result, false);
}

void WorkspaceCloneReferences::restore (const juce::String& savedText)
{
    const juce::ScopedLock held (lock);
    const auto parsed = parseJson (savedText);

    references.clear();
    draft = juce::var();
    draftClipId.clear();
    stagedReference = juce::var();
    intakeBusy = false;
    intakeMessage.clear();
    ++intakeGeneration;

    const auto list = parsed.isArray() ? parsed : parsed["references"];

    if (const auto* entries = list.getArray())
    {
        for (const auto& element : *entries)
        {
            if (references.size() >= maxReferences)
                break;

            const auto reference = cloneSettings (element["reference"]);

            if (! workspaceJson::isObject (reference) || ! isReferencePath (element["path"])
                || ! isChecksum (element["sha256"]) || ! element["consentVersion"].isString()
                || element["consentVersion"].toString() != consentVersion)
                continue;

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("reference", reference);
            entry->setProperty ("path", element["path"]);
            entry->setProperty ("sha256", element["sha256"]);
            entry->setProperty ("consentVersion", consentVersion);

            // The source of the cut is kept whole or not at all.
            const auto selection = selectionSettings (element["selection"]);

            if (workspaceJson::isObject (selection) && isReferencePath (element["sourcePath"])
                && isChecksum (element["sourceSha256"]))
            {
                entry->setProperty ("sourcePath", element["sourcePath"]);
                entry->setProperty ("sourceSha256", element["sourceSha256"]);
                entry->setProperty ("selection", selection);
            }

            references.add (juce::var (entry));
        }
    }

    const auto savedDraft = cloneSettings (parsed["draft"]);

    if (workspaceJson::isObject (find (savedDraft)))
    {
        draft = savedDraft;
        draftClipId = recipe::readText (parsed["clipId"]).substring (0, maxClipIdLength);
    }
}
} // namespace teqo
