// The standalone program's transport and clip controls: play, stop, seek, cue, volume, blend,
// what is playable and how long it is, the clip as heard for export, and the space and R keys.

#include "processor/EditorLinks.h"
#include "processor/PluginProcessor.h"
#include "platform/PlatformQueries.h"
#include "processor/playback/BackingTrack.h"

#include <cmath>

namespace
{
using Processor = AudioPluginAudioProcessor;

// Capturing, finishing, starting, armed, or a take step waiting.
bool takeBusy (const Processor& p)
{
    return p.recordData.load() || p.standaloneStopRequested.load() || p.standaloneRecordStarting.load() || p.captureArmed.load()
        || p.recordRequested.load() || p.microphoneRequestPending.load();
}

bool foreignBacking (const Processor& p)
{
    return p.backingTrack != nullptr && p.backingTrack->sampleRate != p.clipPositionSampleRate;
}

double rateOf (const Processor& p)
{
    return p.clipPositionSampleRate;
}

int sourceLength (const Processor& p)
{
    return p.recordBuffer.getNumChannels() > 0 ? (int) juce::jmin ((std::int64_t) p.recordBuffer.getNumSamples(), p.recordBufferLen.load()) : 0;
}

int processedLength (const Processor& p)
{
    return p.processedBuffer.getNumChannels() > 0 ? p.processedBuffer.getNumSamples() : 0;
}

bool hasResult (const Processor& p)
{
    return p.processedAvailable.load() && processedLength (p) > 0;
}

// Whether another standalone processor (not the main one, not ARA-bound) may play its clip.
bool ownClipPlayable (const Processor& p)
{
    if (! teqo::inStandaloneProgram (p.wrapperType) || p.isBoundToARA() || p.standaloneTransportLocked.load() || p.processing.load()
        || p.recordData.load() || p.standaloneRecordStarting.load() || p.captureArmed.load() || p.recordRequested.load())
        return false;

    const auto range = p.standaloneSourceRange();

    if (p.effectiveBlend() <= 0.0f)
        return range.second > range.first && p.recordBuffer.getNumChannels() > 0;

    return hasResult (p);
}

float smooth (float x)
{
    return x * x * (3.0f - 2.0f * x);
}
} // namespace

//==============================================================================
void AudioPluginAudioProcessor::setStandaloneClipPlaying (bool playing, bool resume)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (playing && standaloneTransportLocked.load())
        return;

    const auto main = isStandaloneMainProcessor();

    if (main && playing)
        if (auto* timeline = ensureCaptureTimeline())
            timeline->saveActive();

    const std::scoped_lock hold (processorMutex);
    auto* timeline = captureTimeline.get();

    if (! playing)
    {
        if (timeline != nullptr)
            timeline->cancelTuningResume();

        laneResetPending.store (true);
    }
    else
    {
        const auto allowed = main ? canPlayStandaloneTimeline (true) : ownClipPlayable (*this);

        if (! allowed)
            return;

        const auto wasRunning = standaloneClipPlaying.load();

        if (! wasRunning && main && ! resume)
        {
            if (standaloneTimelineCuePending.load() || ! standaloneTimelineCueFollows.load())
                standaloneTimelinePosition.store (juce::jmax ((std::int64_t) 0, standaloneTimelineCue.load()));

            standaloneTimelineCuePending.store (false);
        }

        const auto position = standaloneTimelinePosition.load();

        if (position < 0 || (! main && position >= standalonePlaybackLength()))
            standaloneTimelinePosition.store (0);

        if (! wasRunning)
            clipBlendResetPending.store (true);

        auditions.pauseAll();
    }

    standaloneClipPlaying.store (playing);
}

void AudioPluginAudioProcessor::stopStandaloneClip()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auditions.pauseAll();

    const std::scoped_lock hold (processorMutex);

    if (captureTimeline != nullptr)
        captureTimeline->cancelTuningResume();

    standaloneClipPlaying = false;
    standaloneTimelinePosition = -1;

    // While the timeline loads a clip only the playhead goes back.
    if (! timelineTransfer)
    {
        laneResetPending = true;
        standaloneTimelineCuePending = false;
    }
}

bool AudioPluginAudioProcessor::seekStandaloneClip (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! std::isfinite (seconds))
        return false;

    const std::scoped_lock hold (processorMutex);
    const auto main = isStandaloneMainProcessor();

    if (main ? (standaloneTransportLocked.load() || foreignBacking (*this) || takeBusy (*this)) : ! ownClipPlayable (*this))
        return false;

    const auto rate = rateOf (*this);
    clipBlendResetPending.store (true);
    const auto limit = main ? 10'000'000.0 : (double) standalonePlaybackLength() / juce::jmax (rate, 1.0);
    const auto position = (std::int64_t) std::llround (juce::jlimit (0.0, limit, seconds) * rate);
    standaloneTimelinePosition.store (position);

    if (main)
    {
        standaloneTimelineCue.store (position);
        standaloneTimelineCuePending.store (false);
    }

    return true;
}

