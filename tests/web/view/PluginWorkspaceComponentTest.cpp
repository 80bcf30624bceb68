#include "web/PluginWorkspaceComponent.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebEngineProcesses.h"
#include "tests/web/view/TestPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace
{
using teqo::test::pageTimeoutMilliseconds;
using teqo::test::resourceOf;
using teqo::test::runMessageLoopUntil;
using teqo::test::testPage;
using Resource = juce::WebBrowserComponent::Resource;

juce::MemoryBlock testWav()
{
    juce::AudioBuffer<float> audio (1, 64);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, std::sin ((float) i * 0.3f) * 0.5f);

    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

class WorkspaceWebView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        window.setBounds (0, 0, 900, 700);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        host.reset();
        window.removeFromDesktop();
    }

    // Builds a host on the test page inside the window and waits until the page runs.
    void buildHost()
    {
        host = std::make_unique<PluginWorkspaceComponent> (
            [this] { return state; },
            [this] (const juce::var& command) { commands.add (command); },
            [this] (const juce::String& path) -> std::optional<Resource>
            {
                if (path == "/audio/source-1.wav")
                    return resourceOf (wav, "audio/wav");
                return std::nullopt;
            },
            [this] (juce::int64 revision)
            {
                return revision == catalogRevision ? juce::var() : juce::JSON::parse (R"({"version": 1, "revision": )" + juce::String (catalogRevision) + R"(, "models": []})");
            },
            publicResources,
            true,
            testPage());

        window.addAndMakeVisible (*host);
        host->setBounds (window.getLocalBounds());

        ASSERT_TRUE (waitForPage ([] (const juce::var& result) { return result.toString() == "object"; }, "typeof window.teqoTestPage"))
            << "the test page did not load";
    }

    juce::var evaluate (const juce::String& script) { return teqo::test::evaluateInPage (*host, script); }

    bool waitForPage (const std::function<bool (const juce::var&)>& check, const juce::String& script)
    {
        return teqo::test::waitForPage (*host, check, script);
    }

    // The payloads of one event as the page received them.
    juce::Array<juce::var> received (const juce::String& event)
    {
        juce::Array<juce::var> payloads;
        const auto log = juce::JSON::parse (evaluate ("teqoTestPage.received()").toString());

        if (const auto* entries = log.getArray())
            for (const auto& entry : *entries)
                if (entry["event"].toString() == event)
                    payloads.add (entry["payload"]);

        return payloads;
    }

    bool commandArrived (const juce::String& action)
    {
        return runMessageLoopUntil ([&]
        {
            for (const auto& command : commands)
                if (command["action"].toString() == action)
                    return true;
            return false;
        }, teqo::test::pageTimeoutMilliseconds);
    }

    void presentPage()
    {
        evaluate ("teqoTestPage.ready()");
        ASSERT_TRUE (runMessageLoopUntil ([this] { return host->ready; }, pageTimeoutMilliseconds));
        ASSERT_TRUE (waitForPage ([this] (const juce::var&) { return ! received ("teqoWorkspaceState").isEmpty(); }, "0"));
        evaluate ("teqoTestPage.presented()");
        ASSERT_TRUE (runMessageLoopUntil ([this] { return host->presented; }, pageTimeoutMilliseconds));
    }

    juce::Component window;
    juce::var state = juce::JSON::parse (R"({"clip": {"id": "clip-1"}, "jobs": []})");
    juce::var publicResources = juce::JSON::parse (R"({"discover": {"value": {"rows": [1, 2]}, "receivedAt": 17}})");
    juce::Array<juce::var> commands;
    juce::MemoryBlock wav = testWav();
    juce::int64 catalogRevision = 4;
    std::unique_ptr<PluginWorkspaceComponent> host;
};

TEST_F (WorkspaceWebView, RunsTheHandshakeAndCarriesEventsBothWays)
{
    buildHost();

    const auto data = juce::JSON::parse (evaluate ("teqoTestPage.initialisationData()").toString());
    EXPECT_EQ ((int) data["teqoWorkspaceBridgeVersion"][0], 1);
    EXPECT_EQ ((int) data["teqoWorkspaceCapabilities"][0]["clone"], 4);
    EXPECT_EQ ((int) data["teqoWorkspaceCapabilities"][0]["modelDisplay"], 2);
    EXPECT_EQ (juce::JSON::toString (data["teqoWorkspacePublicResources"][0], true), juce::JSON::toString (publicResources, true));
    EXPECT_TRUE ((bool) data["teqoWorkspaceCaptureBusy"][0]);

    presentPage();
    EXPECT_EQ (host->documentId, evaluate ("teqoTestPage.documentId").toString());
    EXPECT_FALSE (host->loading);

    const auto states = received ("teqoWorkspaceState");
    ASSERT_FALSE (states.isEmpty());
    EXPECT_EQ (states.getLast()["clip"]["id"].toString(), "clip-1");
    EXPECT_EQ (states.getLast()["presentationId"].toString(), host->getPresentationId());
    EXPECT_EQ ((int) received ("teqoWorkspaceCatalog").getFirst()["revision"], 4);

    evaluate (R"(teqoTestPage.command({action: "preview", version: 1}))");
    EXPECT_TRUE (commandArrived ("preview"));

    evaluate (R"(teqoTestPage.publicResource("discover", {rows: [3]}))");
    ASSERT_TRUE (commandArrived ("cachePublicResource"));
    EXPECT_EQ (commands.getLast()["key"].toString(), "discover");
}

