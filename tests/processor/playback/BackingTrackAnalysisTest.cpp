#include "processor/playback/BackingTrackAnalysis.h"

#include <gtest/gtest.h>

#include <limits>

namespace teqo
{
namespace
{
BackingTrackAnalysis keyed (int key, const char* scale, double confidence, bool candidate)
{
    BackingTrackAnalysis analysis;
    analysis.key = key;
    analysis.scale = scale;
    analysis.keyConfidence = confidence;
    analysis.keyCandidate = candidate;
    return analysis;
}

TEST (BackingTrackAnalysis, OffersAKeyOnlyWhenItIsReliableOrAFairCandidate)
{
    const struct
    {
        const char* name;
        BackingTrackAnalysis analysis;
        bool reliable;
        bool suggested;
    } cases[] = {
        { "reliable at 0.8", keyed (4, "maj", 0.8, false), true, true },
        { "below 0.8", keyed (4, "maj", 0.79, false), false, false },
        { "a candidate at 0.25", keyed (2, "min", 0.25, true), false, true },
        { "a candidate below 0.25", keyed (2, "min", 0.24, true), false, false },
        { "a candidate above 1", keyed (2, "min", 1.01, true), true, true },
        { "no key", keyed (-1, "maj", 0.9, false), false, false },
        { "key 12", keyed (12, "maj", 0.9, false), false, false },
        { "another scale", keyed (0, "chromatic", 0.9, true), false, false },
        { "a confidence that is not a number", keyed (0, "maj", std::numeric_limits<double>::quiet_NaN(), true), false, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.analysis.reliableKey(), row.reliable);
        EXPECT_EQ (row.analysis.hasKeySuggestion(), row.suggested);
    }
}

TEST (BackingTrackAnalysis, SavesItsFieldsUnderTheRevisionInOrder)
{
    auto analysis = keyed (9, "min", 0.85, true);
    analysis.bpm = 122.0;
    analysis.tempoConfidence = 0.9;
    const auto saved = analysis.state();

    EXPECT_EQ (juce::JSON::toString (saved, true),
               R"({"revision": "beat-this-small0-keynet-notes-2", "bpm": 122.0, "tempoConfidence": 0.9, "key": 9, "scale": "min", )"
               R"("keyConfidence": 0.85, "keyCandidate": true, "notice": ""})");
    EXPECT_TRUE (BackingTrackAnalysis::current (saved));

    analysis.notice = "Tempo analysis could not finish. Set Delay tempo manually.";
    EXPECT_FALSE (BackingTrackAnalysis::current (analysis.state()));
    saved.getDynamicObject()->setProperty ("revision", "beat-this-small0-keynet-notes-1");
    EXPECT_FALSE (BackingTrackAnalysis::current (saved));
    EXPECT_FALSE (BackingTrackAnalysis::current ({}));
}
} // namespace
} // namespace teqo
