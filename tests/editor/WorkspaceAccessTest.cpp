#include "editor/WorkspaceAccess.h"
#include "tests/support/TestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <functional>

namespace teqo
{
namespace
{
using workspaceJson::object;

struct DerivationCase
{
    const char* name;
    std::function<void (WorkspaceAccessInputs&)> given;
    std::function<void (const WorkspaceAccessDecision&)> expect;
};

class AccessDerivations : public ::testing::TestWithParam<DerivationCase> {};

TEST_P (AccessDerivations, FollowTheSessionAndThePage)
{
    WorkspaceAccessInputs inputs;
    GetParam().given (inputs);
    GetParam().expect (decideWorkspaceAccess (inputs));
}

void signedInWithPage (WorkspaceAccessInputs& in)
{
    in.signedIn = true;
    in.pageExists = true;
}

INSTANTIATE_TEST_SUITE_P (
    Table, AccessDerivations,
    ::testing::Values (
        DerivationCase { "signedOutBeforeTheSignInPage", [] (auto&) {},
                         [] (const auto& d)
                         {
                             EXPECT_TRUE (d.awaitingSignIn);
                             EXPECT_TRUE (d.showCard);
                             ASSERT_TRUE (d.card.has_value());
                             EXPECT_TRUE (d.card->opening && d.card->awaitingSignIn);
                         } },
        DerivationCase { "signedOutWithThePresentedSignInPage",
                         [] (auto& in)
                         {
                             in.signInPageExists = in.signInPagePresented = true;
                             in.pageExists = true;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_FALSE (d.awaitingSignIn);
                             EXPECT_FALSE (d.showCard);
                             ASSERT_TRUE (d.card.has_value());
                             EXPECT_FALSE (d.card->awaitingSignIn);
                         } },
        DerivationCase { "signedOutWithoutAnyPageLeavesTheCard", [] (auto& in) { in.signInPageExists = in.signInPagePresented = true; },
                         [] (const auto& d) { EXPECT_FALSE (d.card.has_value()); } },
        DerivationCase { "checkingASavedSession",
                         [] (auto& in)
                         {
                             in.signInPageExists = in.signInPagePresented = true;
                             in.processor.signInBusy = true;
                             in.processor.signInAction = "checking";
                         },
                         [] (const auto& d)
                         {
                             EXPECT_TRUE (d.checking);
                             EXPECT_TRUE (d.awaitingSignIn);
                             EXPECT_TRUE (d.showCard);
                         } },
        DerivationCase { "presentedNotRevealed",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.pagePresented = true;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_TRUE (d.showCard);
                             EXPECT_FALSE (d.coverPageOnly);
                             EXPECT_TRUE (d.card->opening);
                         } },
        DerivationCase { "presentedAndRevealed",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.pagePresented = true;
                             in.flags.workspaceRevealed = true;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_FALSE (d.showCard);
                             EXPECT_TRUE (d.coverPageOnly);
                             EXPECT_FALSE (d.card->opening);
                         } },
        DerivationCase { "loading",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.pageLoading = true;
                             in.processor.sourceAudio = true;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_TRUE (d.card->opening);
                             EXPECT_FALSE (d.coverPageOnly);
                             EXPECT_FALSE (d.recovery.canExportOriginal) << "no recovery while loading";
                         } },
        DerivationCase { "failedWithAClip",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.processor.sourceAudio = true;
                             in.processor.processedResult = true;
                             in.processor.processedLength = 10;
                             in.processor.standalone = true;
                             in.processor.standaloneClipLength = 10;
                             in.processor.clipPlaying = true;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_FALSE (d.card->opening);
                             EXPECT_TRUE (d.coverPageOnly);
                             EXPECT_TRUE (d.recovery.canExportOriginal && d.recovery.canExportClip && d.recovery.canPlay && d.recovery.playing);
                         } },
        DerivationCase { "failedRightAfterAFreshSignIn",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.processor.sourceAudio = true;
                             in.flags.freshSignIn = true;
                         },
                         [] (const auto& d) { EXPECT_FALSE (d.coverPageOnly); } },
        DerivationCase { "failedWhileRecording",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.flags.freshSignIn = true;
                             in.processor.recording = in.processor.sourceAudio = in.processor.processedResult = true;
                             in.processor.processedLength = 10;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_TRUE (d.coverPageOnly);
                             EXPECT_FALSE (d.recovery.canExportOriginal || d.recovery.canExportClip);
                         } },
        DerivationCase { "jobPlacingItsResult",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.processor.jobRunning = true;
                             in.processor.jobPhase = 3;
                             in.processor.processedResult = true;
                             in.processor.processedLength = 10;
                         },
                         [] (const auto& d)
                         {
                             EXPECT_FALSE (d.card->canCancel);
                             EXPECT_FALSE (d.card->cancelPending);
                             EXPECT_FALSE (d.recovery.canExportClip) << "not while a job runs";
                         } },
        DerivationCase { "jobCancelling",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.processor.jobRunning = true;
                             in.processor.jobPhase = 7;
                         },
                         [] (const auto& d) { EXPECT_TRUE (d.card->cancelPending && ! d.card->canCancel); } },
        DerivationCase { "jobUploading",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.processor.jobRunning = true;
                             in.processor.jobPhase = 2;
                         },
                         [] (const auto& d) { EXPECT_TRUE (d.card->canCancel && ! d.card->cancelPending); } },
        DerivationCase { "cancelRequested",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.processor.jobRunning = in.processor.cancelRequested = true;
                             in.processor.jobPhase = 2;
                         },
                         [] (const auto& d) { EXPECT_TRUE (d.card->cancelPending && ! d.card->canCancel); } },
        DerivationCase { "unsupportedPage",
                         [] (auto& in)
                         {
                             signedInWithPage (in);
                             in.pageUnsupported = true;
                         },
                         [] (const auto& d) { EXPECT_TRUE (d.card->updateRequired); } }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (WorkspacePageVisibility, FollowsTheSessionThePaymentPageAndTheCard)
{
    WorkspaceAccessInputs in;
    in.pageExists = true;
    in.pageLoading = true;
    auto decision = decideWorkspaceAccess (in);
    EXPECT_FALSE (workspacePageVisible (in, decision, {}, true, true)) << "signed out";

    in.signedIn = true;
    decision = decideWorkspaceAccess (in);
    EXPECT_TRUE (workspacePageVisible (in, decision, {}, true, true)) << "loading under the attached card";
    EXPECT_FALSE (workspacePageVisible (in, decision, {}, false, true));
    EXPECT_FALSE (workspacePageVisible (in, decision, {}, true, false));

    in.paymentVisible = true;
    EXPECT_TRUE (workspacePageVisible (in, decision, "subscription", true, true));
    EXPECT_FALSE (workspacePageVisible (in, decision, "credits-100", true, true));

    in.pageLoading = false;
    in.pagePresented = true;
    decision = decideWorkspaceAccess (in);
    EXPECT_TRUE (workspacePageVisible (in, decision, "subscription", false, false));
}

