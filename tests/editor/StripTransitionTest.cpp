#include "editor/StripTransition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using teqo::StripTransition;

int stepOf (double opacity)
{
    return (int) std::lround (opacity * 255.0);
}

TEST (StripTransition, HoldsTwoHundredMillisecondsThenFadesOverOneHundredEighty)
{
    StripTransition transition;
    transition.start (1000.0);

    EXPECT_FALSE (transition.advance (1100.0).alphaStep.has_value());
    EXPECT_TRUE (transition.isHolding());
    EXPECT_FALSE (transition.advance (1199.0).finished);

    // The hold ends at 200 ms; the fade starts from there.
    EXPECT_FALSE (transition.advance (1200.0).alphaStep.has_value());
    EXPECT_FALSE (transition.isHolding());

    const auto half = transition.advance (1290.0);
    EXPECT_EQ (half.alphaStep, stepOf (0.125)); // (1 - 0.5)^3
    EXPECT_FALSE (half.finished);

    // The same step again is not set again.
    EXPECT_FALSE (transition.advance (1290.0).alphaStep.has_value());

    const auto end = transition.advance (1380.0);
    EXPECT_EQ (end.alphaStep, 0);
    EXPECT_TRUE (end.finished);
}

TEST (StripTransition, TheQuickProfileFadesOverOneHundredFiftyWithASmoothstep)
{
    StripTransition transition;
    transition.start (0.0);
    transition.endHold (true, 50.0);
    EXPECT_FALSE (transition.isHolding());
    EXPECT_TRUE (transition.isQuick());

    EXPECT_EQ (transition.advance (87.5).alphaStep, stepOf (1.0 - (3.0 * 0.0625 - 2.0 * 0.015625)));
    EXPECT_EQ (transition.advance (125.0).alphaStep, stepOf (0.5));
    EXPECT_FALSE (transition.advance (199.0).finished);
    EXPECT_TRUE (transition.advance (200.0).finished);
}

TEST (StripTransition, AnEarlyHoldEndWithoutTheQuickProfileFadesAtTheUsualPace)
{
    StripTransition transition;
    transition.start (0.0);
    transition.endHold (false, 40.0);

    EXPECT_FALSE (transition.advance (219.0).finished);
    EXPECT_TRUE (transition.advance (220.0).finished);
}

TEST (StripTransition, TheHoldEndIsIgnoredOutsideTheHold)
{
    StripTransition transition;
    transition.start (0.0);
    transition.advance (200.0); // the hold ends by itself
    transition.endHold (true, 250.0);

    EXPECT_FALSE (transition.isQuick());
    EXPECT_TRUE (transition.advance (380.0).finished);
}
} // namespace
