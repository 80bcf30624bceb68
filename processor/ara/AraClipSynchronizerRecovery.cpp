// Processed-file recovery for regions: which saved result belongs to the selected region, the
// stretch of host audio its job processed, and installing a recovered file as the region's clip
// once the host's audio is proved to be exactly what the job processed.

#include "processor/ara/AraClipSynchronizer.h"

#include "processor/PluginProcessor.h"
#include "processor/ara/YourDocumentController.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace teqo
{
namespace
{
namespace json = workspaceJson;

constexpr auto notThisClip = "This saved result does not belong to the selected clip.";
constexpr auto rangeUnavailable = "The saved result's original audio range is unavailable. Your clip and settings are unchanged.";

// A number of the record; NaN when present but not a number, nothing when absent.
std::optional<double> numberOf (const juce::var& object, const char* key)
{
    if (! object.isObject() || ! object.hasProperty (key))
        return std::nullopt;

    const auto value = object[key];

    if (value.isDouble() || value.isInt() || value.isInt64())
        return (double) value;

    return std::numeric_limits<double>::quiet_NaN();
}

juce::String recordClipOf (const juce::var& record)
{
    return record.hasProperty ("jobClipId") ? record["jobClipId"].toString() : record["clipId"].toString();
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

juce::var withProperty (const juce::var& object, const juce::Identifier& key, const juce::var& value)
{
    auto copy = json::copy (object);

    if (! copy.isObject())
        copy = juce::var (new juce::DynamicObject());

    copy.getDynamicObject()->setProperty (key, value);
    return copy;
}
} // namespace

bool AraClipSynchronizer::prepareRecoveryRequest (ProcessedResultRecoveryRequest& request, juce::String& message)
{
    if (! activeTargetExists() || (processor.isBoundToARA() && processor.sourceSyncing.load())
        || controller->isHostEditingDocument())
        return false;

    juce::String status;
    const auto selected = selectedTarget (status);

    if (selected.region == nullptr || selected.key != activeKey || selected.placementKey != activePlacementKey)
        return false;

    const auto& record = request.record;
    const auto jobId = record["jobId"].toString();
    const auto recordClip = recordClipOf (record);
    const auto snapshot = processor.workspace.snapshot();
    juce::var listed;

    if (const auto* jobs = snapshot["jobs"].getArray())
        for (const auto& job : *jobs)
            if (job["id"].toString() == jobId)
            {
                listed = job;
                break;
            }

    juce::String resultJobId;

    {
        const std::scoped_lock lock (processor.workspace.lock);
        resultJobId = processor.workspace.resultJobId;
    }

    const auto clipId = processor.workspace.getClipId();
    const auto resultJob = jobId.isNotEmpty() && jobId == resultJobId;
    const auto clipsOwnJob = resultJobId.isEmpty() && recordClip == clipId;
    const auto belongs = listed.isObject()
                             ? (resultJob || processor.workspace.historyMatchesClip (listed)) && listed["clipId"].toString() == recordClip
                             : resultJob || clipsOwnJob;

    if (! belongs)
    {
        message = notThisClip;
        return false;
    }

    const auto setup = processor.workspaceJobClip (jobId);
    auto renderStart = numberOf (record, "araRenderStart");

    if (! renderStart.has_value())
        renderStart = numberOf (setup, "araSourceStart");

    auto renderDuration = numberOf (record, "araRenderDuration").value_or (numberOf (setup, "duration").value_or (0.0));
    const auto rate = processor.getSampleRate();
    const auto tolerance = 2.0 / rate;

    if (! renderStart.has_value())
    {
        if (const auto saved = controller->savedClip (selected.region))
        {
            const auto& retained = saved->retained;
            const auto sourceLength = retained != nullptr ? (double) retained->original.getNumSamples() / retained->rate
                                                          : (double) saved->original.getNumSamples() / saved->rate;

            if (! (renderDuration > 0.0) && (resultJob || clipsOwnJob))
                renderDuration = sourceLength;

            if (std::abs (sourceLength - renderDuration) <= tolerance)
                renderStart = retained != nullptr ? retained->start : saved->sourceStart;
        }

        if (! renderStart.has_value() && std::abs (renderDuration - selected.duration) <= tolerance)
            renderStart = selected.sourceStart;
    }

    const auto start = renderStart.value_or (std::numeric_limits<double>::quiet_NaN());

    if (! std::isfinite (start) || start < 0.0 || ! std::isfinite (renderDuration) || ! (renderDuration > 0.0)
        || selected.sourceStart < start - tolerance || selected.sourceStart + selected.duration > start + renderDuration + tolerance)
    {
        message = rangeUnavailable;
        return false;
    }

    auto range = selected;
    range.sourceStart = start;
    range.duration = renderDuration;

    if (! readOriginal (range, request.hostOriginalAudio, 0.0))
        return false;

    request.hasHostOriginalAudio = true;
    request.hostTargetKey = selected.key;
    request.hostRenderStart = start;
    request.hostTargetStart = selected.sourceStart;

    if (record.hasProperty ("renderOutputChannels"))
        request.renderOutputChannels = (int) record["renderOutputChannels"];

    auto stamped = withProperty (record, "araRenderStart", start);
    stamped.getDynamicObject()->setProperty ("araRenderDuration", renderDuration);
    request.record = stamped;
    return true;
}

bool AraClipSynchronizer::acceptRecoveredHistory (const ProcessedResultRecoveryRequest& request,
                                                  const std::shared_ptr<RecoveredProcessedFile>& recovered)
{
    const auto& record = request.record;

    auto stale = [this, &request, &record]
    {
        juce::String signedIn, accountName;
        juce::var recoverySetting;

        {
            const std::scoped_lock lock (processor.cloudJobLock);
            signedIn = processor.cloudAccessToken;
            accountName = processor.accountAccessName;
            recoverySetting = processor.audioRecoverySetting["enabled"];
        }

        return request.recoveryGeneration != processor.recoveryGeneration.load()
               || request.jobGeneration != processor.cloudJobGeneration.load()
               || request.clipGeneration != processor.takeGeneration.load() || request.accessToken != signedIn
               || ! (request.sampleRate == processor.getSampleRate()) || record["clipId"].toString() != processor.workspace.getClipId()
               || record["account"].toString() != accountName || ! (recoverySetting.isBool() && (bool) recoverySetting);
    };

    if (recovered == nullptr || recovered->audio.getNumSamples() == 0 || stale() || ! activeTargetExists()
        || controller->isHostEditingDocument() || ! request.hasHostOriginalAudio)
        return false;

    juce::String status;
    const auto selected = selectedTarget (status);

    if (selected.region == nullptr || selected.key != request.hostTargetKey || selected.key != activeKey)
        return false;

    auto range = selected;
    range.sourceStart = request.hostRenderStart;
    range.duration = (double) request.hostOriginalAudio.getNumSamples() / request.sampleRate;
    juce::AudioBuffer<float> original;

    if (! readOriginal (range, original, 0.0) || ! identical (original, request.hostOriginalAudio))
        return false;

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto tree = processorState::decode (blob.getData(), (int) blob.getSize());

    if (! tree.has_value())
        return false;

    const auto path = recovered->file.getFullPathName();
    const auto jobId = record["jobId"].toString();
    const auto recordCopy = withProperty (record, "resultPath", path);
    tree->setProperty ("processedRecordingFilePath", path, nullptr);
    tree->setProperty ("processedFileRecovery", juce::JSON::toString (recordCopy, true), nullptr);

    PluginWorkspaceState workspace;
    workspace.restore (withProperty (processor.workspace.savedState(), "resultJobId", jobId));

    if (! workspace.localResult (jobId).isObject())
    {
        const auto resultClipId = recordClipOf (record);
        auto recovery = withProperty (recordCopy, "clipId", resultClipId);
        recovery.getDynamicObject()->removeProperty ("sourceHash");

        auto clip = withProperty (processor.currentLocalClip(), "id", resultClipId);
        auto* fields = clip.getDynamicObject();
        fields->setProperty ("araSourceStart", request.hostRenderStart);
        fields->setProperty ("duration", (double) request.hostOriginalAudio.getNumSamples() / request.sampleRate);
        fields->setProperty ("resultPath", path);
        fields->setProperty ("resultRecovery", recovery);
        workspace.rememberLocalResult (jobId, clip);
    }

    if (const auto oldPath = processor.workspaceJobClip (jobId)["resultPath"].toString(); oldPath.isNotEmpty())
        workspace.relinkLocalResult (jobId, oldPath, path);

    tree->setProperty ("workspace", juce::JSON::toString (workspace.savedState(), true), nullptr);

    const auto rate = processor.getSampleRate();
    const auto blend = holdsProcessedAudio() ? processor.effectiveBlend() : 0.0f;
    auto clip = std::make_shared<AraArchivedClip>();
    clip->clipId = processor.workspace.getClipId();
    clip->original.makeCopyOf (original);
    clip->processed.makeCopyOf (recovered->audio);
    clip->rate = rate;
    clip->sourceStart = request.hostRenderStart;
    clip->regionStart = selected.regionStart;
    clip->regionDuration = selected.regionDuration;
    clip->sourceRate = selected.source->getSampleRate();
    clip->sourceSamples = selected.source->getSampleCount();
    clip->sourceChannels = selected.source->getChannelCount();
    clip->blend.store (blend);
    clip->savedParams = processorState::encode (*tree);

    if (stale())
        return false;

    if (! restoreClip (clip, selected, original))
        return false;

    processor.araSourceStart = selected.sourceStart;
    place (selected.start);

    activeClip = clip;
    publishedKey = selected.key;
    publishedPath = processor.processedRecordingFilePath.get();
    publishedBuffer = processor.processedBuffer.getNumSamples() > 0 ? processor.processedBuffer.getReadPointer (0) : nullptr;
    publishedLength = processor.processedBuffer.getNumSamples();
    publishedRevision = processor.processedGeneration.load();
    publishedBlend = blend;
    publishedStamp = processor.clipBlendSnapCount.load();
    archiveSignature = {};

    notifyArchiveChanges (selected, true);
    publish();
    return true;
}
} // namespace teqo
