#pragma once

#include "processor/playback/BackingTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace teqo
{
// Decodes, copies, reduces and analyses one backing track at a time on a low-priority thread of
// its own. A newer load or a cancel makes every older load obsolete: its results are never
// delivered.
class BackingTrackLoader final : private juce::Thread
{
public:
    static constexpr juce::int64 maxFileBytes = 268435456;          // 256 MiB
    static constexpr juce::int64 maxDecodedBytes = 536870912;       // 512 MiB of samples
    static constexpr double maxSeconds = 600.0;

    inline static const juce::String threadName { "TEQO backing analysis" };
    inline static const juce::String unavailableNotice { "Local analysis files are unavailable. Set tempo and key manually." };
    inline static const juce::String notStartedMessage { "Could not start backing-track import. Please try again." };
    inline static const juce::String tooLargeMessage { "Choose a backing track up to 256 MB." };
    inline static const juce::String positionMessage { "The backing track position is invalid." };
    inline static const juce::String copyMessage { "Could not save the backing track locally. Your existing track is unchanged." };
    inline static const juce::String trimMessage { "The backing track trim is invalid." };

    struct Job
    {
        std::uint64_t generation = 0;
        juce::File file;
        double sampleRate = 0.0;
        juce::String name;
        juce::String id;
        juce::var range; // void for a fresh import, the saved backing state for a restore
    };

    struct Result
    {
        std::uint64_t generation = 0;
        std::shared_ptr<const BackingTrackData> track; // empty on failure
        bool analysed = false;
        juce::String message; // empty on success
    };

    // Makes the analyser when the thread starts; an empty function, or one that makes nothing,
    // leaves every track with the notice that analysis is unavailable.
    using AnalyserMaker = std::function<std::unique_ptr<BackingTrackAnalyser>()>;

    // The folder fresh imports are copied into: "TEQO/Backing Tracks" in the user's
    // application data.
    static juce::File libraryFolder();

    // Starts the thread.
    explicit BackingTrackLoader (AnalyserMaker makeAnalyser, juce::File library = libraryFolder());

    // Stops the thread and waits for it, however long the current step takes.
    ~BackingTrackLoader() override;

    // Replaces any waiting load with this one and returns its generation. Message thread.
    std::uint64_t load (const juce::File& file, double sampleRate, const juce::String& name,
                        const juce::String& id, const juce::var& range);

    // Makes every running and waiting load obsolete. Message thread.
    void cancel();

    // Moves out every result not yet taken. Message thread.
    std::vector<Result> takeResults();

private:
    void run() override;
    void runJob (const Job& job, BackingTrackAnalyser* analyser, juce::AudioFormatManager& formats);
    void publish (Result result);

    const AnalyserMaker makeAnalyser;
    const juce::File library;
    juce::CriticalSection lock;
    std::optional<Job> job;
    std::vector<Result> results;
    std::atomic<std::uint64_t> generation { 0 };
    bool started = false;
};
} // namespace teqo
