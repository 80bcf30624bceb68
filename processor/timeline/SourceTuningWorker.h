#pragma once

#include "workspace/SourceTuningSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace teqo
{
// The background renderer of tuned source audio that the capture timeline submits its takes
// to, one request at a time: the newest request always wins, and an overtaken or cancelled
// request never yields a result. The timeline calls it on the message thread.
class SourceTuningWorker
{
public:
    // A finished request: its id, and the tuned audio (same rate and length as the source),
    // null when no tuned audio could be made.
    struct Result
    {
        std::uint64_t generation = 0;
        std::shared_ptr<const juce::AudioBuffer<float>> audio;
    };

    virtual ~SourceTuningWorker() = default;

    // Asks for the tuned audio of a private copy of the source; returns the request's id (1, 2,
    // 3, … in call order, shared with cancel). Drops any waiting request and finished result.
    virtual std::uint64_t submit (const juce::AudioBuffer<float>& source, double sampleRate,
                                  SourceTuningSettings settings) = 0;

    // The finished result of the newest request, handed out once; empty when there is none.
    virtual std::optional<Result> take() = 0;

    // Abandons the current request and drops any finished result; uses up an id.
    virtual void cancel() = 0;

    // Makes the timeline's worker on its first submit; set once at start-up by the program
    // that renders tuned audio. Without it there is no worker.
    using Factory = std::function<std::unique_ptr<SourceTuningWorker>()>;
    static Factory& factory()
    {
        static Factory made;
        return made;
    }
};
} // namespace teqo
