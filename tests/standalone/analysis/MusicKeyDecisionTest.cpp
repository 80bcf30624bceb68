#include "standalone/analysis/MusicKeyDecision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
std::vector<float> logitsPeakingAt (std::initializer_list<int> indices, float value = 20.0f)
{
    std::vector<float> logits (24, 0.0f);
    for (const auto index : indices)
        logits[(std::size_t) index] = value;
    return logits;
}

// Index 19 is C major, 7 A minor, 20 G major, 4 C minor, 16 D♯ major.
constexpr int cMajorKey = 19;
constexpr int aMinor = 7;
constexpr int gMajor = 20;

TEST (MusicKeyDecision, LogitsGiveTheClassOfTheMostLikelyKeySignature)
{
    const auto c = musicKeyFromLogits (logitsPeakingAt ({ cMajorKey }));
    EXPECT_EQ (c.index, cMajorKey);
    EXPECT_NEAR (c.probability, 1.0, 1.0e-4);
    EXPECT_NEAR (c.margin, 1.0, 1.0e-4);

    BackingTrackAnalysis analysis;
    setMusicKey (analysis, c);
    EXPECT_EQ (analysis.key, 0);
    EXPECT_EQ (analysis.scale, "maj");

    setMusicKey (analysis, musicKeyFromLogits (logitsPeakingAt ({ aMinor })));
    EXPECT_EQ (analysis.key, 9);
    EXPECT_EQ (analysis.scale, "min");

    // C minor and D♯ major share a key signature: the group's sum, and the minor key on a tie.
    const auto tie = musicKeyFromLogits (logitsPeakingAt ({ 4, 16 }, 5.0f));
    const auto share = 2.0 * std::exp (5.0) / (2.0 * std::exp (5.0) + 22.0);
    EXPECT_EQ (tie.index, 4);
    EXPECT_NEAR (tie.probability, share, 1.0e-9);
    EXPECT_NEAR (tie.margin, share - 1.0 / (2.0 * std::exp (5.0) + 22.0) * 2.0, 1.0e-9);

    auto withNaN = logitsPeakingAt ({ cMajorKey });
    withNaN[3] = std::numeric_limits<float>::quiet_NaN();
    for (const auto& logits : { withNaN, std::vector<float> (23, 1.0f) })
    {
        const auto none = musicKeyFromLogits (logits);
        EXPECT_EQ (none.index, -1);
        EXPECT_EQ (none.probability, 0.0);
        EXPECT_EQ (none.margin, 0.0);
    }
}

TEST (MusicKeyDecision, ConsensusNeedsEveryWindowDecisiveOnOneKeySignature)
{
    const struct
    {
        const char* name;
        std::vector<MusicKeyEstimate> estimates;
        int key;
        const char* scale;
        double confidence;
    } cases[] = {
        { "C major and A minor share a signature", { { cMajorKey, 0.9, 0.5 }, { aMinor, 0.85, 0.4 } }, 0, "maj", 0.85 },
        { "the earliest of the most probable names the key", { { aMinor, 0.9, 0.5 }, { cMajorKey, 0.9, 0.5 } }, 9, "min", 0.9 },
        { "C major and G major", { { cMajorKey, 0.9, 0.5 }, { gMajor, 0.9, 0.5 } }, -1, "", 0.0 },
        { "one window", { { cMajorKey, 0.95, 0.9 } }, -1, "", 0.0 },
        { "a window below 0.8", { { cMajorKey, 0.9, 0.5 }, { cMajorKey, 0.79, 0.5 } }, -1, "", 0.0 },
        { "a margin below 0.35", { { cMajorKey, 0.9, 0.5 }, { cMajorKey, 0.9, 0.34 } }, -1, "", 0.0 },
        { "an invalid window", { { cMajorKey, 0.9, 0.5 }, { cMajorKey, 0.9, 0.95 } }, -1, "", 0.0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        BackingTrackAnalysis analysis;
        analysis.keyCandidate = true;
        musicKeyConsensus (analysis, row.estimates);
        EXPECT_EQ (analysis.key, row.key);
        EXPECT_EQ (analysis.scale, row.scale);
        EXPECT_DOUBLE_EQ (analysis.keyConfidence, row.confidence);
        EXPECT_EQ (analysis.keyCandidate, row.key < 0);
    }
}

TEST (MusicKeyDecision, ContextSetsAReliableOrCandidateKeyWhenTheWindowsSupportIt)
{
    const MusicKeyEstimate weakInGroup { aMinor, 0.5, 0.2 };
    const struct
    {
        const char* name;
        MusicKeyEstimate context;
        std::vector<MusicKeyEstimate> windows;
        int key;
        double confidence;
        bool candidate;
    } cases[] = {
        { "weak context, windows in its group", { cMajorKey, 0.7, 0.3 }, { weakInGroup, weakInGroup, weakInGroup }, 0, 0.7, true },
        { "weak context, one decisive window elsewhere", { cMajorKey, 0.7, 0.3 }, { weakInGroup, weakInGroup, { gMajor, 0.85, 0.4 } }, -1, 0.0, false },
        { "weak context, one weak window elsewhere", { cMajorKey, 0.7, 0.3 }, { weakInGroup, weakInGroup, { gMajor, 0.5, 0.2 } }, -1, 0.0, false },
        { "decisive context, two agreeing windows", { cMajorKey, 0.85, 0.5 }, { { cMajorKey, 0.6, 0.25 }, { aMinor, 0.7, 0.3 }, { gMajor, 0.5, 0.2 } }, 0, 0.85, false },
        { "decisive context, one agreeing window", { cMajorKey, 0.85, 0.5 }, { { cMajorKey, 0.6, 0.25 }, { aMinor, 0.55, 0.3 }, { gMajor, 0.5, 0.2 } }, -1, 0.0, false },
        { "two windows only", { cMajorKey, 0.85, 0.5 }, { { cMajorKey, 0.9, 0.5 }, { cMajorKey, 0.9, 0.5 } }, -1, 0.0, false },
        { "an invalid context", { cMajorKey, 1.5, 0.5 }, { weakInGroup, weakInGroup, weakInGroup }, -1, 0.0, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        BackingTrackAnalysis analysis;
        musicKeyWithContext (analysis, row.windows, row.context);
        EXPECT_EQ (analysis.key, row.key);
        EXPECT_DOUBLE_EQ (analysis.keyConfidence, row.confidence);
        EXPECT_EQ (analysis.keyCandidate, row.candidate);
        EXPECT_EQ (analysis.hasKeySuggestion(), row.key >= 0);
    }

    // A reliable key stays.
    BackingTrackAnalysis reliable;
    reliable.key = 7;
    reliable.scale = "maj";
    reliable.keyConfidence = 0.9;
    musicKeyWithContext (reliable, { weakInGroup, weakInGroup, weakInGroup }, { cMajorKey, 0.7, 0.3 });
    EXPECT_EQ (reliable.key, 7);
}
} // namespace
} // namespace teqo