//==============================================================================
struct FakePage : WorkspacePageAccess
{
    bool ready = true, presented = false, loading = false, unsupported = false, modelDisplay = true, visible = false;
    int resets = 0, publishes = 0, retries = 0;

    bool isPageReady() const override { return ready; }
    bool isPagePresented() const override { return presented; }
    bool isPageLoading() const override { return loading; }
    bool isPageUnsupported() const override { return unsupported; }
    bool hasModelDisplay() const override { return modelDisplay; }
    void markLoading() override { loading = true; }
    void resetPresentation() override
    {
        ++resets;
        presented = false;
    }
    void publish (bool) override { ++publishes; }
    juce::Rectangle<int> pageBounds() const override { return { 0, 0, 800, 500 }; }
    void setPageVisible (bool shouldShow) override { visible = shouldShow; }
    void retryLoading() override { ++retries; }
};

struct FakeDrawer : DrawerAccess
{
    bool open = false;
    juce::var restored;
    int restores = 0;

    bool isOpen() const override { return open; }
    juce::var presentation() const override { return object ({ { "open", true }, { "page", "account" } }); }
    void restorePresentation (const juce::var& value) override
    {
        restored = value;
        ++restores;
    }
    void setOpen (bool shouldOpen, bool) override { open = shouldOpen; }
};

