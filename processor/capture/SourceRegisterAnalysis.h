#pragma once

#include "account/VocalRegisterDetector.h"
#include "utilities/RecursivePriorityMutex.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace teqo
{
// Whether the recorded vocal sits in a lower or a higher register, worked out on a
// low-priority thread of its own from up to eight one-second windows spread over the
// recording. The page's state snapshot submits what to analyse and reads the latest result;
// it never waits for the analysis.
class SourceRegisterAnalysis
{
public:
    // Shared by the message thread and the worker; every field under `mutex`.
    struct State
    {
        RecursivePriorityMutex mutex;
        juce::String key;  // what the current request is about; empty: nothing to analyse
        juce::String path; // the audio file to analyse
        // Grows with every request; the worker also reads it without the mutex, to notice
        // that its analysis has been superseded.
        std::atomic<std::uint64_t> requested { 0 };
        std::uint64_t completed = 0; // the request whose result is in `result`
        bool threadStarted = false;
        juce::var result;
    };

    class Worker;

    // Starts the worker at low priority. Message thread.
    SourceRegisterAnalysis();

    // Stops and joins the worker. Message thread.
    ~SourceRegisterAnalysis();

    SourceRegisterAnalysis (const SourceRegisterAnalysis&) = delete;
    SourceRegisterAnalysis& operator= (const SourceRegisterAnalysis&) = delete;

    // Asks for the analysis of the file at `path` under `key` (empty: nothing to analyse); a
    // key that differs from the current one drops the current result and starts over. Returns
    // the latest result. Message thread.
    juce::var request (const juce::String& key, const juce::String& path);

    // The register of decoded audio at 44100 Hz (first channel only), as the JSON form of
    // snapshot(). Any thread.
    static juce::var analyse (const juce::AudioBuffer<float>& audio, double sampleRate);

    // {"status", "register", "medianHz", "confidence", "voicedFraction"} and, when known,
    // "lowHz" and "highHz". Any thread.
    static juce::var snapshot (const juce::String& status, const VocalRegisterProfile& profile);

    // Feeds the detector the windows of an audio file; an unreadable, unsupported or too large
    // file adds nothing. Asks `stop` before every window and frame. Any thread.
    static void analyseFile (const juce::File& file, VocalRegisterDetector& detector, const std::function<bool()>& stop);

    // As analyseFile, from an open reader. Any thread.
    static void analyseReader (juce::AudioFormatReader& reader, VocalRegisterDetector& detector,
                               const std::function<bool()>& stop);

    // Where the windows of a recording of `length` samples at `rate` start: one second each
    // (or the whole recording when shorter), at most eight, spread evenly from the start to
    // the end. Pure; any thread.
    static std::vector<std::int64_t> windowStarts (std::int64_t length, double rate);

    std::shared_ptr<State> state;
    std::unique_ptr<Worker> worker;
};
} // namespace teqo
