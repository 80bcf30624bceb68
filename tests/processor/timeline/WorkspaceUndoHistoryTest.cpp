#include "processor/timeline/WorkspaceUndoHistory.h"

#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using History = teqo::WorkspaceUndoHistory;
using Edit = History::Edit;

// A geometry edit of clip `id` from `before` to `after`.
Edit move (const juce::String& id, int before, int after)
{
    Edit edit;
    edit.kind = Edit::geometry;
    edit.clipId = id;
    edit.label = "Move clip";
    edit.before = before;
    edit.after = after;
    return edit;
}

// A settings edit of clip "a" between two edit states written as JSON.
Edit settingsEdit (const char* before, const char* after)
{
    Edit edit;
    edit.kind = Edit::settings;
    edit.clipId = "a";
    edit.label = "Change clip settings";
    edit.before = juce::JSON::parse (before);
    edit.after = juce::JSON::parse (after);
    return edit;
}
} // namespace

TEST (WorkspaceUndoHistory, KeepsTheNewestSixtyFourEdits)
{
    History history;

    for (int i = 1; i <= 65; ++i)
        history.record (move ("a", i, i + 1000));

    EXPECT_EQ (history.size(), 64u);
    EXPECT_EQ (history.cursorPosition(), 64u);

    // The oldest kept is the second ever recorded.
    for (int i = 0; i < 63; ++i)
        history.advanced (false, history.next (false)->sequence);

    EXPECT_EQ (history.next (false)->sequence, 2u);
    EXPECT_EQ ((int) history.next (false)->before, 2);
}

TEST (WorkspaceUndoHistory, ANewEditDropsTheRedoBranch)
{
    History history;
    for (int i = 1; i <= 3; ++i)
        history.record (move ("a", i, i + 10));

    history.advanced (false, 3);
    history.advanced (false, 2);
    EXPECT_EQ (history.cursorPosition(), 1u);
    EXPECT_EQ (history.revision.load(), 2u);

    history.record (move ("a", 7, 8));
    EXPECT_EQ (history.size(), 2u);
    EXPECT_EQ (history.next (false)->sequence, 4u);
    EXPECT_FALSE (history.next (true).has_value());
    EXPECT_EQ (history.revision.load(), 2u) << "recording never moves the revision";
}

TEST (WorkspaceUndoHistory, AnEditThatChangesNothingLeavesEverythingAlone)
{
    struct Case
    {
        const char* name;
        Edit edit;
        bool recorded;
    };

    const Case cases[] {
        { "equal values", move ("a", 5, 5), false },
        { "only panelOpen", settingsEdit (R"({"workspace": {"presentation": {"panelOpen": false}}})", R"({"workspace": {"presentation": {"panelOpen": true}}})"), false },
        { "only panelSession", settingsEdit (R"({"workspace": {"presentation": {"panelSession": 1}}})", R"({"workspace": {"presentation": {"panelSession": 2}}})"), false },
        { "another part of the wizard", settingsEdit (R"({"workspace": {"presentation": {"wizard": {"step": 1}}}})", R"({"workspace": {"presentation": {"wizard": {"step": 2}}}})"), false },
        { "the pending voice", settingsEdit (R"({"workspace": {"presentation": {"pendingVoice": "A"}}})", R"({"workspace": {"presentation": {"pendingVoice": "B"}}})"), true },
        { "the wizard's draft", settingsEdit (R"({"workspace": {"presentation": {"wizard": {"draft": 1}}}})", R"({"workspace": {"presentation": {"wizard": {"draft": 2}}}})"), true },
        { "the voice", settingsEdit (R"({"voice": "A", "workspace": {}})", R"({"voice": "B", "workspace": {}})"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        History history;
        history.record (move ("a", 1, 2));
        history.record (move ("a", 2, 3));
        history.advanced (false, 2); // a redo branch of one edit

        history.record (c.edit);

        EXPECT_EQ (history.next (true).has_value(), ! c.recorded) << "a dropped edit keeps the redo branch";
        EXPECT_EQ (history.next (false)->sequence, c.recorded ? 3u : 1u);
        EXPECT_EQ (history.size(), 2u);
    }
}

TEST (WorkspaceUndoHistory, NothingIsRecordedWhileAnUndoIsApplied)
{
    History history;
    history.applying = true;
    history.record (move ("a", 1, 2));
    EXPECT_EQ (history.size(), 0u);
}

TEST (WorkspaceUndoHistory, NextAndAdvancedFollowTheCursor)
{
    History history;
    EXPECT_FALSE (history.next (false).has_value());
    EXPECT_FALSE (history.next (true).has_value());

    history.record (move ("a", 1, 2));
    history.record (move ("a", 2, 3));
    EXPECT_FALSE (history.next (true).has_value()) << "cursor at the end";

    // A stale sequence moves nothing.
    history.advanced (false, 1);
    EXPECT_EQ (history.cursorPosition(), 2u);
    EXPECT_EQ (history.revision.load(), 0u);

    history.advanced (false, 2);
    EXPECT_EQ (history.next (true)->sequence, 2u);
    history.advanced (true, 2);
    EXPECT_EQ (history.cursorPosition(), 2u);
    EXPECT_EQ (history.revision.load(), 2u);
}

TEST (WorkspaceUndoHistory, RetainsAndForgetsClips)
{
    History history;
    Edit shown;
    shown.kind = Edit::visibility;
    shown.label = "Record clip";
    shown.before = juce::JSON::parse (R"(["old"])");
    shown.after = juce::JSON::parse (R"(["take", "piece"])");
    history.record (move ("m", 1, 2));
    history.record (shown);
    history.advanced (false, 2); // the visibility edit is in the redo branch

    EXPECT_TRUE (history.retains ("piece")) << "listed only in a redo edit's after";
    EXPECT_TRUE (history.retains ("old"));
    EXPECT_TRUE (history.retains ("m"));
    EXPECT_FALSE (history.retains ("else"));

    history.forgetClip ("m");
    EXPECT_FALSE (history.retains ("m"));
    EXPECT_EQ (history.cursorPosition(), 0u);
    EXPECT_EQ (history.next (true)->label, "Record clip");

    history.clear();
    EXPECT_EQ (history.size(), 0u);
    EXPECT_EQ (history.revision.load(), 2u);
}

// In the plug-in every processor bound to one ARA document records into the document's history.
TEST (WorkspaceUndoHistory, ProcessorsOfOneDocumentShareOneHistory)
{
    struct SharingDocument final : teqo::AraDocumentController
    {
        bool isHostEditingDocument() const override { return false; }
        std::shared_ptr<History> sharedUndoHistory() const override { return history; }
        std::shared_ptr<History> history = std::make_shared<History>();
    };

    SharingDocument document;
    auto first = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    auto second = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    const auto own = first->undoHistory;
    ASSERT_NE (own, nullptr) << "made with the processor";

    first->bindToARA (document);
    second->bindToARA (document);

    EXPECT_EQ (first->undoHistory, document.history);
    EXPECT_EQ (second->undoHistory, document.history);

    first->beginWorkspaceEdit ("Change clip settings");
    first->cps = 12;
    first->endWorkspaceEdit();
    EXPECT_TRUE (second->undoHistory->next (false).has_value());
}
