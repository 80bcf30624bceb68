#pragma once

#include "processor/playback/BackingTrackAnalysis.h"

#include <vector>

namespace teqo
{
// The key of one analysed window, from the key model's 24 logits. Classes 0 to 11 are minor
// keys and 12 to 23 major keys, both rows along the circle of fifths; classes c and c + 12 share
// a key signature (their group, c). Invalid unless index is 0 to 23, probability is finite from
// 0 to 1 and margin is finite from 0 up to the probability.
struct MusicKeyEstimate
{
    int index = -1;           // -1 when there is no estimate
    double probability = 0.0; // of the class's key signature, its minor and major class together
    double margin = 0.0;      // probability minus that of the second most likely key signature

    bool valid() const noexcept;
};

// The estimate of 24 finite logits; (-1, 0, 0) for anything else. Pure; any thread.
MusicKeyEstimate musicKeyFromLogits (const std::vector<float>& logits);

// Sets a reliable key when every window agrees decisively on one key signature; otherwise
// leaves the analysis as it is. Pure; any thread.
void musicKeyConsensus (BackingTrackAnalysis& analysis, const std::vector<MusicKeyEstimate>& estimates);

// Sets a reliable or candidate key from a long context window that the three window estimates
// support; otherwise leaves the analysis as it is. Pure; any thread.
void musicKeyWithContext (BackingTrackAnalysis& analysis, const std::vector<MusicKeyEstimate>& estimates,
                          const MusicKeyEstimate& context);

// Writes a valid estimate into the analysis as a reliable key; an invalid one changes nothing.
void setMusicKey (BackingTrackAnalysis& analysis, const MusicKeyEstimate& estimate);

// The tonic pitch class (0 = C) and scale ("min" or "maj") of a class 0 to 23.
int musicKeyTonic (int index) noexcept;
const char* musicKeyScale (int index) noexcept;
} // namespace teqo
