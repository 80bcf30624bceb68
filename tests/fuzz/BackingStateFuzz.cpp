// Arbitrary text as a saved backing state: its analysis is read back and its range is applied to
// a small track. Neither may crash; an accepted range must fit the audio and an accepted
// analysis must hold finite numbers.
#include "processor/playback/BackingTrack.h"
#include "utilities/BoundedParsing.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::var state;

    if (teqo::parseJson (text, state).failed())
        return 0;

    for (const auto& saved : { state, state["analysis"] })
    {
        const auto analysis = teqo::BackingTrackAnalysis::fromSaved (saved);

        if (! std::isfinite (analysis.bpm) || ! std::isfinite (analysis.tempoConfidence) || ! std::isfinite (analysis.keyConfidence))
            std::abort();

        (void) teqo::BackingTrackAnalysis::current (saved);
        (void) analysis.hasKeySuggestion();
    }

    static const auto audio = std::make_shared<const juce::AudioBuffer<float>> (2, 1000);
    teqo::BackingTrackData track;
    track.audio = audio;
    track.sampleRate = 1000.0;

    if (track.restoreRange (state))
    {
        const auto end = track.sourceStart + track.duration;

        if (! (track.duration > 0.0) || end > 1.0 + 1.0e-9 || track.start < 0.0 || track.start > 86400.0)
            std::abort();

        juce::AudioBuffer<float> block (1, 64);
        block.clear();
        track.add (block, (long long) std::llround (track.start * 1000.0), nullptr, 1.0f);
    }

    return 0;
}
