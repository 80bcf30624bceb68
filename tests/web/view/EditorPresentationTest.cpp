#include "tests/web/view/EditorTestSupport.h"

// What the open editor shows over its page: the payment page beside the strip, and a checkout
// left open by the previous editor.

namespace
{
using teqo::test::EditorHarness;
using teqo::test::runMessageLoopUntil;

class EditorPresentation : public ::testing::Test
{
protected:
    void SetUp() override { TEQO_REQUIRE_DISPLAY(); }
};

TEST_F (EditorPresentation, ThePaymentPageLeavesTheStripAndItsStopButtonFreeDuringATake)
{
    EditorHarness h;
    auto& editor = h.openOnPresentedPage();
    editor.setSize (975, 905);
    h.processor->recordData = true;

    editor.openWorkspacePaylink ("subscription", false, false);
    ASSERT_TRUE (editor.billing->paymentPageVisible());
    editor.updateWorkspaceTimelineLayout();
    ASSERT_GT (editor.stripHeight, 0) << "a take shows the strip";

    const auto page = editor.billing->paymentPage()->view().getBounds();
    const auto& recordGroup = editor.controls->recordGroup();
    EXPECT_EQ (page.getBottom(), 905 - editor.stripHeight);
    EXPECT_EQ (page.getWidth(), 975);
    EXPECT_TRUE (recordGroup.isVisible());
    EXPECT_FALSE (page.intersects (recordGroup.getBounds())) << page.toString() << " covers " << recordGroup.getBounds().toString();
}

// The page reports itself presented, and the editor reveals it (reopening what was left open).
// A page that was still loading may start over meanwhile; it then reports itself again.
void revealPage (AudioPluginAudioProcessorEditor& editor)
{
    ASSERT_TRUE (runMessageLoopUntil ([&editor]
    {
        if (! editor.pageHost->presented)
        {
            editor.pageHost->ready = true;
            editor.pageHost->presented = true;
            editor.pageHost->loading = false;
            editor.updateWorkspaceAccess();
        }

        return editor.reveal.workspaceRevealed;
    }, teqo::test::pageTimeoutMilliseconds));
}

TEST_F (EditorPresentation, ACheckoutLeftOpenReopensOnceAndOnlyForItsAccount)
{
    struct Case
    {
        const char* name;
        juce::String account, token;
        bool reopened;
    };

    for (const auto& c : { Case { "the same account", "bob", "tok", true }, Case { "another account", "alice", "other", false } })
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        h.openOnPresentedPage().openWorkspacePaylink ("subscription", false, false);
        ASSERT_TRUE (h.editor->billing->paymentPageVisible());
        h.close();

        h.signIn (c.account, c.token);
        auto& next = h.open();
        revealPage (next);
        EXPECT_EQ (next.billing->paymentPageVisible(), c.reopened);

        // Closed, then the page reloads: the checkout stays closed.
        next.closeWorkspacePaylink();
        next.pageHost->resetPresentation();
        next.updateWorkspaceAccess();
        revealPage (next);
        EXPECT_FALSE (next.billing->paymentPageVisible());
    }
}
} // namespace
