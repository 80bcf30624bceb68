#include "commands/DrawerCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
class RecordingDrawerCommands final : public DrawerCommandEditor
{
public:
    bool workspacePagePresented() const override { return presented; }
    bool drawerMotionReduced() const override { return reduced; }
    void openDrawer (bool immediate) override { calls.add (immediate ? "open at once" : "open sliding"); }
    void showDrawerAudioSettings() override { calls.add ("audio settings"); }

    bool presented = true;
    bool reduced = false;
    juce::StringArray calls;
};

class DrawerCommands : public ::testing::Test
{
protected:
    DrawerCommands() { editor.drawer = &drawer; }

    void send (const char* action)
    {
        auto command = value (R"({"version": 1})");
        command.getDynamicObject()->setProperty ("action", action);
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    FakeCommandEditor editor;
    RecordingDrawerCommands drawer;
};

TEST_F (DrawerCommands, OpenTheDrawerOnceThePageIsPresented)
{
    struct Case
    {
        const char* name;
        bool presented, reduced, subscription;
        std::vector<const char*> drawerCalls, billingCalls;
    };

    const Case cases[] {
        { "sliding", true, false, false, { "open sliding" }, {} },
        { "reducedMotion", true, true, false, { "open at once" }, {} },
        { "overTheSubscriptionPage", true, false, true, { "open sliding" }, { "closeWorkspacePaylink" } },
        { "beforeThePageIsPresented", false, false, true, {}, {} },
    };

    for (const auto& c : cases)
    {
        drawer.calls.clear();
        editor.billingFake.calls.clear();
        editor.publishes.clear();
        drawer.presented = c.presented;
        drawer.reduced = c.reduced;
        editor.billingFake.subscriptionShowing = c.subscription;

        send ("openDrawer");
        EXPECT_EQ (drawer.calls, juce::StringArray (c.drawerCalls.data(), (int) c.drawerCalls.size())) << c.name;
        EXPECT_EQ (editor.billingFake.calls, juce::StringArray (c.billingCalls.data(), (int) c.billingCalls.size())) << c.name;
        EXPECT_EQ (editor.forcedPublishes(), 1) << c.name << ": one forced publish either way";
    }
}

TEST_F (DrawerCommands, AudioSettingsShowTheAudioPageAndPublish)
{
    send ("audioSettings");
    EXPECT_EQ (drawer.calls, juce::StringArray ({ "audio settings" }));
    EXPECT_EQ (editor.forcedPublishes(), 1);

    editor.drawer = nullptr;
    send ("openDrawer");
    send ("audioSettings");
    EXPECT_EQ (editor.forcedPublishes(), 3) << "without a drawer both only publish";
}
} // namespace
} // namespace teqo::test