struct FakeAccessEditor : WorkspaceAccessEditor
{
    juce::Component component;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    WorkspaceConnectionOverlay card { component };
    std::optional<FakePage> page { std::in_place };
    FakeDrawer drawerState;
    bool signedIn = true;
    WorkspaceRevealFlags flags;
    AccessProcessorState processor;
    bool signInPage = false, signInPresented = false;
    int signInPageShown = 0, paylinksClosed = 0, catalogLoads = 0, statusLabelHidden = 0;
    std::vector<juce::String> paylinksOpened;
    juce::var savedPresentation;

    FakeAccessEditor()
    {
        component.setBounds (0, 0, 900, 700);
        processor.accountName = "bob";
    }

    juce::Component& editorComponent() override { return component; }
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive; }
    bool signedInWithProcessorSession() override { return signedIn; }
    WorkspaceRevealFlags& revealFlags() override { return flags; }
    AccessProcessorState accessProcessorState() override { return processor; }
    bool reduceMotion() override { return false; }
    juce::String statusMessage() override { return "Status."; }
    WorkspacePageAccess* workspacePage() override { return page ? &*page : nullptr; }
    WorkspaceConnectionOverlay& connectionCard() override { return card; }
    DrawerAccess* drawer() override { return &drawerState; }
    bool hasSignInPage() override { return signInPage; }
    bool signInPagePresented() override { return signInPresented; }
    void showSignInPageInFront() override { ++signInPageShown; }
    bool paymentPageVisible() override { return false; }
    juce::String paymentPagePlan() override { return {}; }
    void closeWorkspacePaylink() override { ++paylinksClosed; }
    void openWorkspacePaylink (const juce::String& key, bool, bool) override { paylinksOpened.push_back (key); }
    juce::var savedWorkspacePresentation() override { return savedPresentation; }
    void setSavedWorkspacePresentation (const juce::var& value) override { savedPresentation = value; }
    void loadPublicCatalog() override { ++catalogLoads; }
    void updateWorkspaceTimelineLayout() override {}
    void hideStatusLabel() override { ++statusLabelHidden; }
};

class AccessUpdates : public ::testing::Test
{
protected:
    FakeAccessEditor editor;

    // Runs posted calls until the reveal has run (or nothing is posted any more).
    bool revealRan()
    {
        return test::runMessageLoopUntil ([this] { return ! editor.flags.workspaceRevealPosted; });
    }

    // Runs the message loop until every call posted before this one has run.
    static bool postedCallsRan()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return test::runMessageLoopUntil ([done] { return *done; });
    }
};

TEST_F (AccessUpdates, RevealsAPresentedPageOnceAndThenHidesTheCard)
{
    editor.page->presented = true;
    editor.savedPresentation = object ({ { "drawer", object ({ { "open", true } }) }, { "checkout", "plan-pro" }, { "account", "bob" } });

    updateWorkspaceAccess (editor);
    updateWorkspaceAccess (editor);
    EXPECT_TRUE (editor.flags.workspaceRevealPosted);
    EXPECT_TRUE (editor.card.shown) << "opening until revealed";
    EXPECT_EQ (editor.catalogLoads, 0) << "the page has its own model display";

    ASSERT_TRUE (revealRan());
    EXPECT_EQ (editor.drawerState.restores, 1);
    EXPECT_EQ (juce::JSON::toString (editor.drawerState.restored, true), R"({"open": true})");
    EXPECT_EQ (editor.paylinksOpened, std::vector<juce::String> { "plan-pro" });
    EXPECT_TRUE (editor.flags.workspaceRevealed && editor.flags.workspaceRevealedOnce);
    EXPECT_FALSE (editor.card.shown);
    EXPECT_TRUE (editor.page->visible);

    // Presented and revealed: further updates reveal nothing more.
    updateWorkspaceAccess (editor);
    EXPECT_FALSE (editor.flags.workspaceRevealPosted);
    EXPECT_EQ (editor.drawerState.restores, 1);
}

