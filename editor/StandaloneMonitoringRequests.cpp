#include "editor/StandaloneMonitoringRequests.h"

#include "processor/PluginProcessor.h"

namespace teqo
{
StandaloneMonitoringRequests::StandaloneMonitoringRequests (AudioPluginAudioProcessor& processorToUse, StandaloneRequestsEditor& editorToUse,
                                                            StandaloneMicrophoneLink linkToUse)
    : processor (processorToUse), editor (editorToUse), link (std::move (linkToUse))
{
}

StandaloneMonitoringRequests::~StandaloneMonitoringRequests() = default;

bool StandaloneMonitoringRequests::routeIsBluetooth()
{
    return link.refreshRoute != nullptr ? link.refreshRoute (processor) : processor.monitorRouteBlocked.load();
}

void StandaloneMonitoringRequests::requestStandaloneMonitoring (bool on, bool confirmed)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! processor.isStandaloneMainProcessor())
        return;

    if (! on)
    {
        processor.setStandaloneMonitoring (false);
        ++promptSerial;
        editor.closeHeadphonesPrompt();
        editor.syncAndPublish();
        return;
    }

    if (routeIsBluetooth())
    {
        processor.setStandaloneMonitoring (false);
        standaloneMonitoringRouteChanged();
        editor.syncAndPublish();
        return;
    }

    // A running capture does not keep monitoring from starting; a take about to start does.
    const auto takeStarting = processor.microphoneRequestPending.load() || processor.recordRequested.load() || processor.captureArmed.load();

    if (! editor.signedInWithProcessorAccount() || takeStarting || processor.workspace.replacement().isObject()
        || processor.monitorEnabled.load() || processor.standaloneMonitoringRequested.load() || editor.headphonesPromptOpen())
    {
        editor.syncAndPublish();
        return;
    }

    const auto generation = processor.monitoringRequestGeneration.fetch_add (1) + 1;

    if (! confirmed)
    {
        const auto serial = ++promptSerial;
        const juce::WeakReference<StandaloneMonitoringRequests> weak (this);

        editor.openHeadphonesPrompt ([weak, serial, generation] (int result)
        {
            auto* self = weak.get();

            if (self == nullptr || self->promptSerial != serial)
                return;

            ++self->promptSerial;
            self->editor.closeHeadphonesPrompt();

            if (self->processor.monitoringRequestGeneration.load() != generation)
                return self->editor.syncRecordControls();

            self->requestStandaloneMonitoring (result == 1, result == 1);
        });

        editor.syncAndPublish();
        return;
    }

    processor.standaloneMonitoringRequested.store (true);
    editor.syncAndPublish();

    const juce::WeakReference<AudioPluginAudioProcessor> weakProcessor (&processor);
    const juce::WeakReference<StandaloneMonitoringRequests> weak (this);

    // The answer may come inside the request; it is handled only after a trip through the
    // message loop, so the editor never changes under the caller.
    auto answer = [weakProcessor, weak, generation] (juce::Result result)
    {
        auto* owner = weakProcessor.get();

        if (owner == nullptr)
            return;

        const auto deviceGeneration = owner->audioPrepareGeneration.load();
        const auto error = result.getErrorMessage();

        juce::MessageManager::callAsync ([weakProcessor, weak, generation, deviceGeneration, error]
        {
            auto* target = weakProcessor.get();

            if (target == nullptr || target->monitoringRequestGeneration.load() != generation)
                return;

            target->standaloneMonitoringRequested.store (false);

            if (auto* self = weak.get())
                self->answerMicrophone (generation, deviceGeneration, error);
            else
                target->setStandaloneMonitoring (false);
        });
    };

    if (link.requestInput != nullptr)
        link.requestInput (processor, std::move (answer));
    else
        answer (juce::Result::fail ("Open the standalone app to record from your microphone."));
}

void StandaloneMonitoringRequests::answerMicrophone (std::uint64_t, std::uint64_t deviceGeneration, const juce::String& error)
{
    if (! editor.signedInWithProcessorAccount())
    {
        processor.setStandaloneMonitoring (false);
        return;
    }

    auto message = error;

    if (routeIsBluetooth())
        message = bluetoothMonitoringNotice;

    if (message.isEmpty() && processor.audioPrepareGeneration.load() != deviceGeneration)
        message = devicesChangedNotice;

    if (message.isEmpty() && ! processor.setStandaloneMonitoring (true))
        message = monitorRefusedNotice;

    if (message.isNotEmpty())
        processor.setStandaloneMonitoring (false);

    editor.setNotice (message);
    editor.syncAndPublish();
}

void StandaloneMonitoringRequests::standaloneMonitoringRouteChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! processor.isStandaloneMainProcessor())
        return;

    if (processor.monitorRouteBlocked.load())
    {
        ++promptSerial;
        editor.closeHeadphonesPrompt();
        editor.setNotice (bluetoothMonitoringNotice);
    }
    else if (editor.notice() == bluetoothMonitoringNotice)
    {
        editor.setNotice ({});
    }

    editor.syncAndPublish();
}

void StandaloneMonitoringRequests::requestStandaloneRecording (bool atCue)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (editor.recordingReference())
        return;

    if (processor.standaloneMonitoringRequested.load())
        processor.setStandaloneMonitoring (false);

    if (! editor.signedInWithProcessorAccount() || processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    if (processor.recordData.load() || processor.microphoneRequestPending.load() || processor.workspace.replacement().isObject())
        return;

    std::optional<std::int64_t> start;

    if (atCue && processor.isStandaloneMainProcessor() && ! processor.standaloneClipPlaying.load())
    {
        start = ! processor.standaloneTimelineCueFollows.load()
                  ? processor.standaloneTimelineCue.load()
                  : std::max<std::int64_t> (processor.standaloneTimelinePosition.load(), 0);
    }

    editor.beginStandaloneRecording (false, atCue, start);
}
} // namespace teqo
