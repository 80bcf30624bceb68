#include "standalone/sessions/ProcessorSessionHost.h"

#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The session controller waits for a backing track that loads and, when it did not load, says
// why in the loader's words.
TEST (ProcessorSessionHost, SeesTheBackingLoadAndItsMessage)
{
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    teqo::ProcessorSessionHost host (*processor);
    EXPECT_FALSE (host.backingLoading());
    EXPECT_FALSE (host.exportRunning());

    processor->backingLoading = true;
    EXPECT_TRUE (host.backingLoading());
    EXPECT_FALSE (host.backingImporting()) << "a session's own track reloads";
    processor->backingImport = true;
    EXPECT_TRUE (host.backingImporting());

    processor->backingLoading = processor->backingImport = false;
    processor->backingMessage = "Backing track is missing. Drop the file into the lower lane to reload it.";
    const auto backing = host.backingSnapshot();
    EXPECT_TRUE (backing["id"].toString().isEmpty());
    EXPECT_EQ (backing["message"].toString(), processor->backingMessage);
}
} // namespace
