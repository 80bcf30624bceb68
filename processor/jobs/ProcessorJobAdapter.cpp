// The processor's side of a job thread: its values for the request, and the placement of the
// result on the clip.

#include "processor/jobs/ProcessorJobAdapter.h"

#include "cloud/AsyncJobClient.h"
#include "cloud/ResultWav.h"
#include "processor/EditorLinks.h"
#include "processor/PluginProcessor.h"
#include "processor/capture/TakeFiles.h"
#include "processor/jobs/ClipResultFitting.h"
#include "processor/jobs/ResultPlacement.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "workspace/TrustedMediaPaths.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <juce_cryptography/juce_cryptography.h>

#include <mutex>

namespace teqo
{
namespace
{
namespace json = teqo::workspaceJson;

// The newest open editor's older processing panel, or null.
JobPanelLink* jobPanelOf (AudioPluginAudioProcessor& owner)
{
    return dynamic_cast<JobPanelLink*> (owner.takeView);
}

bool isFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

// Moves the clip blend parameter to `blend` inside one gesture, as an edit the host records.
void setClipBlend (AudioPluginAudioProcessor& owner, float blend)
{
    auto* parameter = owner.parameters.getParameter ("blend");
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (0.0f, 1.0f, blend)));
    parameter->endChangeGesture();
}

// Where a result of these settings starts in the standalone clip: the request's source range.
double resultSourceStart (const AudioPluginAudioProcessor& owner, const juce::var& settings)
{
    const auto start = settings["sourceRange"]["start"];
    return start.isInt() || start.isInt64() || start.isDouble() ? (double) start : owner.standaloneClipSourceStart;
}

// The success handler of a placed result. Message thread.
void finishPlacedResult (AudioPluginAudioProcessor& owner, const juce::var& settings, const juce::String& jobId,
                         const juce::String& path, const juce::String& clipId,
                         const std::function<void (const juce::String&)>& confirmResultDelivery)
{
    // A newer request, result or clip has taken over meanwhile.
    if (owner.processing.load() || path != owner.processedRecordingFilePath || owner.workspace.getClipId() != clipId)
        return;

    owner.resultDelivered.store (true);

    if (owner.carriesStandaloneView())
        owner.standaloneResultSourceStart = resultSourceStart (owner, settings);

    owner.processedGeneration.fetch_add (1);
    setClipBlend (owner, 1.0f);
    owner.raiseClipBlendReset();

    setClipBlend (owner, initialResultBlend (settings));
    owner.raiseClipBlendReset();
    owner.outputResetPending.store (true);

    owner.savedCloudJobPending.store (false);
    owner.rememberJobResult (jobId);

    if (isFile (path) && confirmResultDelivery)
        confirmResultDelivery (jobId);

    owner.cloudJobPhase.store (cloudJobPhase::idle);
    owner.workspaceStateChanged.store (true);

    if (auto* panel = jobPanelOf (owner))
        panel->jobPanelIdle (true);
}
} // namespace

namespace
{
// The clip and its record, as the job starts. Message thread.
JobRequestProcessor::ClipContext clipAtStart (AudioPluginAudioProcessor& owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return { owner.workspace.getClipId(), owner.currentLocalClip(), owner.wrapperType == juce::AudioProcessor::wrapperType_Standalone };
}

// Keeps a result body as it came, in the product folder's "Processed" folder under a name of
// its own. Any thread.
juce::File keepResultBody (const juce::MemoryBlock& body)
{
    return keepResultOfClosedProcessor (body, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo"),
                                        juce::Time::getCurrentTime());
}

VocalPreviewAttribution previewAtStart (AudioPluginAudioProcessor& owner)
{
    const std::scoped_lock hold (owner.processorMutex);
    const auto& stored = owner.vocalPreview;
    return { stored.id, stored.voice, stored.microphone, stored.transpose };
}
} // namespace

ProcessorJobAdapter::ProcessorJobAdapter (AudioPluginAudioProcessor& owner, juce::String jobSettingsJson)
    : processor (&owner),
      settingsJson (std::move (jobSettingsJson)),
      generation (owner.cloudJobGeneration.load()),
      clip (clipAtStart (owner)),
      preview (previewAtStart (owner))
{
    confirmResultDelivery = [target = processor] (const juce::String& jobId)
    {
        if (auto* confirming = target.get())
            confirming->confirmResultDelivery (jobId);
    };
}

