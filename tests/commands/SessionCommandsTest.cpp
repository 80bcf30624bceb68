#include "commands/SessionCommands.h"

#include "commands/ProcessorCommands.h"
#include "commands/WorkspaceCommands.h"
#include "processor/PluginProcessor.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
const auto sessionCommand = R"({"version": 1, "action": "sessionCommand", "command": "recent", "id": "abc"})";

TEST (SessionCommands, TheWholeCommandReachesTheControllerOfTheStandaloneMainInstanceOnly)
{
    for (const auto standaloneMain : { true, false })
    {
        SCOPED_TRACE (standaloneMain ? "standalone main instance" : "elsewhere");
        FakeCommandEditor editor;
        editor.processor.standaloneMain = standaloneMain;
        handleWorkspaceCommand (editor, json (sessionCommand), workspaceCommandTable());

        ASSERT_EQ (editor.processor.sessionCommands.size(), standaloneMain ? 1 : 0);
        EXPECT_EQ (editor.forcedPublishes(), 1) << "a forced publish either way";

        if (standaloneMain)
        {
            EXPECT_EQ (editor.processor.sessionCommands[0]["id"].toString(), "abc");
        }
    }
}

TEST (SessionCommands, TheProcessorRunsItsHandlerWhenOneIsInstalled)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    ProcessorCommands commands (*processor);
    commands.runSessionCommand (json (sessionCommand)); // no handler: nothing happens

    juce::Array<juce::var> received;
    processor->sessionCommandHandler = [&] (const juce::var& command) { received.add (command); };
    commands.runSessionCommand (json (sessionCommand));
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0]["command"].toString(), "recent");

    auto plugIn = makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    plugIn->sessionCommandHandler = processor->sessionCommandHandler;
    ProcessorCommands (*plugIn).runSessionCommand (json (sessionCommand));
    EXPECT_EQ (received.size(), 1) << "a plug-in has no sessions";
}
} // namespace
} // namespace teqo::test
