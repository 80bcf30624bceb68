// The start of cloud processing: a processing request becomes a running cloud job once the
// clip is rendered and the service answers, under a start timer and a start token.
//
// Every step after the first checks the weak reference and the token (the value of
// cloudJobGeneration that the start made) before it touches anything: an ending, a newer
// start and the upload thread each move the generation on, so late steps do nothing.
//
// Also the processor's record of the service connection and its connectivity probe.

#include "processor/EditorLinks.h"
#include "processor/PluginProcessor.h"
#include "processor/jobs/CloudPreparationThread.h"
#include "utilities/ProcessorTimer.h"

#include "processor/jobs/ProcessorJobAdapter.h"
#include "utilities/BoundedParsing.h"

#include <cmath>
#include <limits>

namespace
{
constexpr auto waitForTuning = "Wait for tuning to finish before processing.";
constexpr auto unableToStart = "Unable to start processing. Please try again.";
constexpr auto couldNotPrepare = "Could not prepare this clip. Try capturing it again.";
constexpr auto couldNotConnect = "Could not connect to TEQO. Check your connection and try again.";
constexpr auto signInAgain = "Sign in again before processing this clip.";

// What every later step of one direct start needs to know about it.
struct CloudStart
{
    juce::WeakReference<AudioPluginAudioProcessor> processor;
    std::uint64_t token = 0;
    juce::String clipId;
    juce::String accessToken;
    juce::String settingsText;
    juce::String sourceName;

    // The processor while it exists and this start is still its current one.
    AudioPluginAudioProcessor* current() const
    {
        auto* owner = processor.get();
        return owner != nullptr && owner->cloudJobGeneration.load() == token ? owner : nullptr;
    }

    void finish (const juce::String& message) const
    {
        if (auto* owner = processor.get())
            owner->finishCloudJobStartup (token, message);
    }
};

using StartPtr = std::shared_ptr<const CloudStart>;
using AudioPtr = std::shared_ptr<const juce::MemoryBlock>;

juce::String accessTokenOf (AudioPluginAudioProcessor& owner)
{
    const std::scoped_lock lock (owner.cloudJobLock);
    return owner.cloudAccessToken;
}

// Runs work on the message thread; dropped when no message loop runs any more.
void postToMessageThread (std::function<void()> work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && ! messageManager->hasStopMessageBeenSent())
        juce::MessageManager::callAsync (std::move (work));
}

// The service answered: the job goes to a new upload thread, unless the clip, the cancel
// request or the account changed while the probe ran.
void startUploadThread (const StartPtr& start, const AudioPtr& audio)
{
    auto* owner = start->current();

    if (owner == nullptr)
        return;

    if (owner->workspace.getClipId() != start->clipId)
        return start->finish (unableToStart);

    if (owner->cloudJobCancelPending.load())
        return start->finish ({});

    if (accessTokenOf (*owner) != start->accessToken)
        return start->finish (signInAgain);

    // The account's cloud recovery storage may not hold this upload's result: the open editor says so.
    if (auto* editor = teqo::editorNoticeOf (*owner))
    {
        juce::var recoverySettings;
        {
            const std::scoped_lock lock (owner->cloudJobLock);
            recoverySettings = owner->audioRecoverySetting;
        }

        teqo::showRecoveryStorageNotice (*editor, teqo::recoveryQuotaNotice (recoverySettings, (juce::int64) audio->getSize()));
    }

    owner->cloudJobStartTimer->stop();

    // Making the thread moves the generation on: from here the job client's own check applies.
    auto adapter = std::make_shared<teqo::ProcessorJobAdapter> (*owner, start->settingsText);
    owner->uploadThread = teqo::UploadThread::newJob (std::move (adapter), start->sourceName, *audio, start->settingsText);

    if (! owner->startCloudJobThread (*owner->uploadThread))
        owner->finishCloudJobStartup (owner->cloudJobGeneration.load(), unableToStart);

    owner->workspaceStateChanged.store (true);
}

// The clip is rendered: the probe decides whether the job may go to the service.
void probeService (const StartPtr& start, const AudioPtr& audio)
{
    auto* owner = start->current();

    if (owner == nullptr)
        return;

    owner->cloudJobStartTimer->start (owner->cloudStartTimeouts.probeMilliseconds);

    if (owner->checkInternetConnection == nullptr)
        return start->finish (unableToStart);

    owner->checkInternetConnection ([start, audio] { startUploadThread (start, audio); },
                                    [start] (const juce::String& message) { start->finish (message); });
}
} // namespace

