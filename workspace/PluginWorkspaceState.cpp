#include "workspace/PluginWorkspaceState.h"

#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace json = workspaceJson;

namespace
{
constexpr int maxReplacementNameLength = 256;
} // namespace

PluginWorkspaceState::PluginWorkspaceState()
    : clipId (json::newClipId()),
      inheritedHistoryJobs (juce::Array<juce::var>()),
      configured (false)
{
}

PluginWorkspaceState::~PluginWorkspaceState()
{
    clearReplacement (false);
}

//==============================================================================
juce::String PluginWorkspaceState::getClipId() const
{
    const std::scoped_lock sl (lock);
    return clipId;
}

juce::var PluginWorkspaceState::getClone() const
{
    const std::scoped_lock sl (lock);
    return json::copy (clone);
}

juce::var PluginWorkspaceState::getGroup() const
{
    const std::scoped_lock sl (lock);
    return json::copy (group);
}

juce::var PluginWorkspaceState::getHarmonyStack() const
{
    const std::scoped_lock sl (lock);
    return json::copy (harmonyStack);
}

juce::var PluginWorkspaceState::getSourceCleanup() const
{
    const std::scoped_lock sl (lock);
    return json::copy (sourceCleanup);
}

juce::var PluginWorkspaceState::getPresentation() const
{
    const std::scoped_lock sl (lock);
    return json::copy (presentation);
}

juce::var PluginWorkspaceState::getProcessingQuality() const
{
    const std::scoped_lock sl (lock);
    return qualitySelection.clone();
}

juce::String PluginWorkspaceState::getProcessingMode() const
{
    const std::scoped_lock sl (lock);
    return processingMode;
}

//==============================================================================
void PluginWorkspaceState::setConfigured (bool isConfigured)
{
    const std::scoped_lock sl (lock);
    configured = isConfigured;
}

void PluginWorkspaceState::setClone (const juce::var& newClone)
{
    auto normalised = cloneSettings (newClone);
    const std::scoped_lock sl (lock);
    clone = normalised;
}

void PluginWorkspaceState::setModelReference (const juce::var& newReference)
{
    auto normalised = teqo::modelReference (newReference);
    const std::scoped_lock sl (lock);
    this->modelReference = normalised;
}

void PluginWorkspaceState::setChoir (const juce::var& newChoir)
{
    auto normalised = choirSettings (newChoir);
    const std::scoped_lock sl (lock);
    choir = normalised;
}

void PluginWorkspaceState::setGroup (const juce::var& newGroup)
{
    auto normalised = groupSettings (newGroup);
    const std::scoped_lock sl (lock);
    group = normalised;
}

void PluginWorkspaceState::setHarmonyStack (const juce::var& newStack)
{
    auto normalised = harmonyStackSettings (newStack);
    const std::scoped_lock sl (lock);
    harmonyStack = normalised;
}

void PluginWorkspaceState::setCleanup (const juce::var& newCleanup)
{
    auto normalised = cleanupSettings (newCleanup);
    const std::scoped_lock sl (lock);
    cleanup = normalised;
}

void PluginWorkspaceState::setSourceCleanup (const juce::var& newSourceCleanup, bool onlyClean)
{
    auto normalised = sourceCleanupSettings (newSourceCleanup);
    const std::scoped_lock sl (lock);
    sourceCleanup = normalised;
    processingMode = onlyClean ? "clean_only" : "";
    recordedVocalQuote = juce::var();
}

void PluginWorkspaceState::setRecordedVocalQuote (const juce::var& newQuote)
{
    auto normalised = teqo::recordedVocalQuote (newQuote);
    const std::scoped_lock sl (lock);
    recordedVocalQuote = normalised;
}

void PluginWorkspaceState::setProcessingMode (const juce::String& newMode)
{
    const std::scoped_lock sl (lock);
    processingMode = (newMode == "clean_only" || newMode == "enhance") ? newMode : juce::String();
}

void PluginWorkspaceState::setProcessingQuality (const juce::var& selection)
{
    auto* quality = new juce::DynamicObject();
    juce::var holder (quality);
    const std::scoped_lock sl (lock);
    copyProcessingQuality (*quality, selection);
    qualitySelection = holder;
}

//==============================================================================
void PluginWorkspaceState::publishSourceCleanup (juce::DynamicObject& target) const
{
    const std::scoped_lock sl (lock);

    if (json::isObject (sourceCleanup))
        target.setProperty ("sourceCleanup", sourceCleanup.clone());

    // A quote means nothing without the mode it prices.
    if (processingMode.isNotEmpty())
    {
        target.setProperty ("processingMode", processingMode);

        if (json::isObject (recordedVocalQuote))
            target.setProperty ("recordedVocalQuote", recordedVocalQuote.clone());
    }
}

