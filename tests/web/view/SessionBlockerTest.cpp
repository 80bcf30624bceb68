// The session controller's busy overlay over the workspace's web view, with real input from the
// X server: WebKitGTK draws the page in a native window of its own inside the program's window,
// which a plain child component cannot cover.

#include "standalone/StandaloneSessions.h"

#include "tests/standalone/FakeSessionHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
using teqo::StandaloneSessions;
using teqo::test::runMessageLoopUntil;
using Resource = juce::WebBrowserComponent::Resource;

// Input as the X server's test extension makes it: it reaches whichever window is under the
// pointer or has the focus, as a user's would.
class FakeInput
{
public:
    FakeInput()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = reinterpret_cast<void* (*) (const char*)> (::dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XCloseDisplay"));
        flush = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XFlush"));
        keycode = reinterpret_cast<unsigned char (*) (void*, unsigned long)> (::dlsym (x11, "XKeysymToKeycode"));
        motion = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (::dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (::dlsym (xtst, "XTestFakeButtonEvent"));
        key = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (::dlsym (xtst, "XTestFakeKeyEvent"));

        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && keycode != nullptr && motion != nullptr
            && button != nullptr && key != nullptr)
            display = openDisplay (nullptr);
    }

    ~FakeInput()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool ready() const { return display != nullptr; }

    void click (juce::Point<int> where)
    {
        motion (display, -1, where.x, where.y, 0);
        button (display, 1, 1, 0);
        button (display, 1, 0, 0);
        flush (display);
    }

    // Presses a key (an X key symbol), with Control held when asked.
    void type (unsigned long symbol, bool control = false)
    {
        const auto controlKey = keycode (display, 0xffe3);

        if (control)
            key (display, controlKey, 1, 0);

        key (display, keycode (display, symbol), 1, 0);
        key (display, keycode (display, symbol), 0, 0);

        if (control)
            key (display, controlKey, 0, 0);

        flush (display);
    }

private:
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*flush) (void*) = nullptr;
    unsigned char (*keycode) (void*, unsigned long) = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned int, int, unsigned long) = nullptr;
    int (*key) (void*, unsigned int, int, unsigned long) = nullptr;
};

// A page that counts the clicks and key presses it gets.
const char* countingPage = R"(<!doctype html><html><body style="margin:0;width:100vw;height:100vh;background:#222">
<script>
window.counts = { clicks: 0, keys: 0, focused: false };
setInterval(() => counts.focused = document.hasFocus(), 20);
addEventListener("mousedown", () => counts.clicks++);
addEventListener("keydown", () => counts.keys++);
</script></body></html>)";

// Counts what reaches the overlay itself.
struct InputCounter final : public juce::MouseListener, public juce::KeyListener
{
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { ++keys; return false; }

    int clicks = 0, keys = 0;
};

