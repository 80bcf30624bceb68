#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

namespace teqo
{
// The tempo and key found in a backing track. A plain value; the default stands for nothing
// found.
struct BackingTrackAnalysis
{
    double bpm = 0.0;             // 0 when there is no tempo
    double tempoConfidence = 0.0; // 0 to 1
    double keyConfidence = 0.0;   // 0 to 1
    int key = -1;                 // tonic pitch class, 0 = C up to 11 = B; -1 when there is none
    juce::String scale;           // "maj", "min" or empty
    juce::String notice;          // why the analysis did not run or found nothing usable
    bool keyCandidate = false;    // the key is offered only as a suggestion

    // The revision text that a saved analysis carries; an analysis saved under another one is
    // made again.
    static constexpr const char* revision = "beat-this-small0-keynet-notes-2";

    // The saved form: "revision", "bpm", "tempoConfidence", "key", "scale", "keyConfidence",
    // "keyCandidate", "notice", in this order. Any thread.
    juce::var state() const;

    // True when a saved analysis has the current revision and no notice, so it need not be
    // made again. Any thread.
    static bool current (const juce::var& saved);

    // A key that can be shown without reservation: key 0 to 11, "maj" or "min", and a finite
    // confidence of at least 0.8. Any thread.
    bool reliableKey() const;

    // A reliable key, or a candidate key with a finite confidence from 0.25 to 1. Any thread.
    bool hasKeySuggestion() const;
};

// What the backing-track loader runs on every newly loaded track. Made on the loader's thread
// when it starts, used only there, destroyed when the thread ends.
class BackingTrackAnalyser
{
public:
    virtual ~BackingTrackAnalyser() = default;

    // The tempo and key of the track (any number of channels); keepGoing returns false when
    // the work is no longer wanted, which gives the default analysis. Loader thread.
    virtual BackingTrackAnalysis analyse (const juce::AudioBuffer<float>& buffer,
                                          double sampleRate,
                                          const std::function<bool()>& keepGoing) = 0;

    // Makes the analyser of a loader; set once at start-up by the program that has one. Without
    // it there is no analysis to run.
    using Factory = std::function<std::unique_ptr<BackingTrackAnalyser>()>;
    static Factory& factory()
    {
        static Factory made;
        return made;
    }
};
} // namespace teqo
