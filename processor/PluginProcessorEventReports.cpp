// Job event reports: fire-and-forget requests on the processor's own one-thread pool, so they
// go out one after another and never hold up the message thread.

#include "cloud/AsyncJobClient.h"
#include "cloud/JobEventReports.h"
#include "processor/PluginProcessor.h"

namespace
{
// Full queues drop the new report: a burst of events while the service is slow must not
// hold unbounded memory.
constexpr int reportQueueLimit = 8;
constexpr int transferQueueLimit = 16;
} // namespace

juce::String AudioPluginAudioProcessor::backgroundAccessToken()
{
    const std::scoped_lock lock (cloudJobLock);
    return cloudAccessToken;
}

bool AudioPluginAudioProcessor::queueEventReport (int queueLimit, std::function<void()> report)
{
    if (eventReportPool == nullptr)
        eventReportPool = std::make_unique<juce::ThreadPool> (juce::ThreadPoolOptions {}.withNumberOfThreads (1));

    if (eventReportPool->getNumJobs() >= queueLimit)
        return false;

    eventReportPool->addJob (std::move (report));
    return true;
}

void AudioPluginAudioProcessor::confirmResultDelivery (const juce::String& jobId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto token = backgroundAccessToken();

    if (token.isEmpty() || token != accountToken || ! teqo::AsyncJobClient::validId (jobId))
        return;

    queueEventReport (reportQueueLimit, [token, jobId] { teqo::sendResultReceivedReport (token, jobId); });
}

void AudioPluginAudioProcessor::reportCloudTransfer (const juce::String& jobId, const juce::String& action, bool automatic)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto token = backgroundAccessToken();

    if (token.isEmpty() || token != accountToken || ! teqo::AsyncJobClient::validId (jobId)
        || ! serviceConnection.available() || ! teqo::isTransferAction (action))
        return;

    const auto clientKind = teqo::reportClientKind (teqo::inStandaloneProgram (wrapperType));
    queueEventReport (transferQueueLimit, [token, jobId, action, automatic, clientKind]
                      { teqo::sendTransferReport (token, jobId, action, automatic, clientKind); });
}

void AudioPluginAudioProcessor::reportOutputHandoff (const juce::String& jobId, const juce::String& method)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto token = backgroundAccessToken();

    if (token.isEmpty() || ! teqo::isHandoffJobId (jobId) || ! serviceConnection.available())
        return;

    const auto body = teqo::handoffReportBody (teqo::newReportEventId(),
                                               teqo::reportClientKind (teqo::inStandaloneProgram (wrapperType)), method);
    queueEventReport (reportQueueLimit, [token, jobId, body] { teqo::sendHandoffReport (token, jobId, body); });
}