class SessionBlockerOverWebView : public testing::Test
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        ASSERT_TRUE (input.ready()) << "the X test extension is missing";

        browser = std::make_unique<juce::WebBrowserComponent> (
            juce::WebBrowserComponent::Options()
                .withNativeIntegrationEnabled()
                .withResourceProvider ([] (const juce::String&) -> std::optional<Resource>
                {
                    const auto* text = countingPage;
                    return Resource { std::vector<std::byte> (reinterpret_cast<const std::byte*> (text),
                                                              reinterpret_cast<const std::byte*> (text) + std::strlen (text)),
                                      "text/html" };
                }));

        // The page over all but a strip at the bottom, which is the program's own.
        holder.setSize (700, 500);
        holder.addAndMakeVisible (*browser);
        browser->setBounds (0, 0, 700, 500 - stripHeight);
        holder.addMouseListener (&stripClicks, false);
        window.setContentNonOwned (&holder, true);
        window.setTopLeftPosition (80, 80);
        window.addToDesktop();
        window.setVisible (true);
        browser->goToURL (juce::WebBrowserComponent::getResourceProviderRoot() + "page.html");
        ASSERT_TRUE (waitForPage ([] (const juce::var& counts) { return counts.isObject(); })) << "the page did not load";
    }

    void TearDown() override
    {
        controller.reset();
        window.clearContentComponent();
        holder.removeMouseListener (&stripClicks);
        browser.reset();
        window.removeFromDesktop();
        folder.deleteRecursively();
    }

    juce::var pageCounts()
    {
        auto result = std::make_shared<std::optional<juce::var>>();
        browser->evaluateJavascript ("window.counts ? JSON.stringify(window.counts) : ''",
                                     [result] (juce::WebBrowserComponent::EvaluationResult evaluation)
                                     {
                                         *result = evaluation.getResult() != nullptr ? *evaluation.getResult() : juce::var();
                                     });
        runMessageLoopUntil ([result] { return result->has_value(); }, 30000);
        return juce::JSON::parse (result->value_or (juce::var()).toString());
    }

    // Clicks the page until it has counted a click and holds the keyboard: the web engine's
    // window may still be on its way to the screen when the page has loaded. The clicks the
    // page counted.
    int clickPageUntilFocused (juce::Point<int> where)
    {
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            input.click (where);

            if (runMessageLoopUntil ([this] { const auto counts = pageCounts(); return (int) counts["clicks"] >= 1 && (bool) counts["focused"]; }, 5000))
                return (int) pageCounts()["clicks"];
        }

        std::cout << "The page counted " << juce::JSON::toString (pageCounts(), true) << std::endl;
        return 0;
    }

    // Clicks the page until it has the keyboard and types `key` until the page counts it: another
    // test's window on the shared display may take the keyboard between the click and the key.
    bool typeIntoPage (juce::Point<int> where, char key, bool command = false)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto keysBefore = (int) pageCounts()["keys"];

            if (clickPageUntilFocused (where) < 1)
                continue;

            input.type (key, command);

            if (runMessageLoopUntil ([&] { return (int) pageCounts()["keys"] > keysBefore; }, 10000))
                return true;
        }

        std::cout << "The page counted " << juce::JSON::toString (pageCounts(), true) << std::endl;
        return false;
    }

    bool waitForPage (const std::function<bool (const juce::var&)>& check)
    {
        const auto seen = runMessageLoopUntil ([&] { return check (pageCounts()); }, 30000);

        if (! seen)
            std::cout << "The page counted " << juce::JSON::toString (pageCounts(), true) << std::endl;

        return seen;
    }

    void makeController()
    {
        auto fake = std::make_unique<teqo::test::FakeSessionHost>();
        host = fake.get();
        StandaloneSessions::Options options;
        options.nativeUi = true;
        options.mediaFolder = folder.getChildFile ("media");
        options.chooseFile = [this] (const StandaloneSessions::Options::FileRequest& request, std::function<void (const juce::File&)> reply)
        {
            chooserTitles.add (request.title);
            chooserReply = std::move (reply);
        };
        options.alert = [] (const juce::String&, const juce::String&) {};
        controller = std::make_unique<StandaloneSessions::Impl> (std::move (fake), nullptr, window, options);
    }

    static constexpr int stripHeight = 40;
    juce::DocumentWindow window { "getTEQO", juce::Colours::black, 0, false };
    juce::Component holder;
    InputCounter stripClicks;
    std::unique_ptr<juce::WebBrowserComponent> browser;
    FakeInput input;
    juce::File folder = juce::File::createTempFile ("sessions");
    teqo::test::FakeSessionHost* host = nullptr;
    std::unique_ptr<StandaloneSessions::Impl> controller;
    juce::StringArray chooserTitles;
    std::function<void (const juce::File&)> chooserReply;
};

