#include "editor/StandaloneTakeStart.h"

#include "processor/PluginProcessor.h"
#include "processor/timeline/TimelineSnapshot.h"

#include <cmath>
#include <cstdio>

namespace teqo
{
namespace
{
juce::String fixed17 (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.17f", value);
    return text;
}

std::int64_t positionOrPlayhead (AudioPluginAudioProcessor& processor, std::optional<std::int64_t> position)
{
    return std::max<std::int64_t> (0, position.value_or (processor.standaloneTimelinePosition.load()));
}

// The processor's two copies of the signed-in token agree and are not empty.
bool processorSignedIn (AudioPluginAudioProcessor& processor)
{
    return processor.accountToken.isNotEmpty() && processor.accessToken() == processor.accountToken;
}

void setTakeNotice (AudioPluginAudioProcessor& processor, const juce::String& message)
{
    auto& presentation = processor.parkedWorkspace.presentation;

    if (! presentation.isObject())
        presentation = juce::var (new juce::DynamicObject());

    presentation.getDynamicObject()->setProperty ("notice", message);
}
} // namespace

OverdubRisk standaloneOverdubRisk (AudioPluginAudioProcessor& processor, std::optional<std::int64_t> position)
{
    OverdubRisk risk;

    if (! processor.isStandaloneMainProcessor() || ! processor.recordOverExistingClips.load())
        return risk;

    const auto s = positionOrPlayhead (processor, position);
    const auto rate = processor.getSampleRate();
    const auto snapshot = processor.araTimelineSnapshot();

    risk.signature = processor.workspace.getClipId() + ":" + juce::String (s) + ":" + juce::String (processor.stateGeneration.load());

    for (const auto& clip : snapshot.clips)
    {
        if (! (clip.duration > 0.0) || std::llround ((clip.start + clip.duration) * rate) <= s)
            continue;

        ++(clip.hasProcessed ? risk.processed : risk.unprocessed);
        risk.signature << ":" << clip.clipId << ":" << fixed17 (clip.start) << ":" << fixed17 (clip.duration);
    }

    return risk;
}

StandaloneTakeStart::StandaloneTakeStart (AudioPluginAudioProcessor& processorToUse, TakeStartEditor& editorToUse,
                                          StandaloneMicrophoneLink linkToUse)
    : processor (processorToUse), editor (editorToUse), link (std::move (linkToUse))
{
}

StandaloneTakeStart::~StandaloneTakeStart() = default;

void StandaloneTakeStart::beginStandaloneRecording (bool skipOverdubWarning, bool withPlayback, std::optional<std::int64_t> position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (processor.referenceRecording.load() || ! editor.signedInWithProcessorAccount()
        || processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
        || (processor.processing.load() && ! processor.isStandaloneMainProcessor()) || processor.recordData.load()
        || processor.microphoneRequestPending.load() || processor.workspace.replacement().isObject() || warning != nullptr)
        return;

    if (processor.backingLoading)
    {
        editor.setNotice (backingLoadingNotice);
        editor.publishNow();
        return;
    }

    if (const auto status = processor.standaloneCapturePositionStatus (position); status.failed())
    {
        editor.setNotice (status.getErrorMessage());
        editor.publishNow();
        return;
    }

    if (! skipOverdubWarning && editor.warnBeforeOverdub() && processor.isStandaloneMainProcessor() && processor.recordOverExistingClips.load())
    {
        {
            // The warning and the take use one position, frozen before playback stops.
            const std::scoped_lock hold (processor.processorMutex);

            if (withPlayback && ! position.has_value())
                position = std::max<std::int64_t> (0, processor.standaloneTimelinePosition.load());
        }

        // Stops without moving the playhead, which the take may still start from.
        processor.setStandaloneClipPlaying (false, false);

        if (const auto risk = standaloneOverdubRisk (processor, position); risk.processed + risk.unprocessed > 0)
        {
            warning = std::make_unique<StandaloneOverdubWarningDialog> (risk.processed, risk.unprocessed, editor.warningOwner());
            const juce::WeakReference<StandaloneTakeStart> weak (this);
            const auto signature = risk.signature;

            warning->enterModalState (true, juce::ModalCallbackFunction::create ([weak, signature, withPlayback, position] (int result)
            {
                if (auto* self = weak.get())
                    self->answerWarning (result, signature, withPlayback, position);
            }), false);

            if (auto* cancel = warning->getButton (StandaloneOverdubWarningDialog::cancelText))
                cancel->grabKeyboardFocus();

            return;
        }
    }

    requestMicrophone (withPlayback, position);
}

void StandaloneTakeStart::answerWarning (int result, const juce::String& signature, bool withPlayback, std::optional<std::int64_t> position)
{
    if (warning == nullptr)
        return;

    const auto remember = warning->rememberTicked();
    warning.reset();

    if (result != 1)
        return;

    if (standaloneOverdubRisk (processor, position).signature != signature)
    {
        editor.setNotice (timelineChangedNotice);
        editor.publishNow();
        return;
    }

    if (remember)
        editor.stopWarningBeforeOverdub();

    beginStandaloneRecording (true, withPlayback, position);
}

void StandaloneTakeStart::requestMicrophone (bool withPlayback, std::optional<std::int64_t> position)
{
    // From here until the answer the take is starting: the page's commands that would stop
    // playback, upload or change the clip are refused meanwhile.
    processor.standaloneRecordStarting.store (true);
    processor.microphoneRequestPending.store (true);
    const auto generation = processor.microphoneRequestGeneration.fetch_add (1) + 1;
    const auto clipId = processor.workspace.getClipId();
    const juce::WeakReference<AudioPluginAudioProcessor> weakProcessor (&processor);
    const juce::WeakReference<StandaloneTakeStart> weak (this);
    editor.publishNow();

    // The answer may come on any thread, or inside the request: it is handled on a later turn
    // of the message loop, and only when no newer request or cancellation came meanwhile.
    auto answer = [weakProcessor, weak, generation, clipId, withPlayback, position] (juce::Result result)
    {
        juce::MessageManager::callAsync ([weakProcessor, weak, generation, clipId, withPlayback, position, error = result.getErrorMessage()]
        {
            auto* target = weakProcessor.get();

            if (target == nullptr || target->microphoneRequestGeneration.load() != generation)
                return;

            target->microphoneRequestPending.store (false);
            target->standaloneRecordStarting.store (false);

            if (target->workspace.getClipId() != clipId || ! processorSignedIn (*target))
                return;

            auto message = error;

            if (message.isEmpty())
                message = target->standaloneCapturePositionStatus (position).getErrorMessage();

            if (message.isEmpty() && ! target->beginStandaloneCapture (position, withPlayback))
                message = captureStartFailedNotice;

            setTakeNotice (*target, message);

            if (auto* self = weak.get())
            {
                self->editor.setNotice (message);
                self->editor.publishNow();
            }
        });
    };

    if (link.requestInput != nullptr)
        link.requestInput (processor, std::move (answer));
    else
        answer (juce::Result::fail ("Open the standalone app to record from your microphone."));
}
} // namespace teqo
