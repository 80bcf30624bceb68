#include "platform/WorkspaceFileDrop.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using teqo::ReferenceDropView;

struct Delivery
{
    juce::StringArray paths;
    juce::String message;
};

// Records what a drop view reports to its owner.
struct RecordingDropOwner
{
    bool accepts = true;
    std::vector<Delivery> deliveries;
    std::vector<bool> hovers;

    ReferenceDropView::CanAccept canAccept() { return [this] { return accepts; }; }
    ReferenceDropView::OnFiles onFiles() { return [this] (const juce::StringArray& paths, const juce::String& message) { deliveries.push_back ({ paths, message }); }; }
    ReferenceDropView::OnHover onHover() { return [this] (bool hovered) { hovers.push_back (hovered); }; }
};

// A promise that completes when the test says so.
class FakePromise final : public teqo::FilePromiseReceiver
{
public:
    FakePromise (int types, int names) : fileTypes (types), fileNames (names) {}

    int numberOfFileTypes() const override { return fileTypes; }
    int numberOfFileNames() const override { return fileNames; }

    void receivePromisedFile (const juce::File& folder, std::function<void (const juce::File&)> done) override
    {
        destination = folder;
        completion = std::move (done);
    }

    void deliverFile()
    {
        const auto file = destination.getChildFile ("Lead Vocal.wav");
        file.replaceWithText ("RIFF");
        completion (file);
    }

    void fail() { completion (juce::File()); }

    const int fileTypes, fileNames;
    juce::File destination;
    std::function<void (const juce::File&)> completion;
};

// Scheduled callbacks that run only when the test moves time on.
struct SteppedSchedule
{
    std::vector<std::pair<int, std::function<void()>>> pending;

    ReferenceDropView::Schedule schedule()
    {
        return [this] (int milliseconds, std::function<void()> callback) { pending.emplace_back (milliseconds, std::move (callback)); };
    }

    void elapse()
    {
        for (auto& [milliseconds, callback] : std::exchange (pending, {}))
            callback();
    }
};

juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, 1, false };
}

//==============================================================================
enum class DropStep
{
    deliverFile,
    fail,
    timeOut,
    newerDrop,
    click,
    hide,
    detach
};

struct PromiseCase
{
    const char* name;
    int promises, fileTypes, fileNames;
    std::vector<DropStep> steps;
    std::vector<juce::String> expectedMessages; // one per delivery; "<file>" for a path without message
};

void PrintTo (const PromiseCase& c, std::ostream* os)
{
    *os << c.name;
}

const juce::String fileWithoutMessage = "<file>";
const juce::String fileAndOneAtATime = "<file>" + juce::String (ReferenceDropView::oneClipAtATime);

const std::vector<PromiseCase> promiseCases {
    { "FileArrives", 1, 1, 1, { DropStep::deliverFile, DropStep::timeOut }, { fileWithoutMessage } },
    { "HostError", 1, 1, 1, { DropStep::fail, DropStep::timeOut }, { ReferenceDropView::deliveryFailed } },
    { "TwoNamesDeliverTheFirstWithAMessage", 1, 1, 2, { DropStep::deliverFile }, { fileAndOneAtATime } },
    { "NeverArrivesTimesOutOnce", 1, 1, 1, { DropStep::timeOut, DropStep::deliverFile }, { ReferenceDropView::deliveryTimedOut } },
    { "TwoPromisedItemsRefusedAtOnce", 2, 1, 1, {}, { ReferenceDropView::oneClipAtATime } },
    { "TwoFileTypesRefusedAtOnce", 1, 2, 1, {}, { ReferenceDropView::oneClipAtATime } },
    { "NewerDropSilences", 1, 1, 1, { DropStep::newerDrop, DropStep::deliverFile, DropStep::timeOut }, { fileWithoutMessage } },
    { "ClickSilences", 1, 1, 1, { DropStep::click, DropStep::deliverFile, DropStep::timeOut }, {} },
    { "HideSilences", 1, 1, 1, { DropStep::hide, DropStep::timeOut, DropStep::deliverFile }, {} },
    { "DetachSilences", 1, 1, 1, { DropStep::detach, DropStep::deliverFile, DropStep::timeOut }, {} },
};

class PromisedDrop : public testing::TestWithParam<PromiseCase> {};

