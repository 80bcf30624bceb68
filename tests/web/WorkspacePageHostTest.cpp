#include "tests/web/WorkspacePageHostTestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::parsedJson;
using test::workspacePageUrl;

constexpr auto portraitRoot = "https://media.teqo.test/portraits/";

// One host on a recording view and a manual clock, with recording provider functions.
struct Harness
{
    explicit Harness (bool withCatalog = true, juce::String url = workspacePageUrl)
    {
        host = std::make_unique<WorkspacePageHost> (
            view,
            [this] { return signedIn ? state : juce::var(); },
            [this] (const juce::var& command) { commands.add (command); },
            [this] (const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
            {
                resourceRequests.add (path);
                return juce::WebBrowserComponent::Resource { { std::byte { 1 } }, "audio/wav" };
            },
            withCatalog ? WorkspacePageHost::CatalogFunction ([] (juce::int64) { return juce::var(); }) : nullptr,
            WorkspacePageSource { url, nullptr },
            clock.function());
        host->onLoadStateChanged = [this] { ++loadStateChanges; };
        host->retryLoading();
    }

    static juce::var readyMessage (const juce::String& documentId = "doc-1", const juce::String& extra = {})
    {
        return parsedJson (R"({"version": 1, "documentId": ")" + documentId + R"(", "mediaConfig": {"portraitRoots": [")"
                     + portraitRoot + "\"]}" + extra + "}");
    }

    juce::var presentedMessage() const
    {
        return parsedJson (R"({"version": 1, "documentId": ")" + host->documentId + R"(", "presentationId": ")"
                     + host->getPresentationId() + "\"}");
    }

    void present()
    {
        host->handleReady (readyMessage());
        host->handlePresented (presentedMessage());
    }

    // Runs the 10 Hz timer for the given time.
    void tickFor (double milliseconds)
    {
        for (const auto end = clock.now + milliseconds; clock.now < end;)
        {
            clock.now += 100.0;
            host->handleTimer();
        }
    }

    int stateEmissions() const { return (int) view.emitted ("teqoWorkspaceState").size(); }

    juce::String loadState() const
    {
        if (host->isLoadingStopped() && ! host->loading && ! host->ready)
            return "stopped";
        if (host->loading && ! host->ready)
            return "loading";
        if (host->loading && host->ready && ! host->presented)
            return "ready-presenting";
        if (host->ready && host->presented && ! host->loading)
            return "presented";
        if (! host->loading && ! host->ready)
            return "waiting";
        return "inconsistent";
    }

    test::RecordingWorkspaceView view;
    test::ManualClock clock;
    juce::var state = parsedJson (R"({"clip": {"id": "clip-1"}, "jobs": []})");
    bool signedIn = true;
    juce::Array<juce::var> commands;
    juce::StringArray resourceRequests;
    int loadStateChanges = 0;
    std::unique_ptr<WorkspacePageHost> host;
};

// The framework's one-line JSON form of a JSON text.
juce::String onLine (const juce::String& text)
{
    return juce::JSON::toString (parsedJson (text), true);
}

juce::StringArray actionsOf (const juce::Array<juce::var>& commands)
{
    juce::StringArray actions;
    for (const auto& command : commands)
        actions.add (command["action"].toString());
    return actions;
}

//==============================================================================
TEST (WorkspacePageLoading, StartsLoadingTheServicePageAtOnce)
{
    Harness h;
    EXPECT_TRUE (h.host->loading);
    EXPECT_EQ (h.view.navigations, juce::StringArray (workspacePageUrl));
    EXPECT_EQ (h.loadStateChanges, 1);
}

struct LoadStateCase
{
    const char* name;
    std::function<void (Harness&)> steps;
    const char* expected;
};