TEST_F (WorkspaceWebView, ServesClipAudioOnlyUnderTheExactPrefix)
{
    buildHost();

    for (const auto* path : { "/audio/source-1.wav", "/audio", "/Audio/source-1.wav" })
        evaluate ("teqoTestPage.fetchAudio(" + juce::JSON::toString (juce::String (path)) + ")");

    const auto fetched = [this] (const char* path)
    {
        juce::var result;
        const auto script = "teqoTestPage.fetched(" + juce::JSON::toString (juce::String (path)) + ")";
        waitForPage ([&result] (const juce::var& value)
        {
            result = value;
            return value.toString().isNotEmpty() && value.toString() != "pending";
        }, script);
        return result.toString();
    };

    EXPECT_EQ (fetched ("/audio/source-1.wav"), juce::String::toHexString (wav.getData(), (int) wav.getSize(), 0));
    EXPECT_EQ (fetched ("/audio"), "status 404");
    EXPECT_EQ (fetched ("/Audio/source-1.wav"), "status 404");
}

TEST_F (WorkspaceWebView, AHiddenHostStopsEmittingWhileScriptsStillArrive)
{
    buildHost();
    presentPage();
    const auto statesBefore = received ("teqoWorkspaceState").size();
    const auto catalogsBefore = received ("teqoWorkspaceCatalog").size();

    host->setVisible (false);
    state = juce::JSON::parse (R"({"clip": {"id": "clip-2"}, "jobs": []})");
    host->publish (true);
    host->showPlans ("pro");
    catalogRevision = 5;
    host->publishPublicCatalog (true);

    ASSERT_TRUE (waitForPage ([&] (const juce::var&) { return received ("teqoWorkspaceCatalog").size() > catalogsBefore; }, "0"))
        << "a script did not reach the hidden page";
    EXPECT_EQ (received ("teqoWorkspaceState").size(), statesBefore);
    EXPECT_TRUE (received ("teqoPlansRequested").isEmpty());

    // Shown again, the state and the waiting plans request go out.
    host->setVisible (true);
    host->publish (false);
    ASSERT_TRUE (waitForPage ([&] (const juce::var&) { return ! received ("teqoPlansRequested").isEmpty(); }, "0"));
    EXPECT_EQ (received ("teqoWorkspaceState").getLast()["clip"]["id"].toString(), "clip-2");
}

juce::String xwininfo (const juce::String& arguments)
{
    juce::ChildProcess tool;
    return tool.start ("xwininfo " + arguments) ? tool.readAllProcessOutput() : juce::String();
}

// The children of the X window that X shows and that are larger than a point: the windows that
// embed the web views' pages, as the display server reports them.
int viewableChildWindows (juce::Component& window)
{
    const auto id = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    auto viewable = 0;

    for (const auto& line : juce::StringArray::fromLines (xwininfo ("-children -id " + id)))
    {
        const auto child = line.trim().upToFirstOccurrenceOf (" ", false, false);

        if (! child.startsWith ("0x"))
            continue;

        const auto info = xwininfo ("-id " + child);
        if (info.contains ("Map State: IsViewable") && info.fromFirstOccurrenceOf ("Width:", false, false).getIntValue() > 1)
            ++viewable;
    }

    return viewable;
}

TEST_F (WorkspaceWebView, AHiddenHostTakesItsNativeWindowOffTheScreenAndBackWhenShown)
{
    buildHost();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return viewableChildWindows (window) == 1; }, pageTimeoutMilliseconds));

    // Hidden, it must not cover the views beside it (the sign-in page under a signed-out page).
    host->setVisible (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return viewableChildWindows (window) == 0; }, pageTimeoutMilliseconds));

    host->setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return viewableChildWindows (window) == 1; }, pageTimeoutMilliseconds));
    EXPECT_EQ (evaluate ("typeof window.teqoTestPage").toString(), "object") << "the page stays loaded throughout";
}