//==============================================================================
AudioPluginAudioProcessor* ProcessorJobAdapter::ownerOfThisJob()
{
    auto* owner = processor.get();

    if (owner == nullptr || owner->cloudJobGeneration.load() != generation.load() || owner->workspace.getClipId() != clip.clipId)
        return nullptr;

    return owner;
}

std::optional<JobRequestProcessor::ClipContext> ProcessorJobAdapter::clipContext()
{
    if (processor.get() == nullptr)
        return std::nullopt;

    return clip;
}

std::optional<VocalPreviewAttribution> ProcessorJobAdapter::vocalPreviewAttribution()
{
    if (processor.get() == nullptr)
        return std::nullopt;

    return preview;
}

std::optional<SavedJobIdentity> ProcessorJobAdapter::savedJob()
{
    auto* owner = processor.get();

    if (owner == nullptr)
        return std::nullopt;

    const std::scoped_lock lock (owner->cloudJobLock);
    return SavedJobIdentity { owner->savedCloudJob.handle, owner->savedCloudJob.transportFlac };
}

void ProcessorJobAdapter::storeFlacTransport (bool flac)
{
    if (auto* owner = processor.get())
    {
        const std::scoped_lock lock (owner->cloudJobLock);
        owner->savedCloudJob.transportFlac = flac;
    }
}

void ProcessorJobAdapter::postCloneAccessRefresh (const juce::String& accessToken)
{
    auto* owner = processor.get();

    if (owner == nullptr)
        return;

    // The open editor's billing refreshes it, only while the session is still the job's.
    juce::MessageManager::callAsync ([weak = processor, accessToken]
    {
        auto* current = weak.get();

        if (current == nullptr || current->account.backgroundToken() != accessToken)
            return;

        if (auto* editor = current->account.activeAccountEditor())
            editor->accountBilling().refreshCloneAccess();
    });
}

bool ProcessorJobAdapter::exists()
{
    return processor.get() != nullptr;
}

std::uint64_t ProcessorJobAdapter::jobGeneration()
{
    if (auto* owner = processor.get())
        return owner->cloudJobGeneration.load();

    return generation.load();
}

std::uint64_t ProcessorJobAdapter::nextJobGeneration()
{
    if (auto* owner = processor.get())
        generation.store (owner->cloudJobGeneration.fetch_add (1) + 1);

    return generation.load();
}

void ProcessorJobAdapter::setCloudJobPhase (int phase)
{
    // The phase shown belongs to the processor's current job and clip.
    if (auto* owner = ownerOfThisJob())
        owner->cloudJobPhase.store (phase);
}

void ProcessorJobAdapter::setJobStartTime (double seconds)
{
    if (auto* owner = processor.get())
        owner->cloudJobStartTime.store (seconds);
}

bool ProcessorJobAdapter::cancelRequested()
{
    auto* owner = processor.get();
    return owner != nullptr && owner->cloudJobCancelPending.load();
}

juce::String ProcessorJobAdapter::accessToken()
{
    auto* owner = processor.get();

    if (owner == nullptr)
        return {};

    const std::scoped_lock lock (owner->cloudJobLock);
    return owner->cloudAccessToken;
}

void ProcessorJobAdapter::storeSavedJobHandle (const JobHandle& handle)
{
    auto* owner = processor.get();

    if (owner == nullptr || owner->cloudJobGeneration.load() != generation.load())
        return;

    // The saved job is this job's only while it is saved for this job's clip.
    const std::scoped_lock lock (owner->cloudJobLock);

    if (owner->savedCloudJob.clipId == clip.clipId)
        owner->savedCloudJob.handle = handle;
}

juce::var ProcessorJobAdapter::savedJobSettings()
{
    auto* owner = processor.get();

    if (owner == nullptr)
        return {};

    const std::scoped_lock lock (owner->cloudJobLock);
    return json::copy (owner->savedCloudJob.settings);
}

juce::var ProcessorJobAdapter::savedWorkspaceJobs()
{
    auto* owner = processor.get();
    return owner != nullptr ? owner->workspace.savedState()["jobs"] : juce::var();
}

