#include "tests/web/view/EditorTestSupport.h"

// What the open editor shows over its page: the payment page beside the strip.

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
} // namespace
