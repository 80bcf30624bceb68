#include "processor/host/ClientEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
TEST (ClientEnvironment, NamesEveryWrapperAsTheFrameworkDoes)
{
    for (int wrapper = juce::AudioProcessor::wrapperType_Undefined; wrapper <= juce::AudioProcessor::wrapperType_LV2; ++wrapper)
    {
        SCOPED_TRACE (wrapper);
        const auto type = static_cast<juce::AudioProcessor::WrapperType> (wrapper);
        EXPECT_EQ (clientEnvironment (wrapper, "Reaper").format, juce::AudioProcessor::getWrapperTypeDescription (type));
    }

    EXPECT_EQ (clientEnvironment (9, "Reaper").format, "");
    EXPECT_EQ (clientEnvironment (-1, "Reaper").format, "");
}
} // namespace
} // namespace teqo
