#include "commands/ProcessorCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/web/WorkspacePageHostTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace teqo::test
{
namespace
{
// The page's commands on a real processor: signed in, reachable, one second of take, a voice.
class ProcessorCommandsTest : public ::testing::Test
{
protected:
    ProcessorCommandsTest()
    {
        signInProcessor (*processor, "token");
        processor->noteServiceConnection (true);
        processor->voice = "Nova";
        editor.target = &commands;
    }

    void send (const char* action, const char* extra = "")
    {
        auto command = json ((juce::String (R"({"version": 1)") + extra + "}").toRawUTF8());
        command.getDynamicObject()->setProperty ("action", action);
        command.getDynamicObject()->setProperty ("clipId", processor->workspace.getClipId());
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = processorWithSignedInTake (false);
    ProcessorCommands commands { *processor };
    FakeCommandEditor editor;

    // The edits the processor's undo history holds.
    size_t recordedEdits() const { return processor->undoHistory->size(); }
};

TEST_F (ProcessorCommandsTest, PreviewRunsThroughTheRealProcessor)
{
    send ("preview");
    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (editor.statusText, "");
}

// The account's clone access is not loaded: the run is refused with the request's text at once,
// never left waiting for a reference upload.
TEST_F (ProcessorCommandsTest, ACloneRunIsRefusedUntilCloneAccessIsLoaded)
{
    processor->workspace.setClone (validClone());
    send ("preview");

    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (editor.statusText, "Your account does not have access to Clone.");
    EXPECT_TRUE (editor.referenceRequests.empty());
}

// A clone recipe goes on with the reference uploaded for that clone while it serves, even when
// no recording of it is stored here; otherwise the page is asked to locate the saved one.
TEST_F (ProcessorCommandsTest, AnUploadedReferenceThatServesTheCloneLetsItsRecipeApply)
{
    auto& references = processor->cloneReferences;
    {
        const juce::ScopedLock held (references.lock);
        references.access.entitled = true;
        references.access.creditsPerSecond = 30;
        references.access.rateRevision = 4;
    }

    struct Case
    {
        const char* name;
        juce::RelativeTime expiresIn;
        bool applies;
    };

    for (const auto& c : { Case { "serving", juce::RelativeTime::hours (1.0), true },
                           Case { "expired", juce::RelativeTime::minutes (-1.0), false } })
    {
        SCOPED_TRACE (c.name);
        processor->workspace.setClone ({});
        auto uploaded = json (R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5})");
        uploaded.getDynamicObject()->setProperty ("expires_at", (juce::Time::getCurrentTime() + c.expiresIn).toISO8601 (true));
        {
            const juce::ScopedLock held (references.lock);
            references.stagedReference = uploaded;
            references.intakeMessage.clear();
        }

        send ("configureClip", R"(, "voice": "Clone", "clone": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice",
              "duration": 7.5}, "transpose": 0, "timing": 0, "rateRevision": 4, "cps": 30)");

        EXPECT_EQ (processor->workspace.getClone().isObject(), c.applies);
        const juce::ScopedLock held (references.lock);
        EXPECT_EQ (references.intakeMessage, c.applies ? "" : "Locate the saved reference or choose a new clip to continue.");
    }
}

TEST_F (ProcessorCommandsTest, ClipChangesRaiseTheFlushFlag)
{
    EXPECT_FALSE (processor->araClipFlushPending.load());
    send ("workspacePresentation");
    EXPECT_TRUE (processor->araClipFlushPending.exchange (false));
}

TEST_F (ProcessorCommandsTest, AClipSettingIsOneEdit)
{
    send ("voice", R"(, "voice": "Alto")");
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    EXPECT_EQ (processor->workspaceEditLabel, "Change clip settings");
    EXPECT_EQ (recordedEdits(), 1u);
}

// A drag on the page is one edit, however many settings change during it.
TEST_F (ProcessorCommandsTest, AGestureIsOneEdit)
{
    send ("editGesture", R"(, "begin": true)");
    send ("editGesture", R"(, "begin": true)");
    EXPECT_EQ (processor->workspaceEditDepth, 1);

    send ("voice", R"(, "voice": "Tenor")");
    send ("voice", R"(, "voice": "Bass")");
    EXPECT_EQ (recordedEdits(), 0u);
    EXPECT_EQ (processor->workspaceEditDepth, 1);

    send ("editGesture", R"(, "begin": false)");
    EXPECT_EQ (recordedEdits(), 1u);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    EXPECT_FALSE (processor->workspaceSliderGesture);

    send ("editGesture", R"(, "begin": false)");
    EXPECT_EQ (processor->workspaceEditDepth, 0) << "a repeated end closes nothing else";
}

TEST_F (ProcessorCommandsTest, AGestureOfAnotherClipChangesNothing)
{
    auto command = json (R"({"action": "editGesture", "version": 1, "begin": true, "clipId": "0f8fad5b-d9cb-469f-a165-70867728950f"})");
    handleWorkspaceCommand (editor, command, workspaceCommandTable());

    EXPECT_FALSE (processor->workspaceSliderGesture);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
}

// A reloaded page never ends the drag it began: the host's report closes it, once, and the edits
// after it are steps of their own again.
TEST_F (ProcessorCommandsTest, APageResetMidDragClosesTheGestureOnce)
{
    RecordingWorkspaceView view;
    ManualClock clock;
    WorkspacePageHost host (view, [] { return juce::var(); }, [] (const juce::var&) {}, nullptr, nullptr,
                            WorkspacePageSource { "https://teqo.test/plugin-workspace/workspace.html", nullptr }, clock.function());
    host.onPresentationReset = [this] { processor->closeWorkspaceWebEditGesture(); };
    host.retryLoading();
    EXPECT_EQ (recordedEdits(), 0u) << "no gesture was open";

    send ("editGesture", R"(, "begin": true)");
    processor->beginWorkspaceEdit ("Change clip blend");
    send ("voice", R"(, "voice": "Soprano")");

    host.retryLoading();
    EXPECT_EQ (recordedEdits(), 1u);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    EXPECT_FALSE (processor->workspaceSliderGesture);

    host.resetPresentation();
    EXPECT_EQ (recordedEdits(), 1u) << "closed once";

    send ("voice", R"(, "voice": "Baritone")");
    EXPECT_EQ (recordedEdits(), 2u);

    // A new page's own gesture works as before.
    send ("editGesture", R"(, "begin": true)");
    send ("voice", R"(, "voice": "Mezzo")");
    send ("editGesture", R"(, "begin": false)");
    EXPECT_EQ (recordedEdits(), 3u);
}

TEST_F (ProcessorCommandsTest, StopClearsTheProcessorsPendingRequests)
{
    processor->microphoneRequestPending = true;
    processor->recordRequested = true;
    processor->standaloneRecordStarting = true;
    const auto generation = processor->microphoneRequestGeneration.load();

    handleWorkspaceCommand (editor, juce::var ("stop"), workspaceCommandTable());

    EXPECT_FALSE (processor->microphoneRequestPending.load());
    EXPECT_EQ (processor->microphoneRequestGeneration.load(), generation + 1);
    EXPECT_FALSE (processor->recordRequested.load());
    EXPECT_FALSE (processor->standaloneRecordStarting.load());
    EXPECT_EQ (editor.calls, juce::StringArray ("not armed"));
}

//==============================================================================
struct CoverageCase
{
    const char* name;
    double resultStartSamples; // where the result begins, in source samples
    int resultSamples;
    bool covers;
};

// The result must cover the source range the standalone clip shows, within half a sample and a bit.
TEST (ProcessorCommandsCoverage, AResultCoversTheShownRangeWithinHalfASampleAndABit)
{
    const CoverageCase cases[] {
        { "exact", 100.0, 200, true },
        { "halfASampleLate", 100.5, 200, true },
        { "sixTenthsLate", 100.6, 200, false },
        { "endsHalfASampleEarly", 100.0, 199, false },
        { "longer", 50.0, 400, true },
        { "none", 100.0, 0, false },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
        ASSERT_TRUE (processor->isStandaloneMainProcessor());
        constexpr double rate = 1000.0;
        processor->clipPositionSampleRate = rate;
        processor->recordBufferLen = 1000;
        processor->standaloneClipSourceStart = 0.1;
        processor->standaloneClipViewDuration = 0.2;
        processor->standaloneResultSourceStart = c.resultStartSamples / rate;
        processor->processedBuffer.setSize (2, c.resultSamples);
        processor->processedAvailable = c.resultSamples > 0;

        ProcessorCommands commands (*processor);
        EXPECT_EQ (commands.sourceRange(), std::make_pair (100, 300)) << c.name;
        EXPECT_EQ (commands.resultCoversView(), c.covers) << c.name;
    }

    auto plugIn = makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    EXPECT_TRUE (ProcessorCommands (*plugIn).resultCoversView()) << "a plug-in's result is the whole clip's";
}

// The page's resources stay with the processor for the next page; the account commands read the
// processor's own session counter, refresh flag and profile.
TEST_F (ProcessorCommandsTest, TheServiceCommandsUseTheProcessorsResourcesAndAccount)
{
    auto resource = json (R"({"action": "cachePublicResource", "key": "library", "value": {"document": {"rows": [1]}}})");
    handleWorkspaceCommand (editor, resource, workspaceCommandTable());
    EXPECT_EQ (juce::JSON::toString (processor->publicResources.snapshot()["library"]["value"], true), R"({"document": {"rows": [1]}})");

    auto& state = processor->account.accountState();
    state.counters->sessionGeneration = 4294967300;
    state.refreshInFlight = true;
    state.profile.key = "token";
    state.profile.data = json (R"({"affiliateAccess": true})");

    EXPECT_EQ (commands.accountSession(), 4294967300);
    EXPECT_TRUE (commands.accountRefreshRunning());
    EXPECT_EQ (commands.accountProfile().key, "token");
    EXPECT_TRUE ((bool) commands.accountProfile().data["affiliateAccess"]);
    EXPECT_EQ (commands.environment().format, "Undefined");
}

// A changed library document drops the public catalogue pages the processor keeps, so the next
// page is fetched again; the same document again drops nothing.
TEST_F (ProcessorCommandsTest, AChangedLibraryDropsTheProcessorsCataloguePages)
{
    auto& display = processor->catalogue.voiceCatalogue().publicDisplay;
    int fetches = 0;
    const WorkspaceModelDisplay::Fetcher fetcher = [&fetches] (const juce::String&, const juce::String&, WorkspaceModelDisplay::Completion done)
    {
        ++fetches;
        done (200, json (R"({"version": 2, "total": 0, "page": 1, "pageSize": 24, "models": []})"));
    };
    const auto ask = [&]
    {
        display.request (json (R"({"page": 1, "pageSize": 24})"), {}, [] (const juce::var&) {}, false, fetcher, true, false, {}, 1000);
    };
    const auto library = [this]
    {
        auto resource = json (R"({"action": "cachePublicResource", "key": "library", "value": {"document": {"rows": [2]}}})");
        handleWorkspaceCommand (editor, resource, workspaceCommandTable());
    };

    ask();
    ask();
    ASSERT_EQ (fetches, 1) << "the second page comes from the cache";

    library();
    ask();
    EXPECT_EQ (fetches, 2);

    library();
    ask();
    EXPECT_EQ (fetches, 2);
}
} // namespace
} // namespace teqo::test