void AudioPluginAudioProcessor::setStandaloneCueFollowsPlayback (bool follow)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor())
        return;

    {
        const std::scoped_lock hold (processorMutex);
        standaloneTimelineCueFollows.store (follow);
        standaloneTimelineCuePending.store (false);
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void AudioPluginAudioProcessor::setStandalonePlaybackVolume (float volume)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! std::isfinite (volume))
        return;

    const auto clamped = juce::jlimit (0.0f, 1.0f, volume);
    standalonePlaybackVolume.store (clamped);
    auditions.setSharedGain (clamped);
}

//==============================================================================
bool AudioPluginAudioProcessor::canPlayStandaloneTimeline (bool requireTuning)
{
    if (! isStandaloneMainProcessor() || standaloneTransportLocked.load() || foreignBacking (*this))
        return false;

    if (requireTuning && ! sourceTuningBypass && captureTimeline != nullptr && ! captureTimeline->tuningReady (true, true))
        return false;

    return ! takeBusy (*this);
}

bool AudioPluginAudioProcessor::canAuditionStandaloneClip (bool original) const
{
    if (standaloneTransportLocked.load() || ! teqo::inStandaloneProgram (wrapperType) || isBoundToARA() || processing.load()
        || recordData.load() || standaloneRecordStarting.load() || captureArmed.load() || recordRequested.load())
        return false;

    if (original)
    {
        const auto range = standaloneSourceRange();
        return range.second > range.first && recordBuffer.getNumChannels() > 0;
    }

    return hasResult (*this);
}

std::pair<std::int64_t, float> AudioPluginAudioProcessor::standaloneClipLength() const
{
    const auto blend = effectiveBlend();
    const std::int64_t source = sourceLength (*this);
    const std::int64_t processed = hasResult (*this) ? processedLength (*this) : 0;

    if (blend <= 0.0f)
        return { source, blend };

    return { blend >= 1.0f ? processed : juce::jmax (processed, source), blend };
}

std::int64_t AudioPluginAudioProcessor::standalonePlaybackLength() const
{
    if (! isStandaloneMainProcessor())
        return standaloneClipLength().first;

    const auto clips = captureTimeline != nullptr ? captureTimeline->playbackLength() : standaloneClipLength().first;
    return juce::jmax (clips, backingEndSample.load());
}

bool AudioPluginAudioProcessor::standaloneResultCoversView() const
{
    if (! carriesStandaloneView())
        return true;

    const auto range = standaloneSourceRange();
    const auto rate = rateOf (*this);

    if (! hasResult (*this) || range.first == range.second || rate <= 0.0)
        return false;

    const auto tolerance = 0.51 / rate;
    const auto offset = standaloneResultSourceStart;
    return offset <= range.first / rate + tolerance && offset + processedLength (*this) / rate >= range.second / rate - tolerance;
}