TEST (WorkspacePageLoading, FollowsTheLoadStateTable)
{
    const std::vector<LoadStateCase> cases {
        { "ready", [] (Harness& h) { h.host->handleReady (Harness::readyMessage()); }, "ready-presenting" },
        { "presented", [] (Harness& h) { h.present(); }, "presented" },
        { "network error while loading", [] (Harness& h) { h.host->handleNetworkError(); }, "waiting" },
        { "network error when presented", [] (Harness& h) { h.present(); h.host->handleNetworkError(); }, "waiting" },
        { "watchdog", [] (Harness& h) { h.tickFor (12000); }, "waiting" },
        { "retry after waiting", [] (Harness& h) { h.host->handleNetworkError(); h.host->retryLoading(); }, "loading" },
        { "timed retry", [] (Harness& h) { h.host->handleNetworkError(); h.tickFor (3000); }, "loading" },
        { "editor reset of a presented page",
          [] (Harness& h) { h.present(); h.host->resetPresentation(); h.host->loading = true; }, "ready-presenting" },
        { "new document when presented",
          [] (Harness& h) { h.present(); h.host->handleReady (Harness::readyMessage ("doc-2")); }, "ready-presenting" },
        { "same document again when presented",
          [] (Harness& h) { h.present(); h.host->handleReady (Harness::readyMessage()); }, "presented" },
        { "load start when presented", [] (Harness& h) { h.present(); h.host->handleNavigation (workspacePageUrl); }, "loading" },
        { "incompatible version", [] (Harness& h) { h.host->handleReady (parsedJson (R"({"version": 2})")); }, "stopped" },
        { "incompatible when presented",
          [] (Harness& h) { h.present(); h.host->handleReady (parsedJson (R"({"version": "1"})")); }, "stopped" },
        { "ready without document id",
          [] (Harness& h) { h.host->handleReady (Harness::readyMessage ("")); }, "waiting" },
        { "page reload after stop",
          [] (Harness& h) { h.host->handleReady (parsedJson ("{}")); h.host->handleNavigation (workspacePageUrl); }, "loading" },
    };

    for (const auto& c : cases)
    {
        Harness h;
        const auto changesBefore = h.loadStateChanges;
        c.steps (h);
        EXPECT_EQ (h.loadState(), c.expected) << c.name;
        EXPECT_GT (h.loadStateChanges, changesBefore) << c.name << ": the editor was not told";
    }
}

TEST (WorkspacePageLoading, ReloadsAPageThatNeverAnnouncesReadyWithGrowingDelays)
{
    Harness h;
    std::vector<double> requestTimes { h.clock.now };

    while (h.clock.now < 140000.0)
    {
        const auto before = h.view.navigations.size();
        h.tickFor (100);
        if (h.view.navigations.size() > before)
            requestTimes.push_back (h.clock.now);
    }

    // Each load gets 12 s, then waits 3, 6, 9, 12, 15 and 15 s.
    const std::vector<double> expected { 1000, 16000, 34000, 55000, 79000, 106000, 133000 };
    EXPECT_EQ (requestTimes, expected);
}

TEST (WorkspacePageLoading, TimesAPresentationOnlyWhileTheViewIsShowing)
{
    Harness h;
    h.host->handleReady (Harness::readyMessage());
    ASSERT_EQ (h.stateEmissions(), 1);

    h.view.visible = false;
    h.tickFor (30000);
    EXPECT_EQ (h.loadState(), "ready-presenting") << "the watchdog fired while the view was hidden";

    h.view.visible = true;
    h.tickFor (100);
    EXPECT_EQ (h.loadState(), "waiting");
}

TEST (WorkspacePageLoading, NeverTimesOutAReadyPageThatGetsNoState)
{
    Harness h;
    h.signedIn = false;
    h.host->handleReady (Harness::readyMessage());
    h.tickFor (60000);
    EXPECT_EQ (h.loadState(), "ready-presenting");
    EXPECT_EQ (h.view.navigations.size(), 1);
}

