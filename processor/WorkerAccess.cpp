#include "processor/WorkerAccess.h"

#include "processor/PluginProcessor.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
void copyProcessingAccess (AudioPluginAudioProcessor& owner, AudioPluginAudioProcessor& worker, WorkerAccess what)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String cloudAccessToken, accessName, accessToken, recoveryToken;
    juce::var recoverySetting;

    // One lock at a time: the owner's values are copied out before the worker's lock is taken.
    {
        const std::scoped_lock lock (owner.cloudJobLock);
        cloudAccessToken = owner.cloudAccessToken;
        accessName = owner.accountAccessName;
        accessToken = owner.accountAccessToken;
        recoverySetting = workspaceJson::copy (owner.audioRecoverySetting);
        recoveryToken = owner.audioRecoverySettingToken;
    }

    {
        const std::scoped_lock lock (worker.cloudJobLock);
        worker.cloudAccessToken = cloudAccessToken;
        worker.accountAccessName = accessName;
        worker.accountAccessToken = accessToken;
        worker.audioRecoverySetting = recoverySetting;
        worker.audioRecoverySettingToken = recoveryToken;
    }

    worker.accountToken = owner.accountToken;
    worker.account.accountState().processingPolicy = workspaceJson::copy (owner.account.accountState().processingPolicy);
    worker.recordingLimitSeconds.store (owner.recordingLimitSeconds.load());

    if (what != WorkerAccess::newWorker)
        return;

    worker.adoptServiceConnection (owner);

    // The owner's check may outlive the owner in a worker the document keeps: once the owner is
    // gone the worker checks for itself.
    if (owner.checkInternetConnection != nullptr)
    {
        worker.checkInternetConnection = [ownerCheck = owner.checkInternetConnection, own = worker.checkInternetConnection,
                                          alive = juce::WeakReference<AudioPluginAudioProcessor> (&owner)] (auto onReachable, auto onUnreachable)
        {
            if (alive.get() != nullptr)
                ownerCheck (std::move (onReachable), std::move (onUnreachable));
            else if (own != nullptr)
                own (std::move (onReachable), std::move (onUnreachable));
        };
    }

    worker.account.sharePortraitsOf (owner.account);

    // A new worker's job names the vocal preview the user heard on the owner.
    const auto& preview = owner.vocalPreview;
    worker.vocalPreview.setAttribution (preview.id, preview.voice, preview.microphone, preview.transpose);
}
} // namespace teqo
