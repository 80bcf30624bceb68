#include "tests/support/TestSupport.h"
#include "tests/support/WebEngineProcesses.h"
#include "tests/web/view/TestPage.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <chrono>
#include <csignal>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
using teqo::test::runMessageLoopUntil;

// A plain view, as our account pages are: it keeps the framework's own error page, and records
// the failed loads the framework reports.
class PlainView final : public juce::WebBrowserComponent
{
public:
    bool pageLoadHadNetworkError (const juce::String&) override
    {
        ++failedLoads;
        return true;
    }

    int failedLoads = 0;
};

juce::String pageSaying (const juce::String& words)
{
    return "data:text/html,<body>" + words + "</body>";
}

bool shows (juce::WebBrowserComponent& view, const juce::String& words)
{
    return teqo::test::waitForPage (view, [&] (const juce::var& text) { return text.toString().contains (words); },
                                    "document.body.textContent");
}

// The engine the view started, of those the process has beside the ones it had before.
pid_t engineStartedSince (const std::vector<pid_t>& before)
{
    for (const auto engine : teqo::test::webEnginesOf (::getpid()))
        if (std::find (before.begin(), before.end(), engine) == before.end())
            return engine;

    return 0;
}

// Waits until the process has ended, without running the message loop: the view hears of it only
// after what the test does next.
bool endsWithin (pid_t pid, int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! teqo::test::hasEnded (pid))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

// Runs `close`; one that has not returned within the bound never will, so it ends the run with
// the verdict.
void closesWithin (std::chrono::milliseconds bound, const std::function<void()>& close)
{
    std::promise<void> closed;
    std::thread watch ([bound, done = closed.get_future()]
    {
        if (done.wait_for (bound) != std::future_status::ready)
        {
            std::cout << "FAILED: closing the view did not end within " << bound.count() << " ms" << std::endl;
            std::_Exit (1);
        }
    });

    close();
    closed.set_value();
    watch.join();
}

class WebEngineEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        window.setBounds (0, 0, 600, 400);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        view.reset();
        window.removeFromDesktop();
    }

    // A new view in the window showing a page; its engine's process.
    pid_t open (const juce::String& words)
    {
        const auto before = teqo::test::webEnginesOf (::getpid());
        view = std::make_unique<PlainView>();
        window.addAndMakeVisible (*view);
        view->setBounds (window.getLocalBounds());
        view->goToURL (pageSaying (words));
        return shows (*view, words) ? engineStartedSince (before) : 0;
    }

    juce::Component window;
    std::unique_ptr<PlainView> view;
};

// A web engine that dies (a crash, a kill) with its page open: the program goes on without a
// thread of it spinning, the view says that its page failed and loads pages again in a new
// engine, it closes within a bound, and a new view works.
TEST_F (WebEngineEnd, AKilledEngineLeavesTheProgramQuietAndTheViewLoadingAgain)
{
    const auto engine = open ("first page");
    ASSERT_NE (engine, 0) << "the view showed no page";
    const auto failedBefore = view->failedLoads;

    ASSERT_EQ (::kill (engine, SIGKILL), 0);
    ASSERT_TRUE (endsWithin (engine, 10000));

    // A script sent to the ended engine neither ends this process (SIGPIPE) nor waits for ever.
    std::optional<bool> scriptFailed;
    view->evaluateJavascript ("1", [&] (juce::WebBrowserComponent::EvaluationResult result) { scriptFailed = result.getError() != nullptr; });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return view->failedLoads > failedBefore; }, 10000)) << "the view never heard that its page failed";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return scriptFailed.has_value(); }, 10000));
    EXPECT_EQ (scriptFailed, std::optional<bool> (true));

    // A thread that spins takes a whole core.
    const auto processorBefore = teqo::test::processorSecondsOf (::getpid());
    teqo::test::runMessageLoopFor (2000);
    EXPECT_LT (teqo::test::processorSecondsOf (::getpid()) - processorBefore, 1.0) << "a thread of the program spins";

    // The framework's error page shows, in a new engine; the view's next page shows too.
    EXPECT_TRUE (shows (*view, "web engine has ended"));
    view->goToURL (pageSaying ("second page"));
    EXPECT_TRUE (shows (*view, "second page"));
    const auto engines = teqo::test::webEnginesOf (::getpid());
    ASSERT_EQ (engines.size(), 1u);
    EXPECT_NE (engines[0], engine);

    // Closed before it heard, the view does not wait for ever on its killed engine.
    ASSERT_EQ (::kill (engines[0], SIGKILL), 0);
    ASSERT_TRUE (endsWithin (engines[0], 10000));
    closesWithin (std::chrono::milliseconds (10000), [this] { view.reset(); });
    EXPECT_TRUE (teqo::test::webEnginesOf (::getpid()).empty()) << "the ended engine was reaped";

    EXPECT_NE (open ("third page"), 0) << "a new view shows its page";
}

// A hidden view's engine that dies is not replaced by one whose window would cover the views in
// front of it; its next page, once it shows, gets a new engine.
TEST_F (WebEngineEnd, AHiddenViewStartsANewEngineOnlyForItsNextPage)
{
    const auto engine = open ("first page");
    ASSERT_NE (engine, 0) << "the view showed no page";
    view->setVisible (false);
    const auto failedBefore = view->failedLoads;

    ASSERT_EQ (::kill (engine, SIGKILL), 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view->failedLoads > failedBefore; }, 10000));
    EXPECT_TRUE (teqo::test::webEnginesOf (::getpid()).empty());

    view->setVisible (true);
    view->goToURL (pageSaying ("second page"));
    EXPECT_TRUE (shows (*view, "second page"));
}
} // namespace
