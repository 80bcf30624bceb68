#pragma once

#include <optional>

namespace teqo
{
// The timing of the snapshot that softens the native strip's disappearance: it holds for 200 ms
// (or until the page says its new layout is ready), then fades out over 180 ms, or 150 ms with
// the quick profile the page may ask for. Times are milliseconds of one monotonic clock, given
// by the caller. Pure; message thread.
class StripTransition
{
public:
    static constexpr double holdMilliseconds = 200.0;
    static constexpr double fadeMilliseconds = 180.0;
    static constexpr double quickFadeMilliseconds = 150.0;

    // Starts the hold at `now`.
    void start (double now) noexcept;

    // Forgets the hold and the quick profile.
    void stop() noexcept;

    // The page's layout is ready: ends a hold at once, fading with the quick profile when asked.
    // Nothing outside the hold.
    void endHold (bool quick, double now) noexcept;

    // One display frame at `now`.
    struct Frame
    {
        // The snapshot's opacity in the framework's 256 steps, only when the step changed.
        std::optional<int> alphaStep;
        // The fade has ended: the snapshot goes.
        bool finished = false;
    };

    Frame advance (double now) noexcept;

    bool isHolding() const noexcept { return holding; }
    bool isQuick() const noexcept { return quick; }

    // The opacity at the fade's progress t (0 to 1): (1 - t)^3, or 1 - (3t^2 - 2t^3) when quick.
    static double opacity (double t, bool quick) noexcept;

private:
    bool holding = false;
    bool quick = false;
    double phaseStart = 0.0;
    int lastStep = 255;
};
} // namespace teqo
