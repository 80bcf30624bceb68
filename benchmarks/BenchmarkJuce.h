#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace teqo::benchmark
{
// The framework's message manager and timers for the processors, editors and views measured,
// started once and left running until the process ends (shutting them down during static
// teardown is unsafe).
inline juce::ScopedJuceInitialiser_GUI& startJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    return *juce;
}
} // namespace teqo::benchmark
