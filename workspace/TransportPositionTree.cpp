#include "workspace/TransportPositionTree.h"

#include "utilities/CheckedNumbers.h"

void writePositionInfoIntoValueTree (const juce::AudioPlayHead::PositionInfo& position, juce::ValueTree tree)
{
    const auto signature = position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    const auto loop = position.getLoopPoints().orFallback (juce::AudioPlayHead::LoopPoints {});

    tree.setProperty ("bpm", position.getBpm().orFallback (120.0), nullptr);
    tree.setProperty ("timeSigNumerator", signature.numerator, nullptr);
    tree.setProperty ("timeSigDenominator", signature.denominator, nullptr);

    if (const auto samples = position.getTimeInSamples())
        tree.setProperty ("timeInSamples", (juce::int64) *samples, nullptr);
    else
        tree.removeProperty ("timeInSamples", nullptr);

    if (const auto seconds = position.getTimeInSeconds())
        tree.setProperty ("timeInSeconds", *seconds, nullptr);
    else
        tree.removeProperty ("timeInSeconds", nullptr);

    tree.setProperty ("editOriginTime", position.getEditOriginTime().orFallback (0.0), nullptr);
    tree.setProperty ("ppqPosition", position.getPpqPosition().orFallback (0.0), nullptr);
    tree.setProperty ("ppqPositionOfLastBarStart", position.getPpqPositionOfLastBarStart().orFallback (0.0), nullptr);
    tree.setProperty ("ppqLoopStart", loop.ppqStart, nullptr);
    tree.setProperty ("ppqLoopEnd", loop.ppqEnd, nullptr);
    tree.setProperty ("isPlaying", position.getIsPlaying(), nullptr);
    tree.setProperty ("isRecording", position.getIsRecording(), nullptr);
    tree.setProperty ("isLooping", position.getIsLooping(), nullptr);
}

juce::AudioPlayHead::PositionInfo deserializeValueTreeToPositionInfo (const juce::ValueTree& tree)
{
    juce::AudioPlayHead::PositionInfo position;

    position.setBpm ((double) tree.getProperty ("bpm", 120.0));
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { teqo::checkedInt (tree.getProperty ("timeSigNumerator", 4)).value_or (4),
                                                                    teqo::checkedInt (tree.getProperty ("timeSigDenominator", 4)).value_or (4) });

    if (tree.hasProperty ("timeInSamples"))
        position.setTimeInSamples (teqo::checkedInt64 (tree.getProperty ("timeInSamples")).value_or (0));

    if (tree.hasProperty ("timeInSeconds"))
        position.setTimeInSeconds ((double) tree.getProperty ("timeInSeconds"));

    position.setEditOriginTime ((double) tree.getProperty ("editOriginTime", 0.0));
    position.setPpqPosition ((double) tree.getProperty ("ppqPosition", 0.0));
    position.setPpqPositionOfLastBarStart ((double) tree.getProperty ("ppqPositionOfLastBarStart", 0.0));
    position.setLoopPoints (juce::AudioPlayHead::LoopPoints { (double) tree.getProperty ("ppqLoopStart", 0.0),
                                                              (double) tree.getProperty ("ppqLoopEnd", 0.0) });
    position.setIsPlaying ((bool) tree.getProperty ("isPlaying", false));
    position.setIsRecording ((bool) tree.getProperty ("isRecording", false));
    position.setIsLooping ((bool) tree.getProperty ("isLooping", false));
    return position;
}