TEST (WorkspacePageLoading, RefusesEveryOtherAddress)
{
    Harness h;
    h.present();
    const auto presentation = h.host->getPresentationId();

    for (const auto* url : { "https://elsewhere.test/", "https://teqo.test/plugin-workspace/workspace.html?x=1",
                             "http://teqo.test/plugin-workspace/workspace.html" })
        EXPECT_FALSE (h.host->handleNavigation (url)) << url;

    EXPECT_EQ (h.loadState(), "presented");
    EXPECT_EQ (h.host->getPresentationId(), presentation);

    h.clock.now += 5000;
    EXPECT_TRUE (h.host->handleNavigation (workspacePageUrl));
    EXPECT_TRUE (h.host->documentId.isEmpty());
    EXPECT_NE (h.host->getPresentationId(), presentation);

    // The reload starts a new watchdog period.
    h.tickFor (11900);
    EXPECT_EQ (h.loadState(), "loading");
    h.tickFor (100);
    EXPECT_EQ (h.loadState(), "waiting");
}

TEST (WorkspacePageLoading, NeverLoadsAPageAddressThatIsNotHttps)
{
    Harness h (true, "http://teqo.test/plugin-workspace/workspace.html");
    EXPECT_TRUE (h.view.navigations.isEmpty());
    EXPECT_EQ (h.loadState(), "stopped");

    h.tickFor (60000);
    h.host->retryLoading();
    EXPECT_TRUE (h.view.navigations.isEmpty());
    EXPECT_FALSE (h.host->handleNavigation ("http://teqo.test/plugin-workspace/workspace.html"));
}

TEST (WorkspacePageLoading, EachResetGivesANewPresentationId)
{
    Harness h;
    juce::StringArray ids;

    for (int i = 0; i < 20; ++i)
    {
        h.host->resetPresentation();
        const auto id = h.host->getPresentationId();
        EXPECT_EQ (id.length(), 32);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        ids.addIfNotAlreadyThere (id);
    }

    EXPECT_EQ (ids.size(), 20);
}

struct PresentationEndCase
{
    const char* name;
    std::function<void (Harness&)> step;
    int reports;
};

// Whatever the page had open when its presentation ended it can never finish: the editor hears
// of every end, and of nothing else.
TEST (WorkspacePageLoading, ReportsEveryEndOfAPresentation)
{
    const std::vector<PresentationEndCase> cases {
        { "editor reset", [] (Harness& h) { h.host->resetPresentation(); }, 1 },
        { "retry", [] (Harness& h) { h.host->retryLoading(); }, 1 },
        { "page reload", [] (Harness& h) { h.host->handleNavigation (workspacePageUrl); }, 1 },
        { "watchdog reload", [] (Harness& h) { h.host->handleNetworkError(); h.tickFor (3000); }, 1 },
        { "new document", [] (Harness& h) { h.host->handleReady (Harness::readyMessage ("doc-2")); }, 1 },
        { "same document again", [] (Harness& h) { h.host->handleReady (Harness::readyMessage()); }, 0 },
        { "foreign address", [] (Harness& h) { h.host->handleNavigation ("https://elsewhere.test/"); }, 0 },
        { "state and commands", [] (Harness& h) { h.host->publish (true); h.host->handleCommand (parsedJson (R"({"action": "voice"})")); }, 0 },
    };

    for (const auto& row : cases)
    {
        Harness h;
        h.present();
        int reports = 0;
        h.host->onPresentationReset = [&reports] { ++reports; };

        row.step (h);
        EXPECT_EQ (reports, row.reports) << row.name;
    }
}

//==============================================================================
struct CapabilityCase
{
    const char* name;
    const char* required;
    bool withCatalog;
    bool compatible;
};

juce::String capabilityEntries (int count)
{
    juce::StringArray entries;
    for (int i = 0; i < count; ++i)
        entries.add (R"({"name": "clone", "version": 1})");
    return "[" + entries.joinIntoString (",") + "]";
}

