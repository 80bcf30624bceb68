// Vocal previews: kept, served to the page, auditioned, or played in step with the host; and the
// vocal-preview policy that allows them, read in the background while an account is signed in.

#include "processor/PluginProcessor.h"

#include "account/BackgroundTasks.h"
#include "processor/auditions/VocalPreviewPolicy.h"
#include "utilities/ProcessorTimer.h"

#include <cmath>

void AudioPluginAudioProcessor::setVocalPreviewAudio (juce::AudioBuffer<float> dry, juce::AudioBuffer<float> wet,
                                                      double expiresAtMs, double sampleRate)
{
    const std::scoped_lock hold (processorMutex);
    vocalPreview.setAudio (std::move (dry), std::move (wet), expiresAtMs, sampleRate);
}

void AudioPluginAudioProcessor::setVocalPreviewAttribution (const juce::String& previewId, const juce::String& previewVoice,
                                                            const juce::String& microphone, int transpose)
{
    const std::scoped_lock hold (processorMutex);
    vocalPreview.setAttribution (previewId, previewVoice, microphone, transpose);
}

juce::MemoryBlock AudioPluginAudioProcessor::vocalPreviewAudio (bool dry)
{
    const std::scoped_lock hold (processorMutex);
    return vocalPreview.wavBytes (dry);
}

void AudioPluginAudioProcessor::auditionVocalPreview (bool dry)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (processing.load() || recordData.load() || standaloneRecordStarting.load() || captureArmed.load()
        || recordRequested.load() || isNonRealtime())
        return;

    const std::scoped_lock hold (processorMutex);

    if (! vocalPreview.isUsable())
        return;

    vocalPreview.following.store (false);
    vocalPreview.playsDry.store (dry);
    standaloneClipPlaying = false;
    juce::AudioBuffer<float> audio ((dry ? vocalPreview.dry : vocalPreview.wet).read());
    startPreviewAudio (std::move (audio), vocalPreview.sampleRate, teqo::VocalPreview::auditionId, 0.0, true);
}

void AudioPluginAudioProcessor::setVocalPreviewFollowDaw (bool follow, bool dry)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! follow)
    {
        vocalPreview.following.store (false);
        return;
    }

    const std::scoped_lock hold (processorMutex);

    // Published: an armed take that the audio thread starts may set the position meanwhile.
    const auto takeStart = startPos.publishedSample (clipPositionSampleRate);

    if (teqo::inStandaloneProgram (wrapperType) || ! takeStart.has_value() || ! vocalPreview.isUsable())
        return;

    const auto& page = vocalPreview.object;

    if (! (bool) page["enabled"] || ! (bool) page["eligible"] || processing.load() || recordData.load() || captureArmed.load()
        || recordRequested.load() || vocalPreview.sampleRate != clipPositionSampleRate)
        return;

    const auto previewStart = page.hasProperty ("start") ? (double) page["start"] : 0.0;
    vocalPreview.start.store (previewStart);

    const auto offset = std::isfinite (previewStart) ? std::llround (previewStart * clipPositionSampleRate) : 0;
    vocalPreview.follow (*takeStart + offset, dry);
    auditions.playing.store (false);
}

void AudioPluginAudioProcessor::pauseVocalPreview()
{
    JUCE_ASSERT_MESSAGE_THREAD

    vocalPreview.following.store (false);

    if (workspaceJobAudition()["id"].toString() == teqo::VocalPreview::auditionId)
        pauseWorkspaceJob();

    if (auto* page = vocalPreview.object.getDynamicObject())
        page->setProperty ("browserPlaying", false);
}

void AudioPluginAudioProcessor::clearVocalPreview()
{
    JUCE_ASSERT_MESSAGE_THREAD

    pauseVocalPreview();

    if (vocalPreview.cancel != nullptr)
        vocalPreview.cancel->store (true);

    ++vocalPreview.generation;

    const std::scoped_lock hold (processorMutex);
    vocalPreview.clear();
    auditions.forget (teqo::VocalPreview::auditionId);
}

void AudioPluginAudioProcessor::renderVocalPreviewFollow (juce::AudioBuffer<float>& buffer,
                                                          const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    if (! vocalPreview.following.load() || ! position.hasValue() || ! position->getIsPlaying() || recordData.load()
        || processing.load() || isNonRealtime() || (isBoundToARA() && ! streamCaptureEnabled.load()))
        return;

    std::optional<std::int64_t> blockStart;

    if (const auto samples = position->getTimeInSamples())
        blockStart = *samples;
    else if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        blockStart = (std::int64_t) std::llround (*seconds * clipPositionSampleRate);

    vocalPreview.renderFollow (buffer, blockStart, clipPositionSampleRate);
}

//==============================================================================
// The vocal-preview policy: read in the background while an account is signed in, kept fresh
// by the policy timer, and copied into the page's vocal-preview object.
namespace
{
double nowMilliseconds()
{
    return (double) juce::Time::currentTimeMillis();
}
} // namespace

void AudioPluginAudioProcessor::setAccessToken (const juce::String& token)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const std::scoped_lock hold (cloudJobLock);
        cloudAccessToken = token;
    }

    if (policyTimer == nullptr)
        return;

    if (token.isEmpty())
        policyTimer->stop();
    else if (! policyTimer->isRunning())
        policyTimer->start (policyTimerMilliseconds);
}

juce::String AudioPluginAudioProcessor::accessToken()
{
    const std::scoped_lock hold (cloudJobLock);
    return cloudAccessToken;
}

void AudioPluginAudioProcessor::refreshVocalPreviewPolicy()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto token = accessToken();

    if (token.isEmpty() || token != vocalPreview.token || ! serviceConnection.available())
        return;

    vocalPreviewPolicyDue = nowMilliseconds() + teqo::vocalPreviewPolicyIntervalMs;
    const auto generation = ++vocalPreviewPolicyGeneration;

    teqo::launchBackgroundTask ([weak = juce::WeakReference<AudioPluginAudioProcessor> (this), token, generation]
    {
        auto policy = teqo::fetchVocalPreviewPolicy (token, teqo::currentThreadAskedToStop);

        juce::MessageManager::callAsync ([weak, token, generation, policy = std::move (policy)]
        {
            if (auto* processor = weak.get())
                processor->acceptVocalPreviewPolicy (token, generation, policy);
        });
    });
}

void AudioPluginAudioProcessor::acceptVocalPreviewPolicy (const juce::String& token, int generation, const juce::var& policy)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (token != accessToken() || generation != vocalPreviewPolicyGeneration)
        return;

    // A failed read gives no policy, which offers nothing: the preview goes.
    if (! teqo::vocalPreviewPolicyOffersPreviews (policy))
        clearVocalPreview();

    vocalPreview.policyValidUntil.store (nowMilliseconds() + teqo::vocalPreviewPolicyValidMs);

    const std::scoped_lock hold (processorMutex);
    teqo::copyVocalPreviewPolicy (vocalPreview.object, policy);
}
