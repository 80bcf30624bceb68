#include "tests/web/view/EditorTestSupport.h"

#include "tests/support/AudioTestFiles.h"
#include "workspace/WorkspaceCloneReferences.h"

// What the open editor shows over its page: the payment page beside the strip, a checkout left
// open by the previous editor, and the file dialogs that the page and the card open side by side.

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

// The file dialogs on screen, by title.
juce::StringArray openFileDialogs()
{
    juce::StringArray titles;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); dialog != nullptr && dialog->isVisible())
            titles.add (dialog->getName());

    titles.sort (false);
    return titles;
}

TEST_F (EditorPresentation, LocatingTheCloneReferenceAndExportingTheOriginalKeepTheirOwnDialogs)
{
    EditorHarness h;
    auto& editor = h.openOnPresentedPage();

    // A take to export.
    auto& processor = *h.processor;
    processor.prepareToPlay (44100.0, 512);
    const auto take = teqo::test::testSignal (1, 44100);
    processor.recordBuffer.copyFrom (0, 0, take, 0, 0, take.getNumSamples());
    processor.recordBufferLen = take.getNumSamples();

    // The clip's clone reference, saved and moved away since.
    const auto folder = h.home.folder.getChildFile ("references");
    const auto clone = juce::JSON::parse (R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "localId": "local-1", "name": "Me", "duration": 7.5})");
    const auto record = teqo::WorkspaceCloneReferences::write (clone, teqo::test::encodeAudio ("wav", teqo::test::testSignal (1, 3 * 44100), 44100.0, 16),
                                                               folder);
    processor.account.cloneReferences().put (record, processor.workspace.getClipId());
    juce::File (record["path"].toString()).deleteFile();

    editor.locateCloneReference();
    ASSERT_TRUE (runMessageLoopUntil ([] { return openFileDialogs().size() == 1; }));

    // "Export original" on the card while Locate is open.
    editor.exportWorkspaceOriginal();
    EXPECT_TRUE (runMessageLoopUntil ([] { return openFileDialogs().size() == 2; }))
        << "open: " << openFileDialogs().joinIntoString (", ");
    EXPECT_EQ (openFileDialogs(), juce::StringArray ({ "Export original audio", "Locate the saved Clone reference recording" }));
}
} // namespace