TEST (WorkspacePageHandshake, StopsLoadingForGoodOnUnmetRequiredCapabilities)
{
    const auto thirtyTwo = capabilityEntries (32);
    const auto thirtyThree = capabilityEntries (33);
    const auto longName = juce::String::repeatedString ("n", 101);
    const auto longNameEntry = R"([{"name": ")" + longName + R"(", "version": 1}])";

    const std::vector<CapabilityCase> cases {
        { "clone 4", R"([{"name": "clone", "version": 4}])", true, true },
        { "clone 5", R"([{"name": "clone", "version": 5}])", true, false },
        { "version as text", R"([{"name": "clone", "version": "4"}])", true, false },
        { "version as fraction", R"([{"name": "clone", "version": 1.5}])", true, false },
        { "version as boolean", R"([{"name": "clone", "version": true}])", true, false },
        { "version zero", R"([{"name": "doubles_takes", "version": 0}])", true, false },
        { "32 entries", thirtyTwo.toRawUTF8(), true, true },
        { "33 entries", thirtyThree.toRawUTF8(), true, false },
        { "empty list", "[]", true, true },
        { "not a list", R"({"clone": 4})", true, false },
        { "null", "null", true, false },
        { "unknown capability", R"([{"name": "teleport", "version": 1}])", true, false },
        { "empty name", R"([{"name": "", "version": 1}])", true, false },
        { "name of 101 characters", longNameEntry.toRawUTF8(), true, false },
        { "model display with catalogue", R"([{"name": "modelDisplay", "version": 2}])", true, true },
        { "model display without catalogue", R"([{"name": "modelDisplay", "version": 2}])", false, false },
        { "second entry fails", R"([{"name": "choir", "version": 1}, {"name": "choir", "version": 2}])", true, false },
    };

    for (const auto& c : cases)
    {
        Harness h (c.withCatalog);
        h.host->handleReady (Harness::readyMessage ("doc-1", juce::String (R"(, "requiredCapabilities": )") + c.required));
        EXPECT_EQ (h.host->ready, c.compatible) << c.name;
        EXPECT_EQ (h.host->isLoadingStopped(), ! c.compatible) << c.name;

        if (! c.compatible)
        {
            h.tickFor (60000);
            h.host->retryLoading();
            EXPECT_EQ (h.view.navigations.size(), 1) << c.name << ": an incompatible page was loaded again";
        }
    }
}

