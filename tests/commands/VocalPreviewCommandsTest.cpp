#include "commands/VocalPreviewCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
TEST (VocalPreviewCommands, EachCommandReadsItsFlagsAsJsonBooleansAndPublishes)
{
    struct Case
    {
        const char* command;
        const char* call;
    };

    for (const auto& c : {
             Case { R"({"action": "vocalPreviewBrowserPlaying", "playing": true})", "browser 1" },
             Case { R"({"action": "vocalPreviewBrowserPlaying", "playing": "true"})", "browser 0" },
             Case { R"({"action": "vocalPreviewBrowserPlaying"})", "browser 0" },
             Case { R"({"action": "vocalPreviewFollowDaw", "enabled": true, "original": true})", "follow 11" },
             Case { R"({"action": "vocalPreviewFollowDaw", "enabled": 1, "original": false})", "follow 00" },
             Case { R"({"action": "vocalPreviewPlay", "original": true})", "play 1" },
             Case { R"({"action": "vocalPreviewPlay"})", "play 0" },
             Case { R"({"action": "vocalPreviewPause"})", "pause" },
             Case { R"({"action": "vocalPreviewCancel"})", "cancel" },
         })
    {
        FakeCommandEditor editor;
        auto command = json (c.command);
        command.getDynamicObject()->setProperty ("version", 1);
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
        EXPECT_EQ (editor.previews.calls, juce::StringArray (c.call)) << c.command;
        EXPECT_EQ (editor.forcedPublishes(), 1) << c.command;
        EXPECT_EQ (editor.processor.editsBegun(), 0) << c.command;
    }
}

TEST (VocalPreviewCommands, TheRequestGetsTheWholeCommand)
{
    FakeCommandEditor editor;
    const auto command = json (R"({"version": 1, "action": "vocalPreview", "clipId": "c", "voice": "v", "settings": {"clone": {}}})");
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
    EXPECT_EQ (editor.previews.calls, juce::StringArray ("generate " + juce::JSON::toString (command, true)));
    EXPECT_EQ (editor.forcedPublishes(), 1);
}
} // namespace
} // namespace teqo::test