//==============================================================================
juce::var teqo::uploadSourceRange (juce::int64 capturedSamples, double sampleRate, double sourceStartSeconds, double viewDurationSeconds)
{
    // Seconds beyond what 64-bit sample positions hold are clamped before rounding.
    constexpr auto largest = (double) std::numeric_limits<juce::int64>::max() / 2;

    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto samples = juce::jmax ((juce::int64) 0, capturedSamples);
    const auto toSamples = [sampleRate] (double seconds)
    {
        return std::isfinite (seconds) ? (juce::int64) std::llround (juce::jlimit (-largest, largest, seconds * sampleRate)) : (juce::int64) 0;
    };

    const auto start = juce::jlimit ((juce::int64) 0, samples, toSamples (sourceStartSeconds));
    const auto length = juce::jlimit ((juce::int64) 0, samples - start, toSamples (viewDurationSeconds));

    auto range = juce::DynamicObject::Ptr (new juce::DynamicObject());
    range->setProperty ("start", (double) start / sampleRate);
    range->setProperty ("duration", (double) length / sampleRate);
    return range.get();
}

juce::String teqo::recoveryQuotaNotice (const juce::var& recoverySettings, juce::int64 uploadBytes)
{
    constexpr juce::int64 margin = 268435456; // room kept for the render's result

    const auto available = recoverySettings["available_bytes"];

    if (! (bool) recoverySettings["enabled"] || ! (available.isInt() || available.isInt64()))
        return {};

    const auto bytes = (juce::int64) available;

    if (bytes == 0)
        return "Recovery storage is full. New renders won't have seven-day recovery.";

    // bytes < uploadBytes + margin, without overflowing for huge uploads.
    const auto low = uploadBytes > std::numeric_limits<juce::int64>::max() - margin || bytes < uploadBytes + margin;
    return low ? juce::String ("Recovery storage is low. This render may not have seven-day recovery.") : juce::String();
}

//==============================================================================
bool AudioPluginAudioProcessor::sourceTuningReady (bool all)
{
    const std::scoped_lock lock (processorMutex);

    if (isStandaloneMainProcessor())
        return captureTimeline == nullptr || captureTimeline->tuningReady (all, false);

    if (sourceTuningSettings().amount <= 0.0f)
        return true;

    return tunedSource != nullptr && tunedSource->getNumSamples() == recordBufferLen.load();
}

bool AudioPluginAudioProcessor::createMemoryBlock (juce::MemoryBlock& block)
{
    // Timing tightness belongs to plain voice conversion; anything that reshapes or layers the
    // performance gets the source as it was sung.
    const auto ignoreTiming = [this]
    {
        const auto mode = workspace.getProcessingMode();

        if (mode == "clean_only" || mode == "enhance")
            return true;

        const std::scoped_lock lock (workspace.lock);

        for (const auto* part : { &workspace.clone, &workspace.choir, &workspace.group, &workspace.cleanup, &workspace.harmonyStack })
            if (part->getDynamicObject() != nullptr)
                return true;

        return false;
    }();

    return dumpToMemoryBlock (block, 44100.0f, false, ignoreTiming) && block.getSize() > 0;
}

void AudioPluginAudioProcessor::startCloudProcessing (const juce::String& settingsText, const juce::String& sourceName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (processing.load())
        return;

    auto settings = teqo::parseJson (settingsText);
    // An array is an "object" to var; only a JSON object is a settings selection.
    const auto isSelection = settings.getDynamicObject() != nullptr;

    if (isSelection && carriesStandaloneView())
    {
        if (! sourceTuningReady (false))
        {
            statusMessage = waitForTuning;
            return;
        }

        const auto tuning = sourceTuningSettings();
        settings = tuning.applyHarmonyKey (settings);

        if (auto* object = settings.getDynamicObject())
        {
            tuning.publishResult (*object);

            const auto captured = juce::jmin (recordBufferLen.load(), (std::int64_t) recordBuffer.getNumSamples());
            const auto range = teqo::uploadSourceRange (captured, clipPositionSampleRate, standaloneClipSourceStart, standaloneViewDuration());

            if (range.isObject())
                object->setProperty ("sourceRange", range);
        }
    }

    const auto text = isSelection ? juce::JSON::toString (settings) : settingsText;

    if (handOverCloudJob (text, sourceName))
        return;

    // The direct start.
    processing.store (true);
    cloudJobCancelPending.store (false);
    statusMessage = {};
    cloudJobPhase.store (teqo::cloudJobPhase::creating);
    cloudJobStartTime.store (juce::Time::getMillisecondCounterHiRes() * 0.001);

    auto start = std::make_shared<CloudStart>();
    start->processor = this;
    start->token = cloudJobGeneration.fetch_add (1) + 1;
    start->clipId = workspace.getClipId();
    start->accessToken = accessTokenOf (*this);
    start->settingsText = text;
    start->sourceName = sourceName;

    const auto request = teqo::parseJson (text);
    juce::var normalised;
    {
        teqo::PluginWorkspaceState scratch;
        scratch.setResultSettings (request);
        normalised = scratch.resultSettings();
    }
    {
        const std::scoped_lock lock (cloudJobLock);
        savedCloudJob.settings = normalised;
        savedCloudJob.clipId = start->clipId;
        savedCloudJob.account = request["username"].toString();
        savedCloudJob.startedAt = juce::Time::currentTimeMillis();
    }

    cloudJobStartTimer = std::make_unique<teqo::ProcessorTimer> ([started = StartPtr (start)] { started->finish (couldNotConnect); });
    cloudJobStartTimer->start (cloudStartTimeouts.preparationMilliseconds);

    if (isWorker())
    {
        cloudPreparationThread = std::make_unique<teqo::CloudPreparationThread> ([this, started = StartPtr (start)]
        {
            // The destructor waits for this thread before the clip's buffers go.
            auto audio = std::make_shared<juce::MemoryBlock>();
            const auto rendered = createMemoryBlock (*audio);

            postToMessageThread ([started, rendered, audio = AudioPtr (std::move (audio))]
            {
                if (rendered)
                    probeService (started, audio);
                else
                    started->finish (couldNotPrepare);
            });
        });

        if (! startCloudJobThread (*cloudPreparationThread))
            finishCloudJobStartup (start->token, unableToStart);
    }
    else
    {
        auto audio = std::make_shared<juce::MemoryBlock>();

        if (createMemoryBlock (*audio))
            probeService (start, std::move (audio));
        else
            finishCloudJobStartup (start->token, couldNotPrepare);
    }

    workspaceStateChanged.store (true);
}

