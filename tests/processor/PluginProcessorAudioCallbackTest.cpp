#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

void fillWithSine (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            buffer.setSample (channel, sample, std::sin ((float) sample * 0.05f) * 0.5f);
}

struct CallbackCase
{
    const char* name;
    Wrapper wrapper;
    bool worker;
    bool bindToAra;
    bool expectSilence;
};

void PrintTo (const CallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioCallback : public testing::TestWithParam<CallbackCase>
{
};

TEST_P (AudioCallback, NeverAllocatesAndLeavesItsBlockFlagClear)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, c.worker);
    teqo::test::SimulatedDocumentController document;
    if (c.bindToAra)
        processor->bindToARA (document);

    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillWithSine (buffer);
    const juce::AudioBuffer<float> input (buffer);

    std::size_t allocations = 0, deallocations = 0;
    {
        const teqo::test::ScopedAllocationCounter counter;

        for (int block = 0; block < 8; ++block)
        {
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
        }

        allocations = counter.allocations();
        deallocations = counter.deallocations();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
    EXPECT_FALSE (processor->inProcessBlock.load());

    // The standalone program plays its own audio; a host's input passes through.
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f, c.expectSilence);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Paths, AudioCallback,
    testing::Values (CallbackCase { "StandaloneMain", Wrapper::wrapperType_Standalone, false, false, true },
                     CallbackCase { "StandaloneWorker", Wrapper::wrapperType_Standalone, true, false, true },
                     CallbackCase { "Vst3Main", Wrapper::wrapperType_VST3, false, false, false },
                     CallbackCase { "Vst3BoundToAra", Wrapper::wrapperType_VST3, false, true, false }),
    [] (const testing::TestParamInfo<CallbackCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (AudioCallback, ResetEndsCapturingOnly)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->recordData = true;
    processor->captureArmed = true;
    processor->reset();
    EXPECT_FALSE (processor->recordData.load());
    EXPECT_TRUE (processor->captureArmed.load());
}
} // namespace
