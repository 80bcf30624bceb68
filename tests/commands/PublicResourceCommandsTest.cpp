#include "commands/PublicResourceCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
class PublicResourceCommands : public ::testing::Test
{
protected:
    void send (const char* key, const std::string& resource)
    {
        auto command = value (R"({"action": "cachePublicResource", "version": 1, "documentId": "doc-1"})");
        command.getDynamicObject()->setProperty ("key", key);
        command.getDynamicObject()->setProperty ("value", value (resource));
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    FakeCommandEditor editor;
    FakeCommandProcessor& processor = editor.processor;
};

TEST_F (PublicResourceCommands, TheSameLibraryTwiceEmptiesThePublicDisplayOnce)
{
    send ("library", R"({"document": {"models": [1]}})");
    send ("library", R"({"document": {"models": [1]}})");
    EXPECT_EQ (processor.displayClears, 1);

    send ("library", R"({"document": {"models": [2]}})");
    EXPECT_EQ (processor.displayClears, 2);

    // Another resource that changed, or a library refused, lists no catalogue page.
    send ("discover", R"({"rows": [1]})");
    send ("library", R"({"rows": [3]})");
    EXPECT_EQ (processor.displayClears, 2);
    EXPECT_EQ (text (processor.resources.snapshot()["library"]["value"]), R"({"document": {"models": [2]}})");

    // Never a reply and never a publish.
    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (PublicResourceCommands, AreKeptWhileSignedOut)
{
    editor.isSignedIn = false;
    send ("capabilities", R"({"voices": 2})");

    EXPECT_TRUE (processor.resources.snapshot().hasProperty ("capabilities"));
    EXPECT_TRUE (editor.publishes.empty());
}
} // namespace
} // namespace teqo::test
