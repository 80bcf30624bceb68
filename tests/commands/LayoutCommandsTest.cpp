#include "commands/LayoutCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace teqo::test
{
namespace
{

// Runs every message posted so far: a marker posted now runs after them.
void drainPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { ran->store (true); });
    ASSERT_TRUE (runMessageLoopUntil ([ran] { return ran->load(); }));
}

// A presentation of the editor's clip: the state keeps only those.
juce::var presentationFor (FakeCommandEditor& editor, const char* text)
{
    auto value = juce::JSON::parse (text);

    if (auto* object = value.getDynamicObject())
        object->setProperty ("clipId", editor.processor.state.getClipId());

    return value;
}

// The stored presentation's "view" and "panelOpen".
juce::String presentationOf (FakeCommandEditor& editor)
{
    const auto stored = editor.processor.state.getPresentation();
    return stored.isObject() ? juce::JSON::toString (stored["view"], true) + " " + juce::JSON::toString (stored["panelOpen"], true)
                             : juce::String ("none");
}

TEST (LayoutCommands, APresentationIsStoredOnlyAsAnObjectAndAChangedViewClosesTheSubscriptionPage)
{
    struct Case
    {
        const char* name;
        const char* before; // the stored presentation's value, or null
        const char* sent;
        bool closesPayment;
    };

    for (const auto& c : { Case { "not an object", R"({"view": "clip"})", "5", false },
                           Case { "home to another view", nullptr, R"({"view": "clip"})", true },
                           Case { "the same view", R"({"view": "clip"})", R"({"view": "clip", "panelOpen": true})", false },
                           Case { "absent stays home", R"({"view": "home"})", R"({"panelOpen": true})", false },
                           Case { "a number against its text", R"({"view": 5})", R"({"view": "5"})", true } })
    {
        FakeCommandEditor editor;
        editor.billingFake.subscriptionShowing = true;

        if (c.before != nullptr)
            editor.processor.state.setPresentation (presentationFor (editor, c.before));

        const auto stored = presentationOf (editor);
        const auto sent = presentationFor (editor, c.sent);
        sendAction (editor, "workspacePresentation", (R"(, "value": )" + juce::JSON::toString (sent, true)).toRawUTF8());

        EXPECT_EQ (editor.billingFake.calls.contains ("closeWorkspacePaylink"), c.closesPayment) << c.name;
        EXPECT_EQ (editor.layout.calls, juce::StringArray ("strip")) << c.name;
        EXPECT_TRUE (editor.publishes.empty()) << c.name;
        EXPECT_EQ (presentationOf (editor), sent.isObject() ? juce::JSON::toString (sent["view"], true) + " " + juce::JSON::toString (sent["panelOpen"], true) : stored) << c.name;
    }

    // With the subscription page hidden nothing closes.
    FakeCommandEditor hidden;
    hidden.billingFake.subscriptionShowing = false;
    sendAction (hidden, "workspacePresentation", (R"(, "value": )" + juce::JSON::toString (presentationFor (hidden, R"({"view": "clip"})"), true)).toRawUTF8());
    EXPECT_EQ (presentationOf (hidden), "\"clip\" null");
    EXPECT_TRUE (hidden.billingFake.calls.isEmpty());
}

TEST (LayoutCommands, TheClipSetupPanelAndItsSelection)
{
    FakeCommandEditor editor;
    sendAction (editor, "clipSetupVisibility", R"(, "open": true, "intent": true)");
    EXPECT_EQ (editor.calls, juce::StringArray ("fit 11"));
    EXPECT_EQ (editor.forcedPublishes(), 1);
    // Nothing stored, nothing to edit.
    EXPECT_FALSE (editor.processor.state.getPresentation().isObject());

    editor.processor.state.setPresentation (presentationFor (editor, R"({"view": "clip"})"));
    sendAction (editor, "clipSetupVisibility", R"(, "open": "yes", "intent": false)");
    sendAction (editor, "clipSetupVisibility", R"(, "intent": "true")");
    EXPECT_EQ (editor.calls, juce::StringArray ("fit 11", "fit 11", "fit 01"));
    EXPECT_EQ (presentationOf (editor), "\"clip\" false");

    sendAction (editor, "clearClipSelection");
    EXPECT_EQ (editor.layout.calls, juce::StringArray ("selected 0"));
    EXPECT_EQ (editor.calls[3], "fit 01");
    EXPECT_EQ (editor.forcedPublishes(), 4);
}

