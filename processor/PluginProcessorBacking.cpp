#include "processor/PluginProcessor.h"

#include "processor/playback/BackingTrackLoader.h"
#include "processor/playback/StandaloneMicrophoneMonitor.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "workspace/TrustedMediaPaths.h"

#include <cmath>
#include <filesystem>

// The standalone backing track: the loader's results taken on the message thread, the track
// placed under the processor mutex and handed to the audio thread, and its saved state.

namespace
{
constexpr const char* missingMessage = "Backing track is missing. Drop the file into the lower lane to reload it.";
constexpr const char* importEdit = "Import backing track";

juce::var copyOf (const juce::var& object)
{
    if (auto* dynamic = object.getDynamicObject())
        return juce::var (dynamic->clone().release());

    return object;
}

double numberOr (const juce::var& object, const char* key, double fallback)
{
    const auto& value = object[key];
    return value.isVoid() || value.isUndefined() ? fallback : (double) value;
}

bool reliableTempo (const std::optional<teqo::BackingTrackAnalysis>& analysis)
{
    return analysis.has_value() && std::isfinite (analysis->bpm) && std::isfinite (analysis->tempoConfidence)
        && analysis->bpm >= 40.0 && analysis->bpm <= 240.0 && analysis->tempoConfidence >= 0.78;
}

// A saved path is used only inside the product's folders and only for a regular file: a state
// blob must not make the loader read an arbitrary file or block on a pipe.
bool usableBackingFile (const juce::String& path)
{
    if (! teqo::isTrustedMediaPath (path))
        return false;

    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (juce::File (path).getFullPathName().toStdString()), error);
}
} // namespace

void AudioPluginAudioProcessor::publishBackingPlayback()
{
    const std::scoped_lock hold (processorMutex);
    const auto rate = clipPositionSampleRate;
    backingEndSample.store (backingTrack != nullptr && std::isfinite (rate) && rate > 0.0 ? std::llround (backingTrack->end() * rate) : 0);
    backingPlayback.writing() = backingTrack;
    backingPlayback.publish();
    // publish() resets the returned slot here, so the audio thread never drops the last owner.
}

std::shared_ptr<const teqo::BackingTrackData> AudioPluginAudioProcessor::standaloneBackingAudio()
{
    const std::scoped_lock hold (processorMutex);
    return backingTrack;
}

juce::var AudioPluginAudioProcessor::standaloneBackingSnapshot()
{
    auto snapshot = standaloneBackingTrack.isObject() ? copyOf (standaloneBackingTrack) : juce::var (new juce::DynamicObject());
    auto& object = *snapshot.getDynamicObject();
    object.setProperty ("volume", (double) backingVolume.load());
    object.setProperty ("loading", backingLoading);
    object.setProperty ("analysing", backingAnalysing);
    object.setProperty ("message", backingMessage);
    object.setProperty ("locked", recordData.load() || standaloneRecordStarting.load() || workspace.replacement().isObject());

    const auto track = standaloneBackingAudio();
    const auto analysis = track != nullptr ? track->analysis : std::nullopt;
    const auto& decision = standaloneBackingTrack["keyDecision"];
    const auto undecided = decision.isVoid() || decision.isUndefined() || decision.toString() == "pending";
    const auto reliable = reliableTempo (analysis);
    object.setProperty ("suggestKey", ! backingLoading && ! backingAnalysing && analysis.has_value() && analysis->hasKeySuggestion() && undecided);
    object.setProperty ("reliableTempo", reliable);
    object.setProperty ("usingTempo", reliable && std::abs ((double) standaloneVocalLane.load().tempo - analysis->bpm) < 0.15);
    return snapshot;
}

void AudioPluginAudioProcessor::resetStandaloneBacking()
{
    backingLoader.reset();

    {
        const std::scoped_lock hold (processorMutex);
        backingTrack.reset();
        publishBackingPlayback();
    }

    standaloneBackingTrack = juce::var();
    backingPendingState = juce::var();
    backingLoading = backingAnalysing = backingImport = backingTempoPending = false;
    backingReloadRequested.store (false);
}