TEST_F (SessionBlockerOverWebView, TakesTheClickAndTheKeyThatWouldReachThePage)
{
    makeController();
    const auto centre = browser->getScreenBounds().getCentre();

    // Without the overlay the page gets both.
    ASSERT_TRUE (typeIntoPage (centre, 'a'));
    const auto pageClicks = (int) pageCounts()["clicks"];
    const auto pageKeys = (int) pageCounts()["keys"];

    // An open whose backing track keeps loading keeps the overlay up.
    folder.createDirectory();
    const auto session = folder.getChildFile ("Song.teqosession");
    const auto tree = teqo::test::sessions::stateTree ({ { "standaloneBackingTrack", R"({"id": "b"})" } });
    ASSERT_TRUE (teqo::StandaloneSessionFile::save (session, teqo::test::sessions::blobOf (tree), [] { return true; }).wasOk());
    host->onLoad = [] (teqo::test::FakeSessionHost& h)
    {
        h.loading = true;
        h.pollsUntilLoaded = 1 << 30;
    };
    controller->openFile (session, {});
    ASSERT_TRUE (runMessageLoopUntil ([this] { return host->loads == 1; }, 30000));

    auto* blocker = controller->getBlocker();
    ASSERT_NE (blocker, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([blocker] { return blocker->isOnDesktop() && blocker->isShowing(); }, 30000));
    InputCounter counter;
    blocker->addMouseListener (&counter, true);
    blocker->addKeyListener (&counter);

    // The overlay's window may reach the screen a moment after it says it shows: click until it
    // has one, then nothing more may reach the page.
    for (int attempt = 0; attempt < 6 && counter.clicks == 0; ++attempt)
    {
        input.click (centre);
        runMessageLoopUntil ([&] { return counter.clicks >= 1; }, 5000);
    }

    ASSERT_GE (counter.clicks, 1);
    const auto clicksBeforeTheOverlay = (int) pageCounts()["clicks"];
    // The click hands the keyboard to the overlay's own window; the key follows once it has it
    // (again after a click, when another test's window took the keyboard meanwhile).
    for (int attempt = 0; attempt < 4 && counter.keys == 0; ++attempt)
    {
        if (attempt > 0)
            input.click (centre);

        if (! runMessageLoopUntil ([blocker] { return blocker->getPeer() != nullptr && blocker->getPeer()->isFocused(); }, 10000))
            continue;

        input.type ('b');
        runMessageLoopUntil ([&] { return counter.keys >= 1; }, 10000);
    }

    EXPECT_GE (counter.keys, 1);

    const auto counts = pageCounts();
    EXPECT_EQ ((int) counts["clicks"], clicksBeforeTheOverlay);
    EXPECT_GE (clicksBeforeTheOverlay, pageClicks);
    EXPECT_EQ ((int) counts["keys"], pageKeys);

    blocker->removeKeyListener (&counter);
    blocker->removeMouseListener (&counter);
}

// The File menu's shortcut while the page has the keyboard. Whether the key reaches the program's
// key mappings depends on the platform's focus hand-over between the program's window and the web
// engine's: either Ctrl+S saves the session, or nothing happens. Unsaved work is lost in neither.
TEST_F (SessionBlockerOverWebView, ControlSWithThePageFocused)
{
    makeController();
    folder.createDirectory();
    host->change ("voice", "Soprano");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return (bool) host->document["dirty"]; }, 30000)) << "the change is unsaved work";
    const auto workspace = host->state.createCopy();

    ASSERT_GE (clickPageUntilFocused (browser->getScreenBounds().getCentre()), 1) << "the page never took the keyboard";
    input.type ('s', true);

    // A click on the program's own strip after the key: the server hands out input in order, so
    // once the program has the click it has had the key too, if the key was its own. The command
    // the key invokes is posted.
    input.click (holder.getScreenBounds().getBottomLeft() + juce::Point<int> (20, -stripHeight / 2));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return stripClicks.clicks >= 1; }, 30000));
    ASSERT_TRUE (teqo::test::deliverPostedMessages());

    if (chooserTitles.isEmpty())
    {
        std::cout << "The page kept the key: nothing happened." << std::endl;
        EXPECT_FALSE (controller->isOperationRunning());
        EXPECT_TRUE ((bool) host->document["dirty"]) << "the work is still unsaved, so quitting still asks";
    }
    else
    {
        std::cout << "The program took the key: it saves." << std::endl;
        EXPECT_EQ (chooserTitles, juce::StringArray ({ "Save TEQO session" })) << "one save, asked once";
        ASSERT_NE (chooserReply, nullptr);
        const auto file = folder.getChildFile ("Song.teqosession");
        std::exchange (chooserReply, {}) (file);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! controller->isOperationRunning(); }, 30000));

        ASSERT_TRUE (file.existsAsFile());
        teqo::StandaloneSessionFile::Loaded saved;
        ASSERT_TRUE (teqo::StandaloneSessionFile::load (file, folder.getChildFile ("reopened"), host->stateType(), saved, [] { return true; }).wasOk());
        EXPECT_TRUE (teqo::StandaloneSessionFile::decode (saved.state).isEquivalentTo (workspace)) << "the file holds the whole workspace";
        EXPECT_FALSE ((bool) host->document["dirty"]);
    }

    EXPECT_EQ (host->loads, 0) << "the workspace was never replaced";
    EXPECT_TRUE (host->state.isEquivalentTo (workspace));
}
} // namespace
