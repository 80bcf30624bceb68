#include "commands/WorkspaceEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
TEST (WorkspaceEnvironment, NamesEveryWrapperAsTheFrameworkDoes)
{
    for (int wrapper = juce::AudioProcessor::wrapperType_Undefined; wrapper <= juce::AudioProcessor::wrapperType_LV2; ++wrapper)
    {
        SCOPED_TRACE (wrapper);
        const auto type = static_cast<juce::AudioProcessor::WrapperType> (wrapper);
        EXPECT_EQ (workspaceEnvironment (wrapper, "Reaper").format, juce::AudioProcessor::getWrapperTypeDescription (type));
    }

    EXPECT_EQ (workspaceEnvironment (9, "Reaper").format, "");
    EXPECT_EQ (workspaceEnvironment (-1, "Reaper").format, "");
}

TEST (WorkspaceEnvironment, TellsTheHostOnlyWhenTheFrameworkRecognisedIt)
{
    const struct
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* host;
        const char* daw;
    } cases[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "Unknown", "Standalone" },
        { juce::AudioProcessor::wrapperType_Standalone, "Reaper", "Standalone" },
        { juce::AudioProcessor::wrapperType_VST3, "Ableton Live 11", "Ableton Live 11" },
        { juce::AudioProcessor::wrapperType_VST3, "Unknown", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        EXPECT_EQ (workspaceEnvironment (c.wrapper, c.host).daw, c.daw);
    }
}
} // namespace
} // namespace teqo