void AudioPluginAudioProcessor::finishCloudJobStartup (std::uint64_t token, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto expected = token; ! cloudJobGeneration.compare_exchange_strong (expected, token + 1))
        return;

    if (cloudJobStartTimer != nullptr)
        cloudJobStartTimer->stop();

    if (cloudPreparationThread != nullptr)
        cloudPreparationThread->signalThreadShouldExit();

    cloudJobCancelPending.store (false);
    processing.store (false);
    cloudJobPhase.store (teqo::cloudJobPhase::idle);
    cloudJobStartTime.store (0.0);
    statusMessage = message;
    workspaceStateChanged.store (true);
}

bool AudioPluginAudioProcessor::cancelCloudJobStartup()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (cloudJobStartTimer == nullptr || ! cloudJobStartTimer->isRunning())
        return false;

    finishCloudJobStartup (cloudJobGeneration.load(), {});
    return true;
}

//==============================================================================
// The processor's record of the service connection and its connectivity probe.
void AudioPluginAudioProcessor::noteServiceConnection (bool reachable)
{
    serviceConnection.record (reachable);
}

void AudioPluginAudioProcessor::adoptServiceConnection (const AudioPluginAudioProcessor& owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    owner.serviceConnection.copyInto (serviceConnection);
}

void AudioPluginAudioProcessor::checkInternetConnectionAndSetupBrowser (std::function<void()> onReachable,
                                                                         std::function<void (const juce::String&)> onUnreachable,
                                                                         bool)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto startedGeneration = serviceConnection.beginProbe();

    auto finish = [weak = juce::WeakReference<AudioPluginAudioProcessor> (this), startedGeneration,
                   onReachable = std::move (onReachable), onUnreachable = std::move (onUnreachable)] (bool answered)
    {
        auto* processor = weak.get();
        if (processor == nullptr)
            return;

        processor->serviceConnection.finishProbe (startedGeneration, answered);
        const auto reachable = processor->serviceConnection.available();

        // While a job runs the job owns the button.
        if (processor->processButton != nullptr && ! processor->processing.load())
        {
            const auto shouldEnable = reachable && ! processor->recordData.load()
                                      && processor->recordBufferLen.load() > 0 && processor->voice.isNotEmpty();
            if (shouldEnable != processor->processButton->isProcessButtonEnabled())
            {
                if (shouldEnable)
                    processor->processButton->enableProcessButton();
                else
                    processor->processButton->disableProcessButton();
            }
        }

        // Both this probe and the recorded state must say so: a later outcome may disagree.
        if (reachable && answered)
        {
            if (onReachable != nullptr)
                onReachable();
        }
        else if (onUnreachable != nullptr)
        {
            onUnreachable (teqo::serviceProbe::unavailableMessage);
        }
    };

    auto finishOnMessageThread = [finish] (bool answered)
    {
        juce::MessageManager::callAsync ([finish, answered] { finish (answered); });
    };

    const auto timeout = serviceProbeTimeoutMs;
    // Without the pool (never while the processor owns a share of it) the probe fails at once.
    if (! teqo::launchBackgroundTask ([finishOnMessageThread, timeout] { finishOnMessageThread (teqo::serviceAnswersProbe (timeout)); }))
        finishOnMessageThread (false);
}