TEST_F (AccessUpdates, AnEmptyCheckoutOpensNoPaymentPage)
{
    editor.page->presented = true;
    editor.savedPresentation = object ({ { "checkout", "" } });
    updateWorkspaceAccess (editor);
    ASSERT_TRUE (revealRan());
    EXPECT_TRUE (editor.paylinksOpened.empty());
    EXPECT_TRUE (editor.flags.workspaceRevealed);
}

TEST_F (AccessUpdates, ARevealAfterSignOutDoesNothingUntilTheNextUpdateClearsIt)
{
    editor.page->presented = true;
    updateWorkspaceAccess (editor);
    ASSERT_TRUE (editor.flags.workspaceRevealPosted);

    editor.signedIn = false;
    // The posted reveal runs: inert, its flag left set.
    ASSERT_TRUE (postedCallsRan());
    EXPECT_EQ (editor.drawerState.restores, 0);
    EXPECT_TRUE (editor.flags.workspaceRevealPosted);
    EXPECT_FALSE (editor.flags.workspaceRevealed);

    updateWorkspaceAccess (editor);
    EXPECT_FALSE (editor.flags.workspaceRevealPosted);
    EXPECT_EQ (editor.page->resets, 1) << "the signed-in page's presentation ended";
    EXPECT_TRUE (editor.page->loading);
    EXPECT_FALSE (editor.page->visible);
    EXPECT_EQ (editor.paylinksClosed, 1);
    EXPECT_EQ (editor.statusLabelHidden, 1);
}

TEST_F (AccessUpdates, ARevealForAnEditorThatWentIsDropped)
{
    editor.page->presented = true;
    updateWorkspaceAccess (editor);
    editor.alive->store (false);
    ASSERT_TRUE (postedCallsRan());
    EXPECT_EQ (editor.drawerState.restores, 0);
    EXPECT_TRUE (editor.flags.workspaceRevealPosted);
}

TEST_F (AccessUpdates, AnOpenDrawerIsKeptInTheSavedPresentationWhenThePageStopsBeingPresented)
{
    for (const auto& saved : { juce::var ("not an object"), juce::var (juce::Array<juce::var> { 1 }), juce::var() })
    {
        editor.savedPresentation = saved;
        editor.drawerState.open = true;
        editor.page->presented = false;
        updateWorkspaceAccess (editor);

        EXPECT_EQ (juce::JSON::toString (editor.savedPresentation, true), R"({"drawer": {"open": true, "page": "account"}, "account": "bob"})");
        EXPECT_FALSE (editor.drawerState.open);
    }

    // Other keys of an object are kept.
    editor.savedPresentation = object ({ { "checkout", "plan-pro" } });
    editor.drawerState.open = true;
    updateWorkspaceAccess (editor);
    EXPECT_EQ (juce::JSON::toString (editor.savedPresentation, true),
               R"({"checkout": "plan-pro", "drawer": {"open": true, "page": "account"}, "account": "bob"})");
}