TEST (WorkspacePageHandshake, TreatsAReadyWithoutValidPortraitRootsAsAFailedLoad)
{
    juce::StringArray nine;
    for (int i = 0; i < 9; ++i)
        nine.add (juce::String ("\"https://media.teqo.test/") + juce::String (i) + "/\"");

    for (const auto& roots : { "[" + nine.joinIntoString (",") + "]", juce::String (R"(["https://media.teqo.test/portraits"])"),
                               juce::String ("[]"), juce::String (R"(["http://media.teqo.test/"])") })
    {
        Harness h;
        h.host->handleReady (parsedJson (R"({"version": 1, "documentId": "doc-1", "mediaConfig": {"portraitRoots": )" + roots + "}}"));
        EXPECT_EQ (h.loadState(), "waiting") << roots;
        EXPECT_TRUE (h.host->portraitRoots.isEmpty());

        h.tickFor (2900);
        EXPECT_EQ (h.view.navigations.size(), 1);
        h.tickFor (100);
        EXPECT_EQ (h.view.navigations.size(), 2) << "not requested again 3 s later";
    }
}

TEST (WorkspacePageHandshake, KeepsOnlyValidMediaBaseUrls)
{
    Harness h;
    h.host->handleReady (parsedJson (R"({"version": 1, "documentId": "doc-1", "editorReuse": true, "modelDisplay": true,
        "mediaConfig": {"portraitRoots": ["https://media.teqo.test/p/", "https://media.teqo.test/p/"],
                        "publicMediaBaseUrl": "https://media.teqo.test/../", "websiteMediaBaseUrl": "https://www.teqo.test/media/"}})"));

    EXPECT_EQ (h.loadState(), "ready-presenting");
    EXPECT_EQ (h.host->portraitRoots, juce::StringArray ("https://media.teqo.test/p/"));
    EXPECT_EQ (h.host->getMediaBaseUrls(), juce::StringArray ("https://www.teqo.test/media/"));
    EXPECT_TRUE (h.host->pageReusesEditor);
    EXPECT_TRUE (h.host->pageHasModelDisplay);
}

TEST (WorkspacePageHandshake, AcceptsOnlyAConfirmationOfTheCurrentPresentation)
{
    Harness h;
    h.signedIn = false;
    h.host->handleReady (Harness::readyMessage());
    h.host->handlePresented (h.presentedMessage());
    EXPECT_FALSE (h.host->presented) << "confirmed before any state was sent";

    h.signedIn = true;
    h.host->publish (false);
    const auto old = h.presentedMessage();
    h.host->resetPresentation();
    h.host->publish (false);
    h.host->handlePresented (old);
    EXPECT_FALSE (h.host->presented) << "an old presentation was confirmed";

    h.host->handlePresented (h.presentedMessage());
    EXPECT_EQ (h.loadState(), "presented");
}

//==============================================================================
TEST (WorkspacePageParking, ParkAndBindKeepThePageAndItsIds)
{
    Harness h;
    h.present();
    h.host->onPresentationReset = [] {};
    const auto documentId = h.host->documentId;
    const auto presentationId = h.host->getPresentationId();

    h.host->parkEditor();
    EXPECT_TRUE (h.view.scripts.strings.getLast().contains ("emitByBackend('teqoWorkspaceActive', 'false')"));
    EXPECT_TRUE (h.view.scripts.strings.getLast().contains ("media.pause()"));
    EXPECT_EQ (h.host->onLoadStateChanged, nullptr);
    EXPECT_EQ (h.host->onPresentationReset, nullptr);

    h.view.emissions.clear();
    h.host->handleCommand (parsedJson (R"({"action": "preview"})"));
    h.host->handleReady (Harness::readyMessage ("doc-9"));
    h.host->publish (true);
    h.host->setClipSetupOpen (true, false, {});
    EXPECT_TRUE (h.commands.isEmpty());
    EXPECT_TRUE (h.view.emissions.empty());
    EXPECT_EQ (h.host->documentId, documentId);

    juce::Array<juce::var> newCommands;
    h.host->bindEditor ([] { return parsedJson (R"({"clip": {"id": "clip-2"}})"); },
                        [&] (const juce::var& command) { newCommands.add (command); }, nullptr, nullptr);
    EXPECT_TRUE (h.view.scripts.strings.getLast().contains ("emitByBackend('teqoWorkspaceActive', 'true')"));
    EXPECT_EQ (h.host->documentId, documentId);
    EXPECT_EQ (h.host->getPresentationId(), presentationId);
    EXPECT_TRUE (h.host->presented);

    h.host->handleCommand (parsedJson (R"({"action": "preview"})"));
    EXPECT_EQ (newCommands.size(), 1);
    EXPECT_EQ (h.view.emitted ("teqoWorkspaceState").back()["clip"]["id"].toString(), "clip-2");
}

//==============================================================================
TEST (WorkspacePagePublishing, SendsAnUnchangedStateOnceUnlessForcedOrAfterAReset)
{
    Harness h;
    h.present();
    h.view.emissions.clear();

    h.state = parsedJson (R"({"clip": {"id": "clip-1"}, "jobs": [1]})");
    h.host->publish (false);
    h.host->publish (false);
    EXPECT_EQ (h.stateEmissions(), 1);

    h.host->publish (true);
    EXPECT_EQ (h.stateEmissions(), 2);

    h.host->resetPresentation();
    h.host->publish (false);
    ASSERT_EQ (h.stateEmissions(), 3);
    EXPECT_EQ (h.view.emitted ("teqoWorkspaceState").back()["presentationId"].toString(), h.host->getPresentationId());
    EXPECT_FALSE (h.state.hasProperty ("presentationId")) << "the editor's state object was changed";
}

TEST (WorkspacePagePublishing, TheFirstStateOfAPresentationRestartsTheWatchdog)
{
    Harness h;
    h.signedIn = false;
    h.tickFor (10000);
    h.host->handleReady (Harness::readyMessage());

    h.signedIn = true;
    h.tickFor (100); // the first state goes now, 10.1 s after the load start
    h.state = parsedJson (R"({"clip": {"id": "clip-1"}, "jobs": [2]})");
    h.tickFor (5000); // a later state moves nothing

    h.tickFor (6900);
    EXPECT_EQ (h.loadState(), "ready-presenting");
    h.tickFor (100);
    EXPECT_EQ (h.loadState(), "waiting");
}

TEST (WorkspacePagePublishing, DeliversWhatWaitedForThePresentationInOrder)
{
    Harness h;
    h.host->handleReady (Harness::readyMessage());

    h.host->showUtility ("tour");
    h.host->showUtility ("billing");
    h.host->showPlans ("pro");
    h.host->setClipSetupOpen (true, true, {});
    h.host->setClipSetupOpen (true, false, "job-7");
    EXPECT_TRUE (h.view.emitted ("teqoUtilityRequested").empty());

    h.view.log.clear();
    h.host->handlePresented (h.presentedMessage());

    juce::StringArray order;
    for (const auto& entry : h.view.log)
        order.add (entry.startsWith ("script") ? (entry.contains ("teqoClipSelected") ? "clip setup" : "script") : entry);
    EXPECT_EQ (order, juce::StringArray ({ "emit teqoWorkspaceState", "clip setup", "emit teqoPlansRequested", "emit teqoUtilityRequested" }));

    const auto script = h.view.scripts.strings.getLast();
    EXPECT_LT (script.indexOf ("teqoWorkspaceState"), script.indexOf ("teqoClipSelected")) << "the state must come first";
    EXPECT_TRUE (script.contains (R"(\"reset\":true)")) << script;
    EXPECT_TRUE (script.contains (R"(\"historyJobId\":\"job-7\")")) << script;
    EXPECT_EQ (h.view.emitted ("teqoUtilityRequested").front().toString(), "tour");
    EXPECT_EQ (h.view.focusRequests, 1);

    // Delivered once only.
    h.view.log.clear();
    h.host->publish (true);
    EXPECT_EQ (h.view.log, juce::StringArray ("emit teqoWorkspaceState"));
}

TEST (WorkspacePagePublishing, AClosingRequestClearsAnEarlierReset)
{
    Harness h;
    h.host->handleReady (Harness::readyMessage());
    h.host->setClipSetupOpen (true, true, "job-1");
    h.host->setClipSetupOpen (false, false, {});
    h.host->setClipSetupOpen (true, false, {});
    h.host->handlePresented (h.presentedMessage());

    const auto script = h.view.scripts.strings.getLast();
    EXPECT_TRUE (script.contains (R"(\"reset\":false)")) << script;
    EXPECT_FALSE (script.contains ("historyJobId")) << script;
}

TEST (WorkspacePagePublishing, SendsNothingWhileHiddenButStillRunsScripts)
{
    Harness h;
    h.present();
    h.view.visible = false;
    h.view.emissions.clear();

    h.host->showPlans ("pro");
    h.state = parsedJson (R"({"clip": {"id": "clip-3"}})");
    h.host->publish (true);
    EXPECT_TRUE (h.view.emissions.empty());

    h.host->parkEditor();
    EXPECT_TRUE (h.view.scripts.strings.getLast().contains ("teqoWorkspaceActive"));

    h.view.visible = true;
    h.host->bindEditor ([&h] { return h.state; }, nullptr, nullptr, nullptr);
    h.host->publish (false);
    EXPECT_EQ (h.view.eventNames(), juce::StringArray ({ "teqoWorkspaceState", "teqoPlansRequested" }));
}

//==============================================================================
TEST (WorkspacePageCommands, ForwardsOnlyTheTwoEarlyCommandsBeforePresentation)
{
    Harness h;
    h.host->handleCommand (parsedJson (R"({"action": "clipSetupVisibility"})"));
    EXPECT_TRUE (h.commands.isEmpty()) << "forwarded before ready";

    h.host->handleReady (Harness::readyMessage());
    for (const auto* action : { "clipSetupVisibility", "displayModels", "preview", "signOut" })
        h.host->handleCommand (parsedJson (R"({"action": ")" + juce::String (action) + "\"}"));
    EXPECT_EQ (actionsOf (h.commands), juce::StringArray ({ "clipSetupVisibility", "displayModels" }));

    h.host->handlePresented (h.presentedMessage());
    h.host->handleCommand (parsedJson (R"({"action": "preview", "version": 1})"));
    EXPECT_EQ (actionsOf (h.commands).strings.getLast(), "preview");
}

TEST (WorkspacePageCommands, PublishesForcedAfterEveryCommandButFour)
{
    Harness h;
    h.present();

    for (const auto* action : { "workspacePresentation", "importAudioChunk", "displayModels", "setModelFavorite", "preview", "unknownThing" })
    {
        h.view.emissions.clear();
        h.host->handleCommand (parsedJson (R"({"action": ")" + juce::String (action) + "\"}"));
        const auto forced = juce::String (action) == "preview" || juce::String (action) == "unknownThing";
        EXPECT_EQ (h.stateEmissions(), forced ? 1 : 0) << action;
    }

    // A dropped command still publishes.
    Harness early;
    early.host->handleReady (Harness::readyMessage());
    early.view.emissions.clear();
    early.host->handleCommand (parsedJson (R"({"action": "preview"})"));
    EXPECT_TRUE (early.commands.isEmpty());
    EXPECT_EQ (early.stateEmissions(), 1);
}

TEST (WorkspacePageCommands, RunsOneViewportRoundTrip)
{
    Harness h;
    int readyCalls = 0;
    bool quickFade = false;
    h.present();
    h.host->onWorkspaceArea = [] { return juce::Rectangle<int> (0, 0, 900, 768); };
    h.host->onViewportReady = [&] (bool quick) { ++readyCalls; quickFade = quick; };

    const auto ids = R"("version": 1, "documentId": ")" + h.host->documentId + R"(", "presentationId": ")" + h.host->getPresentationId() + "\"";
    h.host->handleCommand (parsedJson (R"({"action": "workspacePresentation", "viewportRequest": 3, )" + ids
                                 + R"(, "value": {"view": "timeline", "clipId": "clip-1"}})"));

    const auto viewports = h.view.emitted ("teqoWorkspaceViewport");
    ASSERT_EQ (viewports.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (viewports.front(), true),
               onLine (R"({"version":1,"documentId":"doc-1","presentationId":")" + h.host->getPresentationId()
                   + R"(","request":3,"view":"timeline","clipId":"clip-1","width":900,"height":768,"animated":true,"fadeProfile":"quick"})"));

    const auto reply = [&] (int request, const char* clip)
    {
        h.host->handleViewportReady (parsedJson ("{" + ids + R"(, "request": )" + juce::String (request)
                                           + R"(, "view": "timeline", "clipId": ")" + clip + R"(", "fadeProfile": "quick"})"));
    };

    reply (2, "clip-1");
    reply (3, "clip-9");
    EXPECT_EQ (readyCalls, 0);
    reply (3, "clip-1");
    reply (3, "clip-1");
    EXPECT_EQ (readyCalls, 1);
    EXPECT_TRUE (quickFade);
}

