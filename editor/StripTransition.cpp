#include "editor/StripTransition.h"

#include <algorithm>
#include <cmath>

namespace teqo
{
void StripTransition::start (double now) noexcept
{
    holding = true;
    quick = false;
    phaseStart = now;
    lastStep = 255;
}

void StripTransition::stop() noexcept
{
    holding = false;
    quick = false;
}

void StripTransition::endHold (bool quickFade, double now) noexcept
{
    if (! holding)
        return;

    holding = false;
    quick = quickFade;
    phaseStart = now;
}

double StripTransition::opacity (double t, bool quickFade) noexcept
{
    t = std::clamp (t, 0.0, 1.0);
    return quickFade ? 1.0 - (3.0 * t * t - 2.0 * t * t * t) : std::pow (1.0 - t, 3.0);
}

StripTransition::Frame StripTransition::advance (double now) noexcept
{
    Frame frame;

    if (holding)
    {
        if (now - phaseStart >= holdMilliseconds)
        {
            holding = false;
            quick = false;
            phaseStart = now;
        }

        return frame;
    }

    const auto duration = quick ? quickFadeMilliseconds : fadeMilliseconds;
    const auto t = std::clamp ((now - phaseStart) / duration, 0.0, 1.0);
    const auto step = (int) std::lround (opacity (t, quick) * 255.0);

    if (step != lastStep)
    {
        lastStep = step;
        frame.alphaStep = step;
    }

    frame.finished = t >= 1.0;
    return frame;
}
} // namespace teqo
