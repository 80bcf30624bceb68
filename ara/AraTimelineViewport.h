#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The visible stretch of the host's timeline in the ARA clip timeline: where it starts, how
// much it spans, whether it follows the playhead, whether following is suspended by a user
// gesture and whether the whole document is shown.
class AraTimelineViewport
{
public:
    // The viewport as {"start", "span", "follow", "suspended", "overview"}. Any thread.
    juce::var save() const;

    // Sets the viewport from a saved value; afterwards isValid tells whether it was accepted
    // (an object with a finite start of 0 or more and a finite span above 0). Any thread.
    void restore (const juce::var& saved);

    // True once a viewport was restored from an acceptable value. Any thread.
    bool isValid() const noexcept { return valid; }

private:
    double start = 0.0;
    double span = 0.0;
    bool follow = false;
    bool suspended = false;
    bool overview = false;
    bool valid = false;
};
} // namespace teqo
