#include "commands/VocalPreviewRequest.h"

#include "account/BackgroundTasks.h"
#include "cloud/VocalPreviewAudio.h"
#include "cloud/VocalPreviewMetadata.h"
#include "processor/PluginProcessor.h"
#include "utilities/CheckedNumbers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace teqo
{
namespace
{
// Everything a preview's job and its outcome need, copied at the start so that neither holds
// a reference to the editor. Only upload.stop is shared, with the processor.
struct VocalPreviewRequest
{
    juce::WeakReference<AudioPluginAudioProcessor> processor;
    juce::String clipId;
    int generation = 0;
    juce::String voice;
    juce::String microphone;
    juce::var transpose;
    juce::String signature;
    double startSeconds = 0.0;
    VocalPreviewUpload upload;
};

bool isIdle (const AudioPluginAudioProcessor& processor)
{
    return ! processor.processing.load() && ! processor.recordData.load() && ! processor.captureArmed.load()
           && ! processor.standaloneRecordStarting.load() && ! processor.recordRequested.load();
}

bool editorUsesTheAccount (const VocalPreviewEditor& editor, const VocalPreviewAccountLink& account)
{
    const auto token = editor.signedInToken();
    return editor.signedIn() && token.isNotEmpty() && token == account.accountToken();
}

// The seconds of singing a preview asks for: 3 unless the policy allows fewer.
double regionSeconds (const juce::var& policy)
{
    const auto seconds = policy.hasProperty ("seconds") ? teqo::checkedInt (policy["seconds"]).value_or (0) : 3;
    return seconds >= 3 ? 3.0 : 2.0;
}

void applyOutcome (const VocalPreviewRequest& request, VocalPreviewOutcome outcome)
{
    auto* processor = request.processor.get();

    if (processor == nullptr || processor->vocalPreviewAccount == nullptr
        || processor->vocalPreviewAccount->backgroundToken() != request.upload.accessToken
        || processor->workspace.getClipId() != request.clipId || processor->vocalPreview.generation != request.generation)
        return;

    auto* policy = processor->vocalPreview.object.getDynamicObject();

    if (policy == nullptr)
        return;

    const auto preview = outcome.reply["preview"];
    const auto ready = outcome.wet.getNumSamples() > 0;
    policy->setProperty ("busy", false);
    policy->setProperty ("message", outcome.message);
    policy->setProperty ("allowance", outcome.reply["allowance"]);
    policy->setProperty ("ready", ready);
    policy->setProperty ("start", request.startSeconds);
    policy->setProperty ("id", preview["id"]);
    policy->setProperty ("expiresAt", preview["expires_at"]);

    if (ready)
    {
        // A new name per preview, so the page never plays a cached earlier one.
        const auto name = juce::Uuid().toString();
        policy->setProperty ("resourceWet", "audio/preview-" + name + "-wet.wav");
        policy->setProperty ("resourceDry", "audio/preview-" + name + "-dry.wav");
        processor->setVocalPreviewAudio (request.upload.dry, std::move (outcome.wet), outcome.expiresAtMs,
                                         request.upload.sourceSampleRate);
        processor->setVocalPreviewAttribution (preview["id"].toString(), request.voice, request.microphone, (int) request.transpose);
    }

    if (processor->vocalPreviewAccount->editorSignedInWithAccount())
        processor->vocalPreviewAccount->refreshVocalPreviewPolicy();
}
} // namespace

VocalPreviewRunner VocalPreviewRunner::standard()
{
    return { [] (std::function<void()> job) { return launchBackgroundTask (std::move (job)); },
             VocalPreviewEnvironment::standard() };
}

void generateVocalPreview (VocalPreviewEditor& editor, const juce::var& command, const VocalPreviewRunner& runner)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.previewProcessor();
    auto* account = processor.vocalPreviewAccount;
    const auto& policy = processor.vocalPreview.object;

    if (account == nullptr || ! editorUsesTheAccount (editor, *account) || ! processor.serviceConnection.available()
        || ! isIdle (processor) || command["clipId"].toString() != processor.workspace.getClipId() || ! policy.isObject()
        || ! (bool) policy["enabled"] || ! (bool) policy["eligible"] || (bool) policy["busy"])
        return;

    const auto clone = command["settings"]["clone"];
    auto copy = command.clone();

    if (clone.isObject())
        if (auto* settings = copy["settings"].getDynamicObject())
            settings->setProperty ("clone", account->uploadedCloneSettings (clone));

    const auto metadata = vocalPreviewMetadata (copy);

    if (! metadata.isObject())
        return;

    if (clone.isObject())
    {
        if (! account->cloneAccess())
            return;

        const auto resume = [command, runner] (VocalPreviewEditor& laterEditor) { generateVocalPreview (laterEditor, command, runner); };

        if (! editor.ensureCloneReference (clone, resume))
            return;
    }

    auto request = std::make_shared<VocalPreviewRequest>();
    request->processor = &processor;
    request->clipId = processor.workspace.getClipId();
    request->voice = command["voice"].toString();
    request->microphone = command["microphone"].toString();
    request->transpose = command["transpose"];
    request->signature = command["signature"].toString();
    request->upload.accessToken = editor.signedInToken();
    request->upload.userName = editor.signedInUserName();
    request->upload.metadata = metadata;

    {
        const std::scoped_lock hold (processor.processorMutex);
        const auto valid = (int) std::clamp<std::int64_t> (processor.recordBufferLen.load(), 0, processor.recordBuffer.getNumSamples());
        request->upload.sourceSampleRate = processor.clipPositionSampleRate;
        request->upload.dry = previewRegion (processor.recordBuffer, valid, processor.clipPositionSampleRate,
                                             regionSeconds (policy), request->startSeconds);
    }

    auto* page = policy.getDynamicObject();

    if (page == nullptr) // replaced while a clone reference was checked
        return;

    if (request->upload.dry.getNumSamples() == 0)
    {
        page->setProperty ("message", vocalPreviewMessage::silentClip);
        return;
    }

    processor.pauseVocalPreview();
    processor.pauseWorkspaceJob();
    processor.standaloneClipPlaying = false; // the standalone clip or timeline stops

    request->generation = ++processor.vocalPreview.generation;
    request->upload.stop = std::make_shared<std::atomic<bool>> (false);
    processor.vocalPreview.cancel = request->upload.stop;

    page->setProperty ("clipId", request->clipId);
    page->setProperty ("busy", true);
    page->setProperty ("ready", false);
    page->setProperty ("message", juce::String());
    page->setProperty ("signature", request->signature);

    const auto launched = runner.launch ([request, exchange = runner.exchange]
    {
        auto outcome = runVocalPreviewExchange (request->upload, exchange);

        if (! outcome.has_value())
            return;

        // Not posted while the application quits.
        juce::MessageManager::callAsync ([request, landed = std::make_shared<VocalPreviewOutcome> (std::move (*outcome))]
        {
            applyOutcome (*request, std::move (*landed));
        });
    });

    if (! launched)
    {
        page->setProperty ("busy", false);
        page->setProperty ("message", vocalPreviewMessage::couldNotStart);
    }
}

void refreshVocalPreviews (VocalPreviewEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* account = editor.previewProcessor().vocalPreviewAccount;

    if (account != nullptr && editorUsesTheAccount (editor, *account))
        account->refreshVocalPreviewPolicy();
}
} // namespace teqo