// A page whose web engine dies fails as a page that failed to load does (the connection card shows
// that the workspace is unavailable) and the timed retry loads it again from a new engine, whose
// window stays off the screen while the host is hidden.
TEST_F (WorkspaceWebView, APageWhoseEngineDiedIsLoadedAgainFromANewEngine)
{
    buildHost();
    presentPage();
    const auto engines = teqo::test::webEnginesOf (::getpid());
    ASSERT_EQ (engines.size(), 1u);

    ASSERT_EQ (::kill (engines[0], SIGKILL), 0);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! host->presented && ! host->loading; }, pageTimeoutMilliseconds));
    EXPECT_FALSE (host->isLoadingStopped());

    // The editor hides a page that is not presented.
    host->setVisible (false);
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        const auto now = teqo::test::webEnginesOf (::getpid());
        return now.size() == 1 && now[0] != engines[0];
    }, pageTimeoutMilliseconds)) << "the retry started no new engine";
    ASSERT_TRUE (waitForPage ([] (const juce::var& result) { return result.toString() == "object"; }, "typeof window.teqoTestPage"));
    EXPECT_EQ (viewableChildWindows (window), 0) << "the hidden host's new window is on the screen";

    host->setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return viewableChildWindows (window) == 1; }, pageTimeoutMilliseconds));
    presentPage();
}

TEST_F (WorkspaceWebView, AFileDroppedOnThePageAreaIsStagedAndReadBackByThePage)
{
    buildHost();
    presentPage();

    evaluate (R"(teqoTestPage.sideEvent("teqoWorkspaceFileDropPolicy", {enabled: true, bounds: {x: 100, y: 120, width: 300, height: 200}}))");
    teqo::ReferenceDropView* dropView = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (auto* child : host->getChildren())
            if (auto* view = dynamic_cast<teqo::ReferenceDropView*> (child); view != nullptr && view->isVisible())
                dropView = view;
        return dropView != nullptr;
    }, teqo::test::pageTimeoutMilliseconds));
    EXPECT_EQ (dropView->getBounds(), juce::Rectangle<int> (100, 120, 300, 200));

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("lead vocal.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));

    juce::ComponentPeer::DragInfo drag;
    drag.files = { file.getFullPathName() };
    drag.position = { 250, 220 };
    auto& peer = *window.getPeer();
    EXPECT_TRUE (peer.handleDragMove (drag));
    EXPECT_TRUE (peer.handleDragDrop (drag));

    ASSERT_TRUE (waitForPage ([&] (const juce::var&) { return ! received ("teqoWorkspaceFileDrop").isEmpty(); }, "0"));
    const auto dropped = received ("teqoWorkspaceFileDrop").getFirst();
    EXPECT_EQ (dropped["name"].toString(), "lead vocal.wav");
    EXPECT_EQ ((juce::int64) dropped["size"], (juce::int64) wav.getSize());
    EXPECT_EQ (received ("teqoWorkspaceFileDrag").getFirst()["active"], juce::var (true));

    evaluate (R"(teqoTestPage.sideEvent("teqoWorkspaceFileDropRead", {requestId: "0f8fad5b-d9cb-469f-a165-70867728950e", token: ")"
              + dropped["token"].toString() + R"("}))");
    ASSERT_TRUE (waitForPage ([&] (const juce::var&) { return received ("teqoWorkspaceFileDropReadResult").size() == 2; }, "0"));
    const auto chunk = received ("teqoWorkspaceFileDropReadResult").getFirst();
    EXPECT_EQ (chunk["data"].toString(), juce::Base64::toBase64 (wav.getData(), wav.getSize()));
    EXPECT_EQ (received ("teqoWorkspaceFileDropReadResult").getLast()["done"], juce::var (true));

    // A policy that says no hides the view again.
    evaluate (R"(teqoTestPage.sideEvent("teqoWorkspaceFileDropPolicy", {enabled: false, bounds: {x: 100, y: 120, width: 300, height: 200}}))");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! dropView->isVisible(); }, teqo::test::pageTimeoutMilliseconds));
    folder.getFile().deleteRecursively();
}

//==============================================================================
TEST_F (WorkspaceWebView, AProcessorWithAParkedHostIsDestroyedOnAHostThreadWithoutHangingOrLeaking)
{
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    buildHost();
    host->parkEditor();
    EXPECT_EQ (host->getParentComponent(), nullptr);

    const juce::Component::SafePointer<PluginWorkspaceComponent> parked (host.get());
    processor->parkedWorkspace.host = std::move (host);

    std::atomic<bool> finished { false };
    std::thread hostThread ([&]
    {
        processor.reset();
        finished = true;
    });

    const auto ended = teqo::test::waitWithoutMessageLoop ([&] { return finished.load(); });
    if (! ended)
        runMessageLoopUntil ([&] { return finished.load(); }, 10000);
    hostThread.join();

    EXPECT_TRUE (ended) << "the processor waited for the message thread";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return parked == nullptr; })) << "the parked host was never deleted";
}

TEST_F (WorkspaceWebView, AProcessorDestroyedOnTheMessageThreadDeletesItsParkedHostAtOnce)
{
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    buildHost();
    host->parkEditor();

    const juce::Component::SafePointer<PluginWorkspaceComponent> parked (host.get());
    processor->parkedWorkspace.host = std::move (host);
    processor.reset();
    EXPECT_EQ (parked, nullptr);
}
} // namespace