TEST_F (AccessUpdates, ASavedDrawerAndCheckoutReopenOnceAndOnlyForTheirAccount)
{
    struct Case
    {
        const char* name;
        juce::String signedInAccount;
        bool reopened;
    };

    for (const auto& c : { Case { "the account that left them", "bob", true }, Case { "another account", "alice", false },
                           Case { "signed out of the processor", "", false } })
    {
        SCOPED_TRACE (c.name);
        FakeAccessEditor fresh;
        fresh.processor.accountName = c.signedInAccount;
        fresh.savedPresentation = object ({ { "notice", "kept" }, { "drawer", object ({ { "open", true } }) },
                                            { "checkout", "plan-pro" }, { "account", "bob" } });
        fresh.page->presented = true;
        updateWorkspaceAccess (fresh);
        ASSERT_TRUE (test::runMessageLoopUntil ([&fresh] { return ! fresh.flags.workspaceRevealPosted; }));

        EXPECT_EQ (fresh.paylinksOpened.size(), c.reopened ? 1u : 0u);
        EXPECT_EQ (fresh.drawerState.restored.isObject(), c.reopened);
        EXPECT_EQ (juce::JSON::toString (fresh.savedPresentation, true), R"({"notice": "kept", "account": "bob"})") << "used up";

        // The page reloads (or the workspace is retried): presented again, revealed again.
        fresh.page->resetPresentation();
        updateWorkspaceAccess (fresh);
        fresh.page->presented = true;
        fresh.page->loading = false;
        updateWorkspaceAccess (fresh);
        ASSERT_TRUE (test::runMessageLoopUntil ([&fresh] { return fresh.flags.workspaceRevealed; }));

        EXPECT_EQ (fresh.paylinksOpened.size(), c.reopened ? 1u : 0u) << "no second checkout";
        EXPECT_EQ (fresh.drawerState.restores, 2);
        EXPECT_FALSE (fresh.drawerState.restored.isObject()) << "no second drawer";
    }
}

TEST_F (AccessUpdates, SignedOutTheCardCoversTheEditorUntilTheSignInPageIsPresented)
{
    editor.signedIn = false;
    editor.page.reset();
    updateWorkspaceAccess (editor);
    EXPECT_TRUE (editor.card.shown);
    EXPECT_TRUE (editor.card.isAwaitingSignIn());
    EXPECT_EQ (editor.card.area, editor.component.getLocalBounds());

    editor.signInPage = editor.signInPresented = true;
    updateWorkspaceAccess (editor);
    EXPECT_FALSE (editor.card.shown);
    EXPECT_EQ (editor.signInPageShown, 1);
}

TEST_F (AccessUpdates, AFirstSignInLoadsThePublicCatalogForAPageWithoutModelDisplay)
{
    editor.page->modelDisplay = false;
    updateWorkspaceAccess (editor);
    updateWorkspaceAccess (editor);
    EXPECT_EQ (editor.catalogLoads, 1);
    EXPECT_TRUE (editor.flags.workspaceSignedIn);
}
} // namespace
} // namespace teqo

namespace teqo
{
namespace
{
TEST_F (AccessUpdates, TheCardsHooksRetryCancelAndRefreshWhileTheEditorLives)
{
    std::vector<juce::String> commands;
    wireConnectionCardHooks (editor, [&] (const juce::var& command) { commands.push_back (juce::JSON::toString (command, true)); });
    editor.page->presented = true;

    editor.card.onRetry();
    EXPECT_EQ (editor.page->retries, 1);

    editor.card.onCancel();
    EXPECT_EQ (commands, std::vector<juce::String> { R"({"version": 1, "action": "cancel"})" });
    EXPECT_TRUE (editor.flags.workspaceRevealPosted) << "the cancel updated the access state";

    editor.flags.workspaceRevealPosted = false;
    editor.card.onAccessRefresh();
    EXPECT_TRUE (editor.flags.workspaceRevealPosted);

    editor.alive->store (false);
    editor.flags.workspaceRevealPosted = false;
    editor.card.onRetry();
    editor.card.onCancel();
    editor.card.onAccessRefresh();
    EXPECT_EQ (editor.page->retries, 1);
    EXPECT_EQ (commands.size(), 1u);
    EXPECT_FALSE (editor.flags.workspaceRevealPosted);
}
} // namespace
} // namespace teqo