//==============================================================================
TEST (WorkspacePageResources, ServesClipAudioOnlyUnderTheExactPrefixWhileBound)
{
    Harness h;
    EXPECT_TRUE (h.host->provideResource ("/audio/source-1.wav").has_value());
    EXPECT_FALSE (h.host->provideResource ("/audio").has_value());
    EXPECT_FALSE (h.host->provideResource ("/Audio/source-1.wav").has_value());
    EXPECT_FALSE (h.host->provideResource ("/index.html").has_value());
    EXPECT_EQ (h.resourceRequests, juce::StringArray ("/audio/source-1.wav"));

    h.host->parkEditor();
    EXPECT_FALSE (h.host->provideResource ("/audio/source-1.wav").has_value());
}

TEST (WorkspacePageResources, PassesPublicResourcesOfThisPageToTheDispatcher)
{
    Harness h;
    const auto resource = [] (const char* documentId, int version)
    {
        return parsedJson (R"({"action": "signOut", "version": )" + juce::String (version) + R"(, "documentId": ")" + documentId
                     + R"(", "key": "discover", "value": {"rows": []}})");
    };

    h.host->handlePublicResource (resource ("doc-1", 1));
    EXPECT_TRUE (h.commands.isEmpty()) << "taken before ready";

    h.host->handleReady (Harness::readyMessage());
    h.host->handlePublicResource (resource ("doc-2", 1));
    h.host->handlePublicResource (resource ("doc-1", 2));
    EXPECT_TRUE (h.commands.isEmpty());

    const auto event = resource ("doc-1", 1);
    h.host->handlePublicResource (event);
    ASSERT_EQ (h.commands.size(), 1);
    EXPECT_EQ (h.commands[0]["action"].toString(), "cachePublicResource");
    EXPECT_EQ (h.commands[0]["key"].toString(), "discover");
    EXPECT_EQ (event["action"].toString(), "signOut") << "the page's event was changed";
}