void ProcessorJobAdapter::rememberJob (const juce::var& record)
{
    auto* owner = processor.get();

    if (owner == nullptr)
        return;

    // A record that names no clip is this job's clip's, whichever clip is current now.
    auto copy = json::copy (record);

    if (auto* object = copy.getDynamicObject(); object != nullptr && copy["client_context"]["clip_id"].toString().isEmpty()
                                                && copy["clipId"].toString().isEmpty())
        object->setProperty ("clipId", clip.clipId);

    owner->workspace.remember (copy);
}

void ProcessorJobAdapter::noteServiceConnection (bool reachable)
{
    if (auto* owner = processor.get())
        owner->noteServiceConnection (reachable);
}

void ProcessorJobAdapter::showProcessButton (const juce::String& caption, bool enabled)
{
    auto* owner = processor.get();

    if (auto* panel = owner != nullptr ? jobPanelOf (*owner) : nullptr)
        panel->showJobProcessButton (caption, enabled);
}

bool ProcessorJobAdapter::hasEditor()
{
    auto* owner = processor.get();
    return owner != nullptr && owner->getActiveEditor() != nullptr;
}

juce::String ProcessorJobAdapter::recoveryStorageNotice()
{
    auto* owner = processor.get();
    auto* editor = owner != nullptr ? editorNoticeOf (*owner) : nullptr;
    return editor != nullptr ? editor->editorNotice() : juce::String();
}

void ProcessorJobAdapter::setRecoveryStorageNotice (const juce::String& text)
{
    auto* owner = processor.get();

    if (auto* editor = owner != nullptr ? editorNoticeOf (*owner) : nullptr)
        editor->setEditorNotice (text);
}

//==============================================================================
void ProcessorJobAdapter::post (std::function<void (AudioPluginAudioProcessor&)> work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->hasStopMessageBeenSent())
        return;

    juce::MessageManager::callAsync ([weak = processor, expected = generation.load(), work = std::move (work)]
    {
        if (auto* owner = weak.get(); owner != nullptr && owner->cloudJobGeneration.load() == expected)
            work (*owner);
    });
}

void ProcessorJobAdapter::jobStarted()
{
    post ([] (AudioPluginAudioProcessor& owner)
    {
        if (! owner.processing.load())
            return;

        owner.statusMessage = {};

        if (auto* panel = jobPanelOf (owner))
            panel->jobPanelBusy();
    });
}

