// The vocal-preview policy: read in the background while an account is signed in, kept fresh
// by the policy timer, and copied into the page's vocal-preview object.

#include "processor/PluginProcessor.h"

#include "account/BackgroundTasks.h"
#include "processor/auditions/VocalPreviewPolicy.h"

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
