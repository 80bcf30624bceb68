#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct ProcessorParameterCase
{
    const char* id;
    const char* name;
    int version;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;
    const char* label;
    bool discrete;   // hosts step it (automation lanes, generic editors)
    int steps;
};

void PrintTo (const ProcessorParameterCase& c, std::ostream* os)
{
    *os << c.id;
}

class HostParameters : public testing::TestWithParam<ProcessorParameterCase>
{
};

TEST_P (HostParameters, HaveTheirRangesDefaultsAndLabels)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    auto* parameter = processor->parameters.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);

    const auto& range = parameter->getNormalisableRange();
    EXPECT_EQ (parameter->getName (64), c.name);
    EXPECT_EQ (parameter->getVersionHint(), c.version);
    EXPECT_FLOAT_EQ (range.start, c.minimum);
    EXPECT_FLOAT_EQ (range.end, c.maximum);
    EXPECT_FLOAT_EQ (range.interval, c.interval);
    EXPECT_FLOAT_EQ (range.skew, c.skew);
    EXPECT_FALSE (range.symmetricSkew);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue);
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue (c.id)->load(), c.defaultValue);
    EXPECT_EQ (parameter->getLabel(), c.label);
    EXPECT_EQ (parameter->isDiscrete(), c.discrete);
    EXPECT_EQ (parameter->getNumSteps(), c.steps);
}

INSTANTIATE_TEST_SUITE_P (
    Layout, HostParameters,
    testing::Values (ProcessorParameterCase { "timing", "Timing", 0, 0.0f, 50.0f, 0.1f, 0.7f, 0.0f, "", false, juce::AudioProcessor::getDefaultNumParameterSteps() },
                     ProcessorParameterCase { "transpose", "Transpose", 0, -12.0f, 12.0f, 1.0f, 1.0f, 0.0f, "", true, 25 },
                     ProcessorParameterCase { "blend", "Blend", 1, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, "%", false, juce::AudioProcessor::getDefaultNumParameterSteps() }),
    [] (const testing::TestParamInfo<ProcessorParameterCase>& caseInfo) { return std::string (caseInfo.param.id); });

TEST (HostParameters, AreInLayoutOrder)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    const auto& all = processor->getParameters();
    ASSERT_EQ (all.size(), 3);
    EXPECT_EQ (all[0]->getName (64), "Timing");
    EXPECT_EQ (all[1]->getName (64), "Transpose");
    EXPECT_EQ (all[2]->getName (64), "Blend");
}

TEST (HostParameters, BlendShowsOneDecimalAndReadsPercentages)
{
    const auto parameter = teqo::workspaceBlendParameter();
    const juce::AudioProcessorParameter* blend = parameter.get();
    const auto& range = parameter->getNormalisableRange();

    EXPECT_EQ (blend->getText (range.convertTo0to1 (0.4567f), 3), "45.7");
    EXPECT_EQ (blend->getText (1.0f, 0), "100.0");
    EXPECT_EQ (blend->getText (0.0f, 64), "0.0");
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (blend->getValueForText ("33")), 0.33f);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (blend->getValueForText ("12.5")), 0.125f);
}

struct BlendChange
{
    const char* parameterID;
    float value;
    float expectBlend;
    bool expectSilent;
};

void PrintTo (const BlendChange& c, std::ostream* os)
{
    *os << c.parameterID << " " << c.value;
}

class ParameterChanges : public testing::TestWithParam<BlendChange>
{
};

TEST_P (ParameterChanges, RaiseTheChangeFlagAndHandTheBlendToTheAudioThread)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->standaloneClipBlend = 0.6f;
    processor->blendSilent = false;
    ASSERT_FALSE (processor->workspaceStateChanged.load());

    processor->parameterChanged (c.parameterID, c.value);

    EXPECT_TRUE (processor->workspaceStateChanged.load());
    EXPECT_FLOAT_EQ (processor->standaloneClipBlend.load(), c.expectBlend);
    EXPECT_EQ (processor->blendSilent.load(), c.expectSilent);
}

constexpr auto infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (
    Values, ParameterChanges,
    testing::Values (BlendChange { "blend", 1.5f, 1.0f, false },
                     BlendChange { "blend", -0.2f, 0.0f, true },
                     BlendChange { "blend", 0.0f, 0.0f, true },
                     BlendChange { "blend", 0.25f, 0.25f, false },
                     BlendChange { "blend", infinity, 0.6f, false },
                     BlendChange { "blend", -infinity, 0.6f, false },
                     BlendChange { "blend", std::numeric_limits<float>::quiet_NaN(), 0.6f, false },
                     BlendChange { "timing", 0.0f, 0.6f, false },
                     BlendChange { "transpose", -12.0f, 0.6f, false }));

TEST (ParameterChanges, AHostChangeReachesTheListener)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->parameters.getParameter ("blend")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (processor->workspaceStateChanged.load());
    EXPECT_FLOAT_EQ (processor->standaloneClipBlend.load(), 0.0f);
    EXPECT_TRUE (processor->blendSilent.load());
}

struct ParameterLayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool hasInputBus;
    bool expectSupported;
};

TEST (BusLayouts, AcceptOnlyMatchingMonoOrStereo)
{
    const std::vector<ParameterLayoutCase> cases {
        { "stereo in and out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true, true },
        { "mono in and out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true, true },
        { "stereo in, mono out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), true, false },
        { "mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true, false },
        { "5.1 out", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true, false },
        { "output only", {}, juce::AudioChannelSet::stereo(), false, false },
        { "disabled output", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), true, false },
    };

    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInputBus)
            layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.expectSupported) << c.name;
    }
}

TEST (BusLayouts, StartWithOneStereoInputAndOutput)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

TEST (Programs, OneProgramThatIgnoresChanges)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_EQ (processor->getProgramName (7), "");
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
}

TEST (SavedParameters, TheTreeIsTeqoParametersWithOneChildPerParameter)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    EXPECT_EQ (processor->parameters.state.getType().toString(), "TeqoParameters");
    EXPECT_FALSE (processor->workspaceStateChanged.load()) << "construction is not a change";

    processor->parameters.getParameter ("blend")->setValueNotifyingHost (0.3f);
    processor->parameters.getParameter ("timing")->setValueNotifyingHost (0.5f);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TeqoParameters");

    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));

    ids.sort (false);
    EXPECT_EQ (ids.joinIntoString (","), "blend,timing,transpose");

    auto restored = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    restored->laneResetPending = false;
    restored->clipBlendResetPending = false;
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_NEAR (restored->parameters.getRawParameterValue ("blend")->load(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (restored->standaloneClipBlend.load(), 0.3f, 1.0e-6f);
    EXPECT_TRUE (restored->laneResetPending.load());
    EXPECT_TRUE (restored->clipBlendResetPending.load());
}

TEST (SavedParameters, AStateWithAnotherRootIsIgnored)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("savedParams"), foreign);
    processor->laneResetPending = false;

    processor->setStateInformation (foreign.getData(), (int) foreign.getSize());
    processor->setStateInformation ("garbage", 7);

    EXPECT_EQ (processor->parameters.state.getType().toString(), "TeqoParameters");
    EXPECT_FALSE (processor->laneResetPending.load());
}
} // namespace