TEST_P (PromisedDrop, DeliversEachMessageOnceAndAlwaysCleansUp)
{
    const auto& test = GetParam();
    const auto root = teqo::test::temporaryHome().getChildFile ("tmp");
    ASSERT_TRUE (root.createDirectory());

    RecordingDropOwner owner;
    SteppedSchedule clock;
    juce::Component page;
    page.setSize (400, 300);
    auto view = std::make_unique<ReferenceDropView> (owner.canAccept(), owner.onFiles(), owner.onHover(), nullptr);
    view->setPromiseEnvironment (clock.schedule(), root);
    page.addAndMakeVisible (*view);
    view->setBounds (page.getLocalBounds());

    teqo::DropOffer offer;
    std::vector<std::shared_ptr<FakePromise>> promises;

    for (int index = 0; index < test.promises; ++index)
    {
        promises.push_back (std::make_shared<FakePromise> (test.fileTypes, test.fileNames));
        offer.promises.push_back (promises.back());
    }

    ASSERT_TRUE (view->performDrop (offer, { 10, 10 }));
    EXPECT_EQ (owner.hovers, (std::vector<bool> { false }));

    for (const auto step : test.steps)
    {
        switch (step)
        {
            case DropStep::deliverFile: promises.front()->deliverFile(); break;
            case DropStep::fail: promises.front()->fail(); break;
            case DropStep::timeOut: clock.elapse(); break;
            case DropStep::newerDrop: view->performDrop ({ { "/tmp/newer.wav" }, {} }, { 10, 10 }); break;
            case DropStep::click: view->mouseDown (mouseEventOn (*view, { 10.0f, 10.0f })); break;
            case DropStep::hide: view->hideView(); break;
            case DropStep::detach: view.reset(); break;
        }
    }

    std::vector<juce::String> messages;
    for (const auto& delivery : owner.deliveries)
    {
        const auto pathPart = delivery.paths.size() == 1 && delivery.paths[0].contains ("TeqoReferenceDrop-") ? fileWithoutMessage : juce::String();
        messages.push_back (delivery.paths.size() == 1 && pathPart.isEmpty() ? fileWithoutMessage : pathPart + delivery.message);
    }

    EXPECT_EQ (messages, test.expectedMessages);

    clock.elapse();
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "the temporary folder is gone";
}

INSTANTIATE_TEST_SUITE_P (Promises, PromisedDrop, testing::ValuesIn (promiseCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PromisedDrop, AFolderThatCannotBeMadeIsReported)
{
    RecordingDropOwner owner;
    SteppedSchedule clock;
    ReferenceDropView view (owner.canAccept(), owner.onFiles(), owner.onHover(), nullptr);
    const auto notAFolder = teqo::test::temporaryHome().getChildFile ("plain-file");
    notAFolder.create();
    view.setPromiseEnvironment (clock.schedule(), notAFolder);
    view.setSize (100, 100);

    teqo::DropOffer offer;
    offer.promises.push_back (std::make_shared<FakePromise> (1, 1));
    ASSERT_TRUE (view.performDrop (offer, { 5, 5 }));

    ASSERT_EQ (owner.deliveries.size(), 1u);
    EXPECT_TRUE (owner.deliveries[0].paths.isEmpty());
    EXPECT_EQ (owner.deliveries[0].message, ReferenceDropView::folderFailed);
}

//==============================================================================
// A native component that takes audio files, the way the waveform view does: the framework hands
// it the drags over it (an enter is always followed by a move), and it hands them on to the drop
// view over it.
struct WaveformLike final : public juce::Component,
                            public juce::FileDragAndDropTarget
{
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragMove (const juce::StringArray& files, int x, int y) override
    {
        if (auto* view = dropView())
            view->fileDragMove (files, x, y);
    }

    void fileDragExit (const juce::StringArray& files) override
    {
        if (auto* view = dropView())
            view->fileDragExit (files);
    }

    void filesDropped (const juce::StringArray& files, int x, int y) override
    {
        if (auto* view = dropView(); view == nullptr || ! view->performDrop ({ files, {} }, { x, y }))
            ++ownDrops;
    }

    void mouseDown (const juce::MouseEvent&) override { ++clicks; }

    teqo::ReferenceDropView* dropView() const { return drop != nullptr ? drop->getView() : nullptr; }

    teqo::WorkspaceFileDrop* drop = nullptr;
    int ownDrops = 0;
    int clicks = 0;
};

struct NativeDropFixture : testing::Test
{
    void SetUp() override
    {
        if (! teqo::test::hasDisplay())
            GTEST_SKIP() << "No X display; run the tests under Xvfb.";

        window.setSize (400, 300);
        window.addAndMakeVisible (target);
        target.setBounds (50, 40, 200, 100);
        window.addToDesktop (0);
        window.setVisible (true);

        target.drop = &drop;
        ASSERT_TRUE (drop.attach (target, owner.canAccept(), owner.onFiles(), owner.onHover()));
        drop.update (target.getLocalBounds(), 12.0);
    }

    void TearDown() override
    {
        drop.detach();
        window.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    static juce::ComponentPeer::DragInfo dragOf (juce::Point<int> position)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = { "/music/lead.wav", "/music/double.wav" };
        info.position = position;
        return info;
    }

    juce::Component window;
    WaveformLike target;
    RecordingDropOwner owner;
    teqo::WorkspaceFileDrop drop;
};

TEST_F (NativeDropFixture, TwoFilesArriveThroughThePeerWithHoverOnAndOff)
{
    const auto centre = target.getBounds().getCentre();

    EXPECT_TRUE (peer().handleDragMove (dragOf (centre)));
    EXPECT_EQ (owner.hovers, (std::vector<bool> { true }));

    EXPECT_TRUE (peer().handleDragDrop (dragOf (centre)));
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! owner.deliveries.empty(); }));
    ASSERT_EQ (owner.deliveries.size(), 1u);
    EXPECT_EQ (owner.deliveries[0].paths, (juce::StringArray { "/music/lead.wav", "/music/double.wav" }));
    EXPECT_TRUE (owner.deliveries[0].message.isEmpty());
    EXPECT_FALSE (owner.hovers.back());
    EXPECT_EQ (target.ownDrops, 0) << "the drop view took it";
}

