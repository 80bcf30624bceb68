#include "theme/WorkspaceTheme.h"

#include <benchmark/benchmark.h>

namespace
{
namespace theme = teqo::workspaceTheme;

// One glass button as views paint it, into a software image (no display needed).
void glassControl (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 160, 48, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto bounds = juce::Rectangle<float> (4.0f, 4.0f, 150.0f, 36.0f);

    for (auto _ : state)
    {
        theme::drawGlassControl (g, bounds, 18.0f, theme::accent, true, 1.0f, 0.0f, true, true, -1.0f);
        benchmark::ClobberMemory();
    }
}

// A font per paint: after the first call only the cached typeface is wrapped.
void cssFont (benchmark::State& state)
{
    benchmark::DoNotOptimize (theme::cssFont (13.0f, 600)); // the first call parses the faces

    for (auto _ : state)
        benchmark::DoNotOptimize (theme::cssFont (13.0f, 600));
}

BENCHMARK (glassControl)->MinWarmUpTime (0.2)->Unit (benchmark::kMicrosecond);
BENCHMARK (cssFont)->MinWarmUpTime (0.2)->Unit (benchmark::kNanosecond);
} // namespace