TEST (LayoutCommands, TheClipLengthLimitTakesNullOrAnIntegerFromMinusOne)
{
    struct Case
    {
        const char* maximum;
        const char* expected; // null: no change
    };

    for (const auto& c : { Case { "null", "limit none" }, Case { "180", "limit 180" }, Case { "180.5", nullptr },
                           Case { R"("180")", nullptr }, Case { "-2", nullptr }, Case { "-1", "limit -1" },
                           Case { "2147483647", "limit 2147483647" }, Case { "2147483648", nullptr }, Case { "true", nullptr } })
    {
        FakeCommandEditor editor;
        const auto clipId = editor.processor.state.getClipId();
        sendAction (editor, "clipDurationLimit", (R"(, "clipId": ")" + clipId + R"(", "maximum": )" + c.maximum).toRawUTF8());
        EXPECT_EQ (editor.layout.calls, c.expected != nullptr ? juce::StringArray (c.expected) : juce::StringArray()) << c.maximum;
        EXPECT_TRUE (editor.publishes.empty()) << c.maximum;
    }

    FakeCommandEditor editor;
    sendAction (editor, "clipDurationLimit", R"(, "clipId": "another", "maximum": 180)");
    sendAction (editor, "clipDurationLimit", (R"(, "clipId": ")" + editor.processor.state.getClipId() + R"(")").toRawUTF8());
    EXPECT_TRUE (editor.layout.calls.isEmpty());
}

TEST (LayoutCommands, PreferencesByName)
{
    struct Case
    {
        const char* payload;
        bool standaloneMain;
        juce::StringArray calls;
    };

    for (const auto& c : {
             Case { R"("name": "advancedMode", "value": true)", false, { "advanced 1", "preference advancedMode 1" } },
             Case { R"("name": "advancedMode", "value": "1")", false, { "advanced 1", "preference advancedMode 1" } },
             Case { R"("name": "advancedMode")", false, { "advanced 0", "preference advancedMode 0" } },
             Case { R"("name": "reduceMotion", "value": false)", false, { "clip view motion 0", "preference reduceVisualizerMotion 0" } },
             Case { R"("name": "warnBeforeOverdub", "value": false)", true, { "warn 0", "preference skipStandaloneOverdubWarning 1" } },
             Case { R"("name": "warnBeforeOverdub", "value": false)", false, {} },
             Case { R"("name": "warnBeforeOverdub", "value": 0)", true, {} },
             Case { R"("name": "size", "value": 9)", false, { "size 4" } },
             Case { R"("name": "size", "value": 0)", false, { "size 1" } },
             Case { R"("name": "size", "value": -3)", false, { "size 1" } },
             Case { R"("name": "size", "value": 3)", false, { "size 3" } },
             Case { R"("name": "size")", false, { "size 2" } },
             Case { R"("name": "automaticUpdates", "value": "true")", false, {} },
             Case { R"("name": "somethingElse", "value": true)", false, {} },
         })
    {
        FakeCommandEditor editor;
        editor.processor.standaloneMain = c.standaloneMain;
        sendAction (editor, "preference", (juce::String (", ") + c.payload).toRawUTF8());
        EXPECT_EQ (editor.layout.calls, c.calls) << c.payload;
        EXPECT_EQ (editor.forcedPublishes(), 1) << c.payload;
    }
}

TEST (LayoutCommands, OnlyTheLatestAutomaticUpdateRequestSetsTheNotice)
{
    FakeCommandEditor editor;
    sendAction (editor, "preference", R"(, "name": "automaticUpdates", "value": true)");
    EXPECT_EQ (editor.layout.updateNotice, "");
    sendAction (editor, "preference", R"(, "name": "automaticUpdates", "value": false)");
    ASSERT_EQ (editor.layout.updateAnswers.size(), 2u);
    const auto publishesBefore = editor.publishes.size();

    // Answers come on any thread; the first one is stale when it lands.
    editor.layout.updateNotice = "untouched";
    std::thread ([&] { editor.layout.updateAnswers[0] (false); }).join();
    drainPostedMessages();
    EXPECT_EQ (editor.layout.updateNotice, "untouched");

    std::thread ([&] { editor.layout.updateAnswers[1] (false); }).join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.layout.updateNotice != "untouched"; }));
    EXPECT_EQ (editor.layout.updateNotice, "Could not save this setting. Please try again.");
    // The fake editor has no page host: no publish.
    EXPECT_EQ (editor.publishes.size(), publishesBefore);

    // An answer that arrives after the editor is gone changes nothing.
    sendAction (editor, "preference", R"(, "name": "automaticUpdates", "value": true)");
    editor.aliveFlag.reset();
    editor.layout.updateNotice = "kept";
    editor.layout.updateAnswers[2] (true);
    drainPostedMessages();
    EXPECT_EQ (editor.layout.updateNotice, "kept");
}
} // namespace
} // namespace teqo::test