juce::var PluginWorkspaceState::snapshot() const
{
    const std::scoped_lock sl (lock);
    return snapshotLocked (false);
}

juce::var PluginWorkspaceState::snapshotLocked (bool ownJobsOnly) const
{
    auto* result = new juce::DynamicObject();
    juce::var holder (result);

    result->setProperty ("clipId", clipId);
    result->setProperty ("inheritedHistoryJobs", inheritedHistoryJobs.clone());
    result->setProperty ("resultJobId", resultJobId);

    if (preserveSetupFromClipId.isNotEmpty())
        result->setProperty ("preserveSetupFromClipId", preserveSetupFromClipId);

    if (json::isObject (harmonyStack))
        result->setProperty ("harmonyStack", harmonyStack.clone());

    if (json::isObject (cleanup))
        result->setProperty ("cleanup", cleanup.clone());

    publishSourceCleanup (*result);
    copyProcessingQuality (*result, qualitySelection);

    for (auto [key, part] : { std::pair<const char*, const juce::var*> { "group", &group },
                              { "clone", &clone },
                              { "choir", &choir },
                              { "modelReference", &modelReference } })
        if (json::isObject (*part))
            result->setProperty (key, part->clone());

    juce::Array<juce::var> jobList;

    for (auto& job : ownJobsOnly ? jobs : historyJobs())
        jobList.add (job.clone());

    result->setProperty ("jobs", jobList);
    result->setProperty ("presentation", presentation.clone());

    if (! configured.isVoid())
        result->setProperty ("configured", configured.clone());

    if (! storedResultVoice.isVoid())
        result->setProperty ("resultVoice", storedResultVoice.clone());

    if (! storedResultSettings.isVoid())
        result->setProperty ("resultSettings", storedResultSettings.clone());

    return holder;
}

//==============================================================================
juce::var PluginWorkspaceState::replacement() const
{
    const std::scoped_lock sl (lock);

    if (staged.id.isEmpty())
        return {};

    auto* prompt = new juce::DynamicObject();
    juce::var holder (prompt);
    prompt->setProperty ("id", staged.id);
    prompt->setProperty ("kind", staged.kind.isNotEmpty()          ? staged.kind
                                 : staged.pendingClip.isNotEmpty() ? juce::String ("job")
                                                                   : juce::String ("audio"));
    prompt->setProperty ("name", staged.name);
    return holder;
}

void PluginWorkspaceState::stageReplacement (const juce::String& pendingClipId,
                                             const juce::File& file,
                                             bool ownsFile,
                                             const juce::String& name,
                                             const juce::String& kind,
                                             const juce::var& details)
{
    auto detailsCopy = json::copy (details);
    const std::scoped_lock sl (lock);

    // Re-staging the file the old prompt owns hands it over instead of deleting it under the caller.
    const bool sameFile = staged.pendingFile != juce::File() && staged.pendingFile == file;
    clearReplacement (sameFile);

    staged.id = json::newClipId();
    staged.clipId = clipId;
    staged.pendingClip = pendingClipId;
    staged.pendingFile = file;
    staged.ownsPendingFile = ownsFile;
    staged.name = name.isNotEmpty() ? name.substring (0, maxReplacementNameLength) : file.getFileName();
    staged.kind = kind;
    staged.details = detailsCopy;
}

void PluginWorkspaceState::clearReplacement (bool keepFile)
{
    const std::scoped_lock sl (lock);

    // Only a regular file the state was handed is ever deleted; a folder or someone else's file stays.
    if (staged.ownsPendingFile && ! keepFile && staged.pendingFile.existsAsFile())
        staged.pendingFile.deleteFile();

    staged = Replacement();
}

bool PluginWorkspaceState::matchesReplacement (const juce::String& id) const
{
    const std::scoped_lock sl (lock);
    return id.isNotEmpty() && id == staged.id && staged.clipId == clipId;
}

juce::String PluginWorkspaceState::pendingClip() const
{
    const std::scoped_lock sl (lock);
    return staged.pendingClip;
}

juce::File PluginWorkspaceState::pendingFile() const
{
    const std::scoped_lock sl (lock);
    return staged.pendingFile;
}

juce::var PluginWorkspaceState::pendingDetails() const
{
    const std::scoped_lock sl (lock);
    return json::copy (staged.details);
}
} // namespace teqo