bool AudioPluginAudioProcessor::importStandaloneBacking (const juce::File& file, const juce::String& name)
{
    if (! isStandaloneMainProcessor() || recordData.load() || standaloneRecordStarting.load() || workspace.replacement().isObject()
        || ! file.existsAsFile())
        return false;

    ensureCaptureTimeline();

    if (backingLoader == nullptr)
        backingLoader = std::make_unique<teqo::BackingTrackLoader> (teqo::BackingTrackAnalyser::factory());

    backingLoading = backingImport = true;
    backingAnalysing = backingTempoPending = false;
    backingMessage = {};
    backingPendingState = juce::var();
    backingTempoRevisionAtImport = standaloneVocalLane.tempoRevision();
    backingLoadGeneration = backingLoader->load (file, clipPositionSampleRate,
                                                 name.isNotEmpty() ? name : file.getFileNameWithoutExtension(),
                                                 juce::Uuid().toDashedString(), juce::var());
    return true;
}

bool AudioPluginAudioProcessor::restoreStandaloneBacking (const juce::var& state)
{
    if (! isStandaloneMainProcessor())
        return false;

    const auto id = state["id"].toString();
    const auto volume = numberOr (state, "volume", 1.0);
    const auto start = numberOr (state, "start", 0.0);

    if (! std::isfinite (volume) || ! std::isfinite (start) || start < 0.0 || start > teqo::BackingTrackData::maxStartSeconds)
        return false;

    const auto& pathValue = state["path"];

    if (id.isNotEmpty() && ! (pathValue.isString() && usableBackingFile (pathValue.toString())))
    {
        backingMessage = missingMessage;
        return false;
    }

    const auto rate = clipPositionSampleRate;
    const auto current = standaloneBackingAudio();

    if (current != nullptr && current->id == id && id.isNotEmpty() && current->sampleRate == rate
        && (current->analysis.has_value() || (backingAnalysing && ! backingLoading)))
    {
        auto moved = std::make_shared<teqo::BackingTrackData> (*current);

        if (! moved->restoreRange (state))
            return false;

        if (backingLoading)
        {
            if (backingLoader != nullptr)
                backingLoader->cancel();

            backingLoading = backingAnalysing = backingImport = backingTempoPending = false;
        }

        if (moved->analysis.has_value())
            backingMessage = moved->analysis->notice;

        {
            const std::scoped_lock hold (processorMutex);
            backingTrack = moved;
            publishBackingPlayback();
        }

        auto stored = copyOf (state);

        if (auto* object = stored.getDynamicObject())
        {
            object->setProperty ("start", start);

            if (moved->analysis.has_value())
                object->setProperty ("analysis", moved->analysis->state());
        }

        standaloneBackingTrack = stored;
        backingVolume.store ((float) juce::jlimit (0.0, 1.0, volume));
        return true;
    }

    if (backingLoader != nullptr)
        backingLoader->cancel();

    backingLoading = backingAnalysing = backingImport = backingTempoPending = false;
    backingMessage = {};
    backingPendingState = juce::var();

    if (id.isEmpty())
    {
        {
            const std::scoped_lock hold (processorMutex);
            backingTrack.reset();
            publishBackingPlayback();
        }

        standaloneBackingTrack = juce::var();
        backingVolume.store ((float) juce::jlimit (0.0, 1.0, volume));
        return true;
    }

    if (captureTimeline == nullptr)
        captureTimeline = std::make_unique<CapturedClipTimeline> (*this);

    if (backingLoader == nullptr)
        backingLoader = std::make_unique<teqo::BackingTrackLoader> (teqo::BackingTrackAnalyser::factory());

    backingPendingState = copyOf (state);
    backingLoading = true;
    const auto name = state.hasProperty ("name") ? state["name"].toString() : juce::String ("Backing track");
    backingLoadGeneration = backingLoader->load (juce::File (pathValue.toString()), rate, name, id, state);
    return true;
}

