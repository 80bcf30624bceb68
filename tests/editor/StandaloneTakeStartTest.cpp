#include "editor/StandaloneTakeStart.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
constexpr double takeRate = 48000.0;

struct FakeTakeEditor final : public TakeStartEditor
{
    FakeTakeEditor() { owner.setSize (500, 400); }

    bool signedInWithProcessorAccount() override { return true; }
    void setNotice (const juce::String& text) override { notices.add (text); }
    void publishNow() override { ++publishes; }
    bool warnBeforeOverdub() override { return warn; }
    void stopWarningBeforeOverdub() override { warn = false; }
    juce::Component& warningOwner() override { return owner; }

    juce::Component owner;
    juce::StringArray notices;
    int publishes = 0;
    bool warn = true;
};

struct TakeStart : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, takeRate);
    CapturedClipTimeline& timeline = timelineOf (*main);
    FakeTakeEditor editor;
    // The asynchronous microphone: requests wait here until the test answers them.
    std::vector<std::function<void (juce::Result)>> microphone;
    std::unique_ptr<StandaloneTakeStart> takeStart;

    void SetUp() override
    {
        main->accountToken = "token";
        {
            const std::scoped_lock lock (main->cloudJobLock);
            main->cloudAccessToken = "token";
        }
        StandaloneMicrophoneLink link;
        link.requestInput = [this] (AudioPluginAudioProcessor&, std::function<void (juce::Result)> done) { microphone.push_back (std::move (done)); };
        takeStart = std::make_unique<StandaloneTakeStart> (*main, editor, link);
    }

    void TearDown() override
    {
        takeStart.reset();
        if (main->recordData.load())
            main->finishStandaloneCapture();
        deliverPostedMessages();
    }

    // Answers the newest microphone request and lets the posted continuation run.
    void answer (juce::Result result)
    {
        ASSERT_FALSE (microphone.empty());
        microphone.back() (result);
        deliverPostedMessages();
    }

    void closeWarning (int result, bool remember)
    {
        auto* warning = takeStart->openWarning();
        ASSERT_NE (warning, nullptr);
        warning->rememberToggle().setToggleState (remember, juce::dontSendNotification);
        warning->exitModalState (result);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return takeStart->openWarning() == nullptr; }, 3000));
    }

    std::int64_t samples (double seconds) const { return (std::int64_t) std::llround (seconds * takeRate); }
};
} // namespace

TEST_F (TakeStart, WithoutOverdubATakeStartsOnlyOutsideClips)
{
    recordTake (*main, 1.0, 1.0, 0.1f);
    auto& nearly = recordTake (*main, 3.0 + 0.2 / takeRate, 1.0, 0.2f);
    auto& beyond = recordTake (*main, 5.0 + 0.3 / takeRate, 1.0, 0.3f);
    juce::ignoreUnused (nearly, beyond);

    struct Case
    {
        const char* name;
        std::int64_t position;
        bool allowed;
    };
    for (const auto& c : { Case { "at the clip's start", samples (1.0), false }, Case { "inside it", samples (1.5), false },
                           Case { "just before it", samples (1.0) - 1, true }, Case { "at its end", samples (2.0), true },
                           Case { "a fifth of a sample before a clip", samples (3.0), false },
                           Case { "three tenths of a sample before a clip", samples (5.0), true } })
    {
        const auto status = main->standaloneCapturePositionStatus (c.position);
        EXPECT_EQ (status.wasOk(), c.allowed) << c.name;
        EXPECT_EQ (status.getErrorMessage(), c.allowed ? "" : "Click an empty part of the timeline, or turn on Overdub to replace existing audio.")
            << c.name;
    }

    main->recordOverExistingClips = true;
    EXPECT_TRUE (main->standaloneCapturePositionStatus (samples (1.5)).wasOk()) << "Overdub allows any position";

    main->recordOverExistingClips = false;
    takeStart->beginStandaloneRecording (false, false, samples (1.5));
    EXPECT_TRUE (microphone.empty());
    EXPECT_EQ (editor.notices.joinIntoString ("|"), "Click an empty part of the timeline, or turn on Overdub to replace existing audio.");
}

TEST_F (TakeStart, OverdubCountsTheClipsAtOrAfterTheCursor)
{
    main->recordOverExistingClips = true;
    auto& processed = recordTake (*main, 2.0, 1.0, 0.1f, 0.5f);
    const auto cursor = samples (1.0);

    auto risk = standaloneOverdubRisk (*main, cursor);
    EXPECT_EQ (risk.processed, 1);
    EXPECT_EQ (risk.unprocessed, 0);
    EXPECT_EQ (risk.signature, main->workspace.getClipId() + ":48000:" + juce::String (main->stateGeneration.load()) + ":" + processed.id
                                   + ":2.00000000000000000:1.00000000000000000");

    recordTake (*main, 0.5, 1.0, 0.2f);         // spans the cursor
    recordTake (*main, 4.0, 0.5, 0.3f);         // later
    recordTake (*main, 0.0, 0.25, 0.4f);        // ends before it

    risk = standaloneOverdubRisk (*main, samples (1.5));
    EXPECT_EQ (risk.processed, 1);
    EXPECT_EQ (risk.unprocessed, 1) << "the clip ending at 1.5 s does not count";

    risk = standaloneOverdubRisk (*main, cursor);
    EXPECT_EQ (risk.processed, 1);
    EXPECT_EQ (risk.unprocessed, 2);

    main->recordOverExistingClips = false;
    EXPECT_EQ (standaloneOverdubRisk (*main, cursor).signature, "") << "no check without Overdub";
}