juce::AudioBuffer<float> AudioPluginAudioProcessor::createStandaloneClipBlend()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto main = isStandaloneMainProcessor();
    const auto tuned = main && ! sourceTuningBypass && sourceTuningSettings().amount > 0.0f && tunedSource != nullptr;
    const auto& source = tuned ? *tunedSource : recordBuffer;
    const auto blend = effectiveBlend();
    const auto result = hasResult (*this);
    const auto processedSamples = result ? processedLength (*this) : 0;

    if (main && ! sourceTuningBypass && ! (blend >= 1.0f && standaloneResultCoversView()) && ! sourceTuningReady (false))
        return {};

    const auto sourceSamples = juce::jmin ((std::int64_t) source.getNumSamples(), recordBufferLen.load());

    if (main)
    {
        const auto rate = rateOf (*this);
        const auto length = (std::int64_t) std::llround (standaloneViewDuration() * rate);
        const auto s0 = (std::int64_t) std::llround (standaloneClipSourceStart * rate);
        const auto p0 = (std::int64_t) std::llround (rate * standaloneResultSourceStart);
        const auto channels = juce::jmax (source.getNumChannels(), result ? processedBuffer.getNumChannels() : 0);

        if (length <= 0 || channels == 0 || length > std::numeric_limits<int>::max())
            return {};

        juce::AudioBuffer<float> out (channels, (int) length);
        const auto fade = juce::jmax (1L, std::lround (rate * 0.005));
        const auto fadesIn = p0 > s0;
        const auto fadesOut = p0 + processedSamples < s0 + length;

        for (int c = 0; c < channels; ++c)
        {
            auto* write = out.getWritePointer (c);

            for (std::int64_t j = 0; j < length; ++j)
            {
                const auto u = s0 + j;
                const auto t = u - p0;
                auto v = 0.0f;

                if (result && u >= p0 && u < p0 + processedSamples)
                {
                    const auto in = fadesIn ? smooth (juce::jlimit (0.0f, 1.0f, (float) t / (float) fade)) : 1.0f;
                    const auto outFade = fadesOut ? smooth (juce::jlimit (0.0f, 1.0f, (float) (p0 + processedSamples - 1 - u) / (float) fade)) : 1.0f;
                    v = in * blend * outFade;
                }

                const auto dry = source.getNumChannels() > 0 && u >= 0 && u < sourceSamples
                                   ? source.getSample (juce::jmin (c, source.getNumChannels() - 1), (int) u) : 0.0f;
                const auto wet = result && t >= 0 && t < processedSamples
                                   ? processedBuffer.getSample (juce::jmin (c, processedBuffer.getNumChannels() - 1), (int) t) : 0.0f;
                write[j] = wet * v + dry * (1.0f - v);
            }
        }

        return out;
    }

    const auto length = standaloneClipLength().first;
    const auto channels = blend <= 0.0f ? source.getNumChannels()
                        : blend >= 1.0f ? processedBuffer.getNumChannels()
                                        : juce::jmax (source.getNumChannels(), processedBuffer.getNumChannels());

    if (length <= 0 || channels == 0)
        return {};

    juce::AudioBuffer<float> out (channels, (int) length);
    out.clear();

    if (blend < 1.0f && source.getNumChannels() > 0)
        for (int c = 0; c < channels; ++c)
            out.addFrom (c, 0, source, juce::jmin (c, source.getNumChannels() - 1), 0, (int) juce::jmin (length, sourceSamples), 1.0f - blend);

    if (blend > 0.0f && result)
        for (int c = 0; c < channels; ++c)
            out.addFrom (c, 0, processedBuffer, juce::jmin (c, processedBuffer.getNumChannels() - 1), 0,
                         (int) juce::jmin (length, (std::int64_t) processedSamples), blend);

    return out;
}

//==============================================================================
bool AudioPluginAudioProcessor::handleStandaloneRecordStopShortcut (const juce::KeyPress& key)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto modifiers = key.getModifiers();

    if (! isStandaloneMainProcessor() || key.getKeyCode() != juce::KeyPress::spaceKey || modifiers.isShiftDown() || modifiers.isCtrlDown()
        || modifiers.isAltDown() || modifiers.isCommandDown()
        || dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (! (recordData.load() || standaloneStopRequested.load() || standaloneRecordStarting.load() || recordRequested.load()
           || captureArmed.load()))
        return false;

    takeGeneration.fetch_add (1);
    standaloneRecordStarting.store (false);
    recordRequested.store (false);
    captureArmed.store (false);
    // A microphone answer still on its way must not start the take this press ended.
    microphoneRequestGeneration.fetch_add (1);
    microphoneRequestPending.store (false);
    finishStandaloneCapture();

    if (auto* editor = teqo::transportEditorOf (*this))
        editor->setNotArmedUiState();

    return true;
}

bool AudioPluginAudioProcessor::handleStandaloneTransportShortcut (const juce::KeyPress& key)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (standaloneTransportLocked.load())
        return true;

    const auto modifiers = key.getModifiers();
    const auto code = key.getTextCharacter();
    const auto isSpace = key.getKeyCode() == juce::KeyPress::spaceKey;
    const auto isR = code == 'R' || code == 'r';
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* editor = teqo::transportEditorOf (*this);

    if (! isStandaloneMainProcessor() || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown()
        || dynamic_cast<juce::TextEditor*> (focused) != nullptr || ! (isSpace || isR) || nativeShortcutsBlocked
        || (editor != nullptr && ! editor->standaloneTransportShortcutsAvailable()) || (isR && editor != nullptr && editor->webViewHasFocus())
        || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    if (isR && teqo::currentNativeKeyPressIsRepeat (key))
        return true;

    if (handleStandaloneRecordStopShortcut (juce::KeyPress (juce::KeyPress::spaceKey)))
        return true;

    if (const auto busy = sessionDocument["busy"]; busy.isBool() && (bool) busy)
        return true;

    if (isSpace)
    {
        // A stop also cancels a start that waits for tuned audio.
        setStandaloneClipPlaying (! (standaloneClipPlaying.load() || sourceTuningPlaybackPending()), false);

        return true;
    }

    if (editor != nullptr && ! takeBusy (*this))
        editor->requestStandaloneRecording (true);

    return true;
}
