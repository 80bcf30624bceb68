#include "workspace/TransportPositionTree.h"

#include <gtest/gtest.h>

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}

TEST (TransportPositionTree, WritesEveryPropertyInOrderAndReadsPresentValuesBack)
{
    Position position;
    position.setBpm (97.5);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    position.setTimeInSamples ((juce::int64) 1 << 33); // beyond 32 bits
    position.setTimeInSeconds (12.25);
    position.setEditOriginTime (0.5);
    position.setPpqPosition (33.0);
    position.setPpqPositionOfLastBarStart (31.5);
    position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 12.0 });
    position.setIsPlaying (true);
    position.setIsLooping (true);
    position.setFrameRate (juce::AudioPlayHead::fps25);
    position.setBarCount (9);
    position.setHostTimeNs (123u);

    juce::ValueTree child ("startPos");
    writePositionInfoIntoValueTree (position, child);

    EXPECT_EQ (propertyNames (child).joinIntoString (","),
               "bpm,timeSigNumerator,timeSigDenominator,timeInSamples,timeInSeconds,editOriginTime,ppqPosition,"
               "ppqPositionOfLastBarStart,ppqLoopStart,ppqLoopEnd,isPlaying,isRecording,isLooping");

    // Through the saved XML text, as the blob carries it.
    const auto read = deserializeValueTreeToPositionInfo (juce::ValueTree::fromXml (child.toXmlString()));

    EXPECT_EQ (read.getBpm(), juce::makeOptional (97.5));
    EXPECT_EQ (read.getTimeSignature()->numerator, 7);
    EXPECT_EQ (read.getTimeSignature()->denominator, 8);
    EXPECT_EQ (read.getTimeInSamples(), juce::makeOptional ((juce::int64) 1 << 33));
    EXPECT_EQ (read.getTimeInSeconds(), juce::makeOptional (12.25));
    EXPECT_EQ (read.getEditOriginTime(), juce::makeOptional (0.5));
    EXPECT_EQ (read.getPpqPosition(), juce::makeOptional (33.0));
    EXPECT_EQ (read.getPpqPositionOfLastBarStart(), juce::makeOptional (31.5));
    EXPECT_EQ (read.getLoopPoints()->ppqStart, 4.0);
    EXPECT_EQ (read.getLoopPoints()->ppqEnd, 12.0);
    EXPECT_TRUE (read.getIsPlaying());
    EXPECT_FALSE (read.getIsRecording());
    EXPECT_TRUE (read.getIsLooping());
    EXPECT_FALSE (read.getFrameRate().hasValue());
    EXPECT_FALSE (read.getBarCount().hasValue());
    EXPECT_FALSE (read.getHostTimeNs().hasValue());
}

TEST (TransportPositionTree, AbsentValuesAreWrittenAsDefaultsAndAbsentTimesRemoveStaleOnes)
{
    juce::ValueTree child ("endPos");
    child.setProperty ("timeInSamples", 88200, nullptr);
    child.setProperty ("timeInSeconds", 2.0, nullptr);

    writePositionInfoIntoValueTree (Position {}, child);

    EXPECT_FALSE (child.hasProperty ("timeInSamples"));
    EXPECT_FALSE (child.hasProperty ("timeInSeconds"));
    EXPECT_EQ ((double) child["bpm"], 120.0);
    EXPECT_EQ ((int) child["timeSigNumerator"], 4);
    EXPECT_EQ ((int) child["timeSigDenominator"], 4);
    EXPECT_EQ ((double) child["ppqLoopStart"], 0.0);
    EXPECT_EQ ((double) child["ppqLoopEnd"], 0.0);
}

TEST (TransportPositionTree, AChildWithOnlyATempoReadsAsDefaultsWithNoTimes)
{
    juce::ValueTree child ("startPos");
    child.setProperty ("bpm", "140", nullptr);

    const auto read = deserializeValueTreeToPositionInfo (child);

    EXPECT_EQ (read.getBpm(), juce::makeOptional (140.0));
    EXPECT_EQ (read.getTimeSignature()->numerator, 4);
    EXPECT_EQ (read.getTimeSignature()->denominator, 4);
    EXPECT_EQ (read.getEditOriginTime(), juce::makeOptional (0.0));
    EXPECT_EQ (read.getPpqPosition(), juce::makeOptional (0.0));
    EXPECT_EQ (read.getPpqPositionOfLastBarStart(), juce::makeOptional (0.0));
    EXPECT_EQ (read.getLoopPoints()->ppqEnd, 0.0);
    EXPECT_FALSE (read.getIsPlaying() || read.getIsRecording() || read.getIsLooping());
    EXPECT_FALSE (read.getTimeInSamples().hasValue());
    EXPECT_FALSE (read.getTimeInSeconds().hasValue());
}
} // namespace

namespace
{
TEST (TransportPositionTree, NumbersNoIntegerHoldsReadAsDefaults)
{
    // As a saved state's XML holds them: text.
    juce::ValueTree tree ("position");
    tree.setProperty ("bpm", "120", nullptr);
    tree.setProperty ("timeSigNumerator", "1e300", nullptr);
    tree.setProperty ("timeSigDenominator", "-1e300", nullptr);
    tree.setProperty ("timeInSamples", "1e300", nullptr);

    const auto position = deserializeValueTreeToPositionInfo (tree);

    ASSERT_TRUE (position.getTimeSignature().hasValue());
    EXPECT_EQ (position.getTimeSignature()->numerator, 4);
    EXPECT_EQ (position.getTimeSignature()->denominator, 4);
    EXPECT_EQ (position.getTimeInSamples(), juce::Optional<juce::int64> (0));
}
} // namespace