TEST_F (TakeStart, AnsweredMicrophoneStartsTheTake)
{
    takeStart->beginStandaloneRecording (false, false, samples (3.0));
    ASSERT_EQ (microphone.size(), 1u);
    EXPECT_TRUE (main->microphoneRequestPending.load());
    EXPECT_TRUE (main->standaloneRecordStarting.load()) << "the take is starting";
    EXPECT_FALSE (main->recordData.load());

    answer (juce::Result::ok());
    EXPECT_FALSE (main->microphoneRequestPending.load());
    EXPECT_FALSE (main->standaloneRecordStarting.load());
    EXPECT_TRUE (main->recordData.load());
    EXPECT_EQ (main->captureStartSample.load(), samples (3.0));
    EXPECT_EQ (editor.notices, juce::StringArray { "" });
    EXPECT_EQ (main->parkedWorkspace.presentation["notice"].toString(), "");

    takeStart->beginStandaloneRecording (false, false, samples (9.0));
    EXPECT_EQ (microphone.size(), 1u) << "no second request while recording";
}

TEST_F (TakeStart, ARefusedMicrophoneShowsItsReason)
{
    takeStart->beginStandaloneRecording (false, false, {});
    answer (juce::Result::fail ("Choose an available microphone in Audio input & output, then record again."));
    EXPECT_FALSE (main->recordData.load());
    EXPECT_FALSE (main->standaloneRecordStarting.load()) << "a refused start leaves nothing locked";
    EXPECT_EQ (editor.notices.joinIntoString ("|"), "Choose an available microphone in Audio input & output, then record again.");
    EXPECT_EQ (main->parkedWorkspace.presentation["notice"].toString(),
               "Choose an available microphone in Audio input & output, then record again.");
}

TEST_F (TakeStart, ALateAnswerAfterStopOrAClipSwitchStartsNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> meanwhile;
    };
    for (const auto& c : { Case { "stop", [] (auto& p) { ++p.microphoneRequestGeneration; p.microphoneRequestPending = false; } },
                           Case { "sign-out", [] (auto& p) { p.account.abandonMicrophoneRequest(); } },
                           Case { "another clip", [] (auto& p) { p.beginWorkspaceSource (false, false); } } })
    {
        editor.notices.clear();
        microphone.clear();
        takeStart->beginStandaloneRecording (false, false, samples (3.0));
        c.meanwhile (*main);
        answer (juce::Result::ok());
        EXPECT_FALSE (main->recordData.load()) << c.name;
        EXPECT_FALSE (main->microphoneRequestPending.load()) << c.name;
        EXPECT_TRUE (editor.notices.isEmpty()) << c.name;
    }
}

TEST_F (TakeStart, TheWarningGuardsAnOverdubAndItsAnswerIsCheckedAgain)
{
    TEQO_REQUIRE_DISPLAY();
    main->recordOverExistingClips = true;
    recordTake (*main, 2.0, 1.0, 0.1f);

    // Cancel with "Don't warn me again" ticked: nothing starts and the warnings stay on.
    takeStart->beginStandaloneRecording (false, false, samples (1.0));
    ASSERT_NE (takeStart->openWarning(), nullptr);
    EXPECT_TRUE (microphone.empty());
    takeStart->beginStandaloneRecording (false, false, samples (1.0));
    closeWarning (0, true);
    EXPECT_TRUE (editor.warn);
    EXPECT_TRUE (microphone.empty());

    // The timeline changed while the warning was open.
    takeStart->beginStandaloneRecording (false, false, samples (1.0));
    recordTake (*main, 5.0, 1.0, 0.2f);
    closeWarning (1, true);
    EXPECT_EQ (editor.notices.joinIntoString ("|"), "The timeline changed. Press Record again to use its current position.");
    EXPECT_TRUE (editor.warn);
    EXPECT_TRUE (microphone.empty());

    // Confirmed: the preference is switched off and the microphone asked for.
    takeStart->beginStandaloneRecording (false, false, samples (1.0));
    closeWarning (1, true);
    EXPECT_FALSE (editor.warn);
    EXPECT_EQ (microphone.size(), 1u);
}

TEST_F (TakeStart, WarningAndTakeShareTheFrozenPlayhead)
{
    TEQO_REQUIRE_DISPLAY();
    main->recordOverExistingClips = true;
    recordTake (*main, 4.0, 1.0, 0.1f);
    main->standaloneTimelinePosition = samples (2.0);
    main->standaloneClipPlaying = true;

    takeStart->beginStandaloneRecording (false, true, {});
    ASSERT_NE (takeStart->openWarning(), nullptr);
    EXPECT_FALSE (main->standaloneClipPlaying.load()) << "playback stops while the warning is open";

    main->standaloneTimelinePosition = samples (3.5);
    closeWarning (1, false);
    answer (juce::Result::ok());
    EXPECT_TRUE (main->recordData.load());
    EXPECT_EQ (main->captureStartSample.load(), samples (2.0));
}

TEST_F (TakeStart, AnEmptyTakeReloadsItsOriginElseTheFirstVisibleClip)
{
    auto& hiddenFirst = recordTake (*main, 0.0, 1.0, 0.1f);
    auto& visible = recordTake (*main, 2.0, 1.0, 0.2f);
    auto& origin = recordTake (*main, 4.0, 1.0, 0.3f);
    hiddenFirst.hidden = true;

    main->beginWorkspaceSource (false, false);
    EXPECT_EQ (timeline.originClip(), &origin);
    timeline.restoreEmptyCapture();
    EXPECT_EQ (timeline.activeClip(), &origin);
    EXPECT_EQ (main->statusMessage, "No audio was recorded. Your clips have been kept.");

    main->beginWorkspaceSource (false, false);
    origin.hidden = true;
    timeline.restoreEmptyCapture();
    EXPECT_EQ (timeline.activeClip(), &visible) << "never a hidden clip kept for undo";
}
} // namespace teqo::test