TEST (WorkspacePageInitialisation, TellsThePageItsCapabilitiesAndStartValues)
{
    const auto cache = parsedJson (R"({"library": {"value": {"document": {}}, "receivedAt": 5}})");
    const auto data = workspaceInitialisationData (false, cache, true);

    juce::StringArray names;
    for (const auto& [name, value] : data)
        names.add (name);
    EXPECT_EQ (names.joinIntoString (","),
               "teqoWorkspaceBridgeVersion,teqoWorkspaceCapabilities,teqoPublicCatalogPreload,teqoModelDisplay,"
               "teqoModelFavorites,teqoMicsSort,teqoWorkspacePublicResources,teqoWorkspaceCaptureBusy,teqoWorkspaceViewport,"
               "teqoWorkspaceTimelineFade,teqoNativeFileDrop,teqoNativeReferencePreparation,teqoNativeReferencePreview");
    EXPECT_FALSE ((bool) data[2].second);
    EXPECT_EQ (data[6].second, cache);
    EXPECT_TRUE ((bool) data[7].second);

    EXPECT_EQ ((int) workspaceCapabilities (false)["modelDisplay"], 0);
    EXPECT_EQ ((int) workspaceCapabilities (true)["modelDisplay"], 2);
    EXPECT_EQ (workspaceCapabilities (true).getDynamicObject()->getProperties().size(), 23);
}

TEST (WorkspacePageInitialisation, DeliversScriptEventsAsQuotedAsciiJsonText)
{
    const auto payload = parsedJson (R"({"name": "it's \"x\" Zo\u00eb \u266b"})");
    const auto script = workspaceEventScript ("teqoWorkspaceCatalog", payload);

    // The web view's pipe on Linux cuts the page off at the first character that is not ASCII.
    for (auto character : script)
        ASSERT_LT ((int) character, 128) << script;

    const juce::String prefix ("window.__JUCE__.backend.emitByBackend(\"teqoWorkspaceCatalog\",");
    ASSERT_TRUE (script.startsWith (prefix) && script.endsWith (");"));
    const auto payloadText = juce::JSON::fromString (script.fromFirstOccurrenceOf (prefix, false, false).dropLastCharacters (2));
    EXPECT_EQ (juce::JSON::toString (juce::JSON::fromString (payloadText.toString())), juce::JSON::toString (payload));
}
} // namespace
} // namespace teqo
