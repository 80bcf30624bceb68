#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

namespace teqo
{
// What the standalone session controller uses of the program's main processor. The processor's
// adapter implements it (ProcessorSessionHost); tests use fakes. Message thread, except where
// a function says otherwise.
class SessionHost
{
public:
    virtual ~SessionHost() = default;

    // The processor's listener list, whose notifications (from any thread) mark the session changed.
    virtual void addListener (juce::AudioProcessorListener& listener) = 0;
    virtual void removeListener (juce::AudioProcessorListener& listener) = 0;

    // The processor's saved state, and a new one put in place with the processor lock held.
    virtual juce::MemoryBlock saveState() = 0;
    virtual void loadState (const juce::MemoryBlock& state) = 0;

    // The type of the state's root ("TeqoParameters"), and the id and default value (in its own
    // range) of each host parameter, in index order.
    virtual juce::Identifier stateType() = 0;
    virtual std::vector<std::pair<juce::String, float>> parameterDefaults() = 0;

    // Whether a workspace edit or the page's slider gesture is open, and closing it at once,
    // whatever its nesting, so that it is recorded as one edit.
    virtual bool editOpen() = 0;
    virtual void closeOpenEdit() = 0;

    // Any of the five recording flags (take armed, capture running, the standalone recording
    // request, record start pending, a clone reference being recorded); any thread.
    virtual bool recording() = 0;

    // A standalone take is being captured, and finishing it into the timeline.
    virtual bool capturing() = 0;
    virtual void finishCapture() = 0;

    // The workspace waits for the user's answer about replacing an older result.
    virtual bool replacementStaged() = 0;

    // The processor's own cloud job runs.
    virtual bool processing() = 0;

    // The clip holds source audio (recorded or imported).
    virtual bool hasClipSource() = 0;

    // Stops the timeline's and the clip's playback.
    virtual void stopPlayback() = 0;

    // The capture timeline as the controller reads it: the takes, and whether a take's worker
    // still works (its job or one of its threads runs, or its event reports, a result's
    // delivery among them, are still to be sent), which a restore would cut short.
    struct Timeline
    {
        int takes = 0;
        bool workerBusy = false;
    };
    virtual Timeline timeline() = 0;

    // A timeline export exists and has not finished.
    virtual bool exportRunning() = 0;

    // The backing track: a file loading (an import or a restore), the load being an import the
    // user started, taking a finished load, and the stored backing state with "id" (non-empty
    // while a track is placed) and "message" (the loader's last message).
    virtual bool backingLoading() = 0;
    virtual bool backingImporting() = 0;
    virtual void pollBacking() = 0;
    virtual juce::var backingSnapshot() = 0;

    // The processor's session command handler and published session state.
    virtual void setSessionCommandHandler (std::function<void (const juce::var&)> handler) = 0;
    virtual void setSessionDocument (const juce::var& document) = 0;
    virtual juce::var sessionDocument() = 0;
};
} // namespace teqo