void ProcessorJobAdapter::failJob (const juce::String& message)
{
    auto fail = [message] (AudioPluginAudioProcessor& owner)
    {
        if (message.isNotEmpty())
            owner.statusMessage = message;

        owner.cloudJobPhase.store (cloudJobPhase::idle);
        owner.processing.store (false);

        {
            const std::scoped_lock lock (owner.cloudJobLock);

            if (owner.savedCloudJob.handle.jobId.isEmpty() && owner.savedCloudJob.handle.requestId.isEmpty())
                owner.savedCloudJobPending.store (false);
        }

        if (auto* panel = jobPanelOf (owner))
            panel->jobPanelIdle (false);
    };

    auto* owner = processor.get();

    if (owner != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        fail (*owner);
    else
        post (std::move (fail));
}

void ProcessorJobAdapter::writeFallbackResult (const juce::MemoryBlock& body)
{
    keepResultBody (body);
}

//==============================================================================
void ProcessorJobAdapter::keepResultOfOtherClip (AudioPluginAudioProcessor& owner, const JobHttpReply& reply, const juce::String& jobId)
{
    const auto file = keepResultBody (reply.body);

    if (! file.existsAsFile())
        return;

    // The clip's record as the job started, with the result this job made for it.
    auto record = json::copy (clip.clipRecord);

    if (auto* object = record.getDynamicObject())
    {
        PluginWorkspaceState scratch;
        scratch.setResultSettings (parseJson (settingsJson));
        object->setProperty ("resultPath", file.getFullPathName());
        object->setProperty ("resultSettings", scratch.resultSettings());
        owner.workspace.rememberLocalResult (jobId, record);
    }
}

void ProcessorJobAdapter::placeResult (const JobHttpReply& reply, const juce::String& jobId, bool)
{
    auto* owner = processor.get();

    if (owner == nullptr)
        return;

    // Another job or another clip has taken over: the result is kept for its own clip, and the
    // processor's job state is left alone unless it is still this job's.
    const auto keepForItsClip = [this, owner, &reply, &jobId]
    {
        keepResultOfOtherClip (*owner, reply, jobId);

        if (owner->cloudJobGeneration.load() == generation.load())
        {
            owner->processing.store (false);
            owner->cloudJobPhase.store (cloudJobPhase::idle);
        }
    };

    if (ownerOfThisJob() == nullptr)
        return keepForItsClip();

    owner->cloudJobPhase.store (cloudJobPhase::placing);

    juce::AudioBuffer<float> decoded;
    double resultRate = 0.0;
    juce::AudioBuffer<float> fitted;

    if (decodeResultWav (reply.body, decoded, resultRate))
    {
        // The clip's source range, copied while nothing can replace it; fitted without the lock.
        juce::AudioBuffer<float> source;
        int length = 0;

        {
            const std::scoped_lock lock (owner->processorMutex);
            const auto [start, end] = owner->standaloneSourceRange();
            const auto first = juce::jlimit (0, owner->recordBuffer.getNumSamples(), start);
            length = juce::jlimit (0, owner->recordBuffer.getNumSamples() - first, end - start);
            source.setSize (owner->recordBuffer.getNumChannels(), length);

            for (int channel = 0; channel < source.getNumChannels(); ++channel)
                source.copyFrom (channel, 0, owner->recordBuffer, channel, first, length);
        }

        const auto midReference = (owner->isWorker() && ! owner->isClipWorker()) || owner->isBoundToARA();
        fitted = prepareClipResult (decoded, resultRate, owner->getSampleRate(), source, length,
                                    owner->getTotalNumOutputChannels(), midReference);
    }

    if (fitted.getNumSamples() == 0)
    {
        failDecoding (*owner);
        return;
    }

    const auto settings = parseJson (settingsJson);
    auto placed = false;

    // The audio thread never sees a half-placed result: it is held off for the swap alone.
    owner->suspendProcessing (true);
    {
        const std::scoped_lock lock (owner->processorMutex);

        // Checked again where it counts: a load or a new take may have come meanwhile.
        if (ownerOfThisJob() != nullptr)
        {
            {
                const AudioThreadGate::Replacement replacing (owner->clipAudioGate);
                std::swap (owner->processedBuffer, fitted);
            }

            if (owner->carriesStandaloneView())
                owner->standaloneResultSourceStart = resultSourceStart (*owner, settings);

            owner->processedGeneration.fetch_add (1);
            placed = true;
        }
    }
    owner->suspendProcessing (false);
    fitted = {};

    if (! placed)
        return keepForItsClip();

    juce::String path;

    if (owner->isWorker())
        path = owner->doDumpBuffer (true);

    const std::scoped_lock lock (owner->cloudJobLock);
    owner->workspace.setResultSettings (settings);
    owner->processedAvailable.store (true);
    owner->processedPlaced = true;

    if (! owner->isWorker())
        path = owner->doDumpBuffer (true);

    owner->processedRecordingFilePath = path;

    if (isFile (path))
    {
        if (auto* recovery = owner->resultRecoveryRecords.get())
        {
            recovery->rememberProcessedFile (jobId);

            const juce::String sourcePath = owner->userRecordingFilePath;

            if (recovery->record().isObject() && isTrustedMediaPath (sourcePath) && isFile (sourcePath))
                recovery->setSourceHash (juce::SHA256 (juce::File (sourcePath)).toHexString());
        }

        if (owner->savedCloudJob.handle.jobId == jobId)
        {
            owner->savedCloudJob.handle.jobId = {};
            owner->savedCloudJob.handle.requestId = {};
        }
    }

    owner->processing.store (false);
    post ([settings, jobId, path, clipId = owner->workspace.getClipId(), confirm = confirmResultDelivery] (AudioPluginAudioProcessor& target)
    {
        finishPlacedResult (target, settings, jobId, path, clipId, confirm);
    });
}

void ProcessorJobAdapter::failDecoding (AudioPluginAudioProcessor& owner)
{
    post ([] (AudioPluginAudioProcessor& target)
    {
        target.statusMessage = jobClientText::processingFailed;
        target.cloudJobPhase.store (cloudJobPhase::idle);
    });
    owner.processing.store (false);
    post ([] (AudioPluginAudioProcessor& target)
    {
        if (auto* panel = jobPanelOf (target))
            panel->jobPanelIdle (false);
    });
}
} // namespace teqo
