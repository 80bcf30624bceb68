#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace teqo
{
// Where the processor's take begins. The audio thread sets it when an armed host take starts
// while the message thread may be building the page's state, so every write also publishes the
// start in atomics: other threads read `publishedSample`, never the position itself. Writes come
// from one thread at a time (the audio thread only while a take it starts has no position yet).
class TakeStartPosition
{
public:
    using Position = juce::AudioPlayHead::PositionInfo;

    TakeStartPosition() = default;
    TakeStartPosition (const TakeStartPosition&) = delete;
    TakeStartPosition& operator= (const TakeStartPosition&) = delete;

    TakeStartPosition& operator= (const juce::Optional<Position>& newPosition) noexcept
    {
        position = newPosition;
        publish();
        return *this;
    }

    void reset() noexcept
    {
        position.reset();
        publish();
    }

    // Changes the position in place through a function taking it by reference, then publishes it.
    template <typename Change>
    void change (Change&& changePosition)
    {
        changePosition (position);
        publish();
    }

    // The position, for the thread that writes it.
    const juce::Optional<Position>& get() const noexcept { return position; }
    bool hasValue() const noexcept { return position.hasValue(); }
    const Position* operator->() const noexcept { return &*position; }
    const Position& operator*() const noexcept { return *position; }

    // The start in samples at `rate` for any thread: the sample position, else the seconds; none
    // without a position or when it holds neither.
    std::optional<std::int64_t> publishedSample (double rate) const noexcept
    {
        if (const auto atSample = samples.load(); atSample != noSamples)
            return atSample;

        if (const auto atSeconds = seconds.load(); std::isfinite (atSeconds) && std::isfinite (rate))
            return (std::int64_t) std::llround (atSeconds * rate);

        return std::nullopt;
    }

private:
    static constexpr std::int64_t noSamples = std::numeric_limits<std::int64_t>::min();

    // A reader takes the samples when they are there and the seconds only otherwise; the seconds
    // go in before the samples are withdrawn, so no reader sees half of a write.
    void publish() noexcept
    {
        if (position.hasValue())
        {
            if (const auto atSample = position->getTimeInSamples(); atSample.hasValue() && *atSample != noSamples)
            {
                samples.store (*atSample);
                return;
            }
        }

        const auto atSeconds = position.hasValue() ? position->getTimeInSeconds() : juce::Optional<double>();
        seconds.store (atSeconds.hasValue() ? *atSeconds : std::numeric_limits<double>::quiet_NaN());
        samples.store (noSamples);
    }

    juce::Optional<Position> position;
    std::atomic<std::int64_t> samples { noSamples };
    std::atomic<double> seconds { std::numeric_limits<double>::quiet_NaN() };
};
} // namespace teqo