TEST_F (NativeDropFixture, TheRoundedCornerRefusesDropsAndPassesClicks)
{
    const auto corner = target.getPosition().translated (1, 1);

    EXPECT_EQ (window.getComponentAt (corner), &target);
    peer().handleDragDrop (dragOf (corner));
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return target.ownDrops == 1; }));
    EXPECT_TRUE (owner.deliveries.empty()) << "the drop went past the view to the component";

    // Presses inside the area reach the component as if the view were not there.
    auto* view = drop.getView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (window.getComponentAt (target.getBounds().getCentre()), &target);
    view->mouseDown (mouseEventOn (*view, { 100.0f, 50.0f }));
    EXPECT_EQ (target.clicks, 1);
}

TEST_F (NativeDropFixture, APolicyThatSaysNoHidesTheView)
{
    owner.accepts = false;
    drop.update (target.getLocalBounds(), 12.0);

    ASSERT_NE (drop.getView(), nullptr);
    EXPECT_FALSE (drop.getView()->isVisible());
    EXPECT_EQ (window.getComponentAt (target.getBounds().getCentre()), &target);
}

TEST_F (NativeDropFixture, AnEmptyAreaHidesTheViewAndEndsTheHoverOnce)
{
    ASSERT_TRUE (drop.getView()->isVisible());

    drop.update (target.getLocalBounds().withWidth (0), 12.0);
    drop.update (target.getLocalBounds().withWidth (0), 12.0);

    EXPECT_FALSE (drop.getView()->isVisible());
    EXPECT_EQ (owner.hovers, (std::vector<bool> { false }));
}

TEST_F (NativeDropFixture, AComponentOffScreenCannotBeAttached)
{
    WaveformLike offScreen;
    teqo::WorkspaceFileDrop other;
    EXPECT_FALSE (other.attach (offScreen, owner.canAccept(), owner.onFiles(), owner.onHover()));
    EXPECT_EQ (other.getView(), nullptr);
}
} // namespace

namespace
{
TEST (BrowserDrop, CoversThePageOnceItsWindowExists)
{
    TEQO_REQUIRE_DISPLAY();

    RecordingDropOwner owner;
    juce::Component browser;
    browser.setSize (300, 200);
    teqo::WorkspaceFileDrop drop;
    EXPECT_FALSE (drop.attachToBrowser (browser, owner.canAccept(), owner.onFiles(), owner.onHover())) << "no page window yet";

    juce::XEmbedComponent pageWindow (false, false);
    browser.addAndMakeVisible (pageWindow);
    pageWindow.setBounds (browser.getLocalBounds());
    ASSERT_TRUE (drop.attachToBrowser (browser, owner.canAccept(), owner.onFiles(), owner.onHover()));

    auto* view = drop.getView();
    ASSERT_NE (view, nullptr);
    EXPECT_TRUE (view->isVisible());
    EXPECT_EQ (view->getBounds(), browser.getLocalBounds());
    EXPECT_EQ (browser.getChildren().getLast(), view);

    // Any file offered over the page is the page's to judge.
    EXPECT_TRUE (view->isInterestedInFileDrag ({ "/music/notes.txt" }));
    view->filesDropped ({ "/music/lead.wav" }, 5, 5);
    ASSERT_EQ (owner.deliveries.size(), 1u);
    EXPECT_EQ (owner.deliveries[0].paths, juce::StringArray { "/music/lead.wav" });

    drop.detach();
    EXPECT_EQ (browser.getNumChildComponents(), 1);
    browser.removeChildComponent (&pageWindow);
}
} // namespace