void AudioPluginAudioProcessor::pollStandaloneBacking()
{
    if (! isStandaloneMainProcessor())
        return;

    if (backingReloadRequested.exchange (false) && ! backingLoading && standaloneBackingTrack.isObject())
        restoreStandaloneBacking (copyOf (standaloneBackingTrack));

    auto results = backingLoader != nullptr ? backingLoader->takeResults() : std::vector<teqo::BackingTrackLoader::Result> {};

    for (auto& result : results)
    {
        if (result.generation != backingLoadGeneration)
            continue;

        if (result.message.isNotEmpty() || result.track == nullptr)
        {
            backingLoading = backingAnalysing = false;
            backingMessage = result.message;
            continue;
        }

        if (result.track->sampleRate != clipPositionSampleRate)
        {
            // The device changed rate while the file loaded: load it again at the new rate.
            auto state = result.track->state();
            const auto& source = backingLoading ? backingPendingState : standaloneBackingTrack;

            if (auto* object = state.getDynamicObject())
            {
                for (const auto* key : { "start", "volume", "keyDecision" })
                    if (source.hasProperty (key))
                        object->setProperty (key, source[key]);

                if (! object->hasProperty ("volume"))
                    object->setProperty ("volume", backingVolume.load());
            }

            const auto import = backingImport;

            if (restoreStandaloneBacking (state))
                backingImport = import;
            else
                backingLoading = backingAnalysing = false;

            continue;
        }

        const auto wasLoading = backingLoading;
        const auto importing = wasLoading && backingImport;
        auto track = result.track;

        if (! wasLoading && standaloneBackingTrack.isObject())
        {
            // A range set while the analysis ran survives the analysed copy.
            auto ranged = std::make_shared<teqo::BackingTrackData> (*track);

            if (! ranged->restoreRange (standaloneBackingTrack))
                continue;

            track = ranged;
        }

        if (importing)
            beginWorkspaceEdit (importEdit);

        {
            const std::scoped_lock hold (processorMutex);
            backingTrack = track;
            publishBackingPlayback();
        }

        if (wasLoading)
        {
            const auto volume = numberOr (backingPendingState, "volume", backingVolume.load());
            auto stored = track->state();

            if (auto* object = stored.getDynamicObject())
            {
                object->setProperty ("volume", volume);
                object->setProperty ("keyDecision", backingPendingState.hasProperty ("keyDecision")
                                                        ? backingPendingState["keyDecision"]
                                                        : juce::var ("pending"));
            }

            standaloneBackingTrack = stored;
            backingVolume.store ((float) juce::jlimit (0.0, 1.0, std::isfinite (volume) ? volume : 1.0));
        }

        if (auto* object = standaloneBackingTrack.getDynamicObject(); object != nullptr && track->analysis.has_value())
            object->setProperty ("analysis", track->analysis->state());

        backingLoading = false;
        backingAnalysing = ! result.analysed;

        if (result.analysed)
            backingMessage = track->analysis.has_value() ? track->analysis->notice : juce::String();

        if (importing)
            endWorkspaceEdit();

        if (result.analysed && backingImport && reliableTempo (track->analysis))
            backingTempoPending = true;

        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }

    if (backingTempoPending)
    {
        const auto current = standaloneBackingAudio();

        if (current == nullptr || standaloneVocalLane.tempoRevision() != backingTempoRevisionAtImport)
            backingTempoPending = false;
        else if (! recordData.load() && ! workspace.replacement().isObject())
        {
            backingTempoPending = false;
            useStandaloneBackingTempo (current->id);
        }
    }
}

void AudioPluginAudioProcessor::useStandaloneBackingTempo (const juce::String& id)
{
    if (! isStandaloneMainProcessor())
        return;

    const auto current = standaloneBackingAudio();

    if (current == nullptr || current->id != id || ! reliableTempo (current->analysis))
        return;

    const auto bpm = (float) current->analysis->bpm;

    if (! std::isfinite (bpm) || bpm < 40.0f || bpm > 240.0f)
        return;

    auto lane = standaloneVocalLane.load();
    lane.tempo = bpm;
    setStandaloneVocalLane (lane);
}

bool AudioPluginAudioProcessor::setStandaloneMonitoring (bool on)
{
    if (! on)
    {
        monitoringRequestGeneration.fetch_add (1);
        standaloneMonitoringRequested.store (false);
        monitorEnabled.store (false);
        return isStandaloneMainProcessor();
    }

    const std::scoped_lock hold (processorMutex);
    const auto rate = clipPositionSampleRate;

    if (! isStandaloneMainProcessor() || monitorRouteBlocked.load() || ! monitorPrepared.load() || microphoneMonitor == nullptr
        || ! microphoneMonitor->hasBuffer() || ! std::isfinite (rate) || rate <= 0.0)
        return false;

    if (! monitorEnabled.load())
    {
        publishMonitorSettings();
        monitorGeneration.fetch_add (1);
        monitorEnabled.store (true);
    }

    return true;
}
