#include "platform/PlatformQueries.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
constexpr double transportRate = 48000.0;

const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress letterR ('r', juce::ModifierKeys(), 'r');

// The standalone main processor with nothing recorded; its timeline plays when asked.
struct Transport : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, transportRate);

    void placeBacking (double sampleRate)
    {
        auto track = std::make_shared<BackingTrackData>();
        auto audio = std::make_shared<juce::AudioBuffer<float>> (1, (int) sampleRate);
        audio->clear();
        track->audio = audio;
        track->id = "track";
        track->sampleRate = sampleRate;
        const std::scoped_lock hold (main->processorMutex);
        main->backingTrack = track;
        main->publishBackingPlayback();
    }

    bool playing() const { return main->standaloneClipPlaying.load(); }
};

// Counts the blend parameter's gestures and the values it reached, and whether the processor
// knew its own gesture open while the value changed.
struct GestureLog final : juce::AudioProcessorListener
{
    explicit GestureLog (AudioPluginAudioProcessor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override
    {
        values.push_back (value);
        openWhileChanging.push_back (processor.blendGestureOpen);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    AudioPluginAudioProcessor& processor;
    std::vector<float> values;
    std::vector<bool> openWhileChanging;
    int begins = 0, ends = 0;
};
} // namespace

TEST_F (Transport, ABackingTrackAtAnotherRateStopsStartAndSeek)
{
    placeBacking (44100.0);
    main->setStandaloneClipPlaying (true, false);
    EXPECT_FALSE (playing());
    EXPECT_FALSE (main->canPlayStandaloneTimeline (false));
    EXPECT_FALSE (main->seekStandaloneClip (1.0));

    placeBacking (transportRate);
    main->setStandaloneClipPlaying (true, false);
    EXPECT_TRUE (playing()) << "the same track at the device's rate plays";
}

TEST_F (Transport, StartsBeginAtTheCueUnlessItFollowsPlaybackAndStayedPut)
{
    const struct
    {
        const char* name;
        bool follows, cueMoved;
        std::int64_t start;
    } cases[] = {
        { "cue fixed", false, false, 4800 },
        { "cue fixed and moved", false, true, 4800 },
        { "cue follows", true, false, 9600 },
        { "cue follows but was moved", true, true, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        main->setStandaloneCueFollowsPlayback (c.follows);
        main->standaloneTimelineCue = 4800;
        main->standaloneTimelinePosition = 9600; // where the last playback stopped
        main->standaloneTimelineCuePending = c.cueMoved;

        main->setStandaloneClipPlaying (true, false);
        ASSERT_TRUE (playing());
        EXPECT_EQ (main->standaloneTimelinePosition.load(), c.start);
        EXPECT_FALSE (main->standaloneTimelineCuePending.load());
        main->setStandaloneClipPlaying (false, false);
    }

    // The tuning's resume continues where playback paused, whatever the cue.
    main->setStandaloneCueFollowsPlayback (false);
    main->standaloneTimelinePosition = 9600;
    main->setStandaloneClipPlaying (true, true);
    EXPECT_EQ (main->standaloneTimelinePosition.load(), 9600);
}

TEST_F (Transport, SeeksAreClampedToTheMaterial)
{
    EXPECT_TRUE (main->seekStandaloneClip (-3.0));
    EXPECT_EQ (main->standaloneTimelinePosition.load(), 0);
    EXPECT_EQ (main->standaloneTimelineCue.load(), 0) << "the cue goes with the playhead";
    EXPECT_TRUE (main->seekStandaloneClip (20.0)) << "the timeline reaches past its takes";
    EXPECT_EQ (main->standaloneTimelinePosition.load(), (std::int64_t) (20 * transportRate));
    EXPECT_FALSE (main->seekStandaloneClip (std::numeric_limits<double>::infinity()));
    EXPECT_EQ (main->standaloneTimelinePosition.load(), (std::int64_t) (20 * transportRate));

    // Another standalone processor seeks only inside its own clip.
    auto worker = makeProcessor (Wrapper::wrapperType_Standalone, true);
    worker->setRateAndBufferSizeDetails (transportRate, 128);
    worker->clipPositionSampleRate = transportRate;
    worker->recordBuffer.setSize (1, (int) transportRate);
    worker->recordBuffer.clear();
    worker->recordBufferLen = (std::int64_t) transportRate;
    EXPECT_TRUE (worker->seekStandaloneClip (5.0));
    EXPECT_EQ (worker->standaloneTimelinePosition.load(), (std::int64_t) transportRate);
}

TEST_F (Transport, BlendIsOneGestureUnlessADragHoldsOneOpen)
{
    GestureLog log (*main);
    main->addListener (&log);

    main->setStandaloneClipBlend (1.7f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    ASSERT_FALSE (log.values.empty());
    EXPECT_EQ (log.values.back(), 1.0f);
    EXPECT_TRUE (log.openWhileChanging.back()) << "a nested change joins the open gesture";
    EXPECT_EQ (main->standaloneClipBlend.load(), 1.0f);
    EXPECT_FALSE (main->blendGestureOpen);

    main->setStandaloneClipBlend (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (main->standaloneClipBlend.load(), 1.0f);

    main->blendGestureOpen = true; // a slider drag
    main->setStandaloneClipBlend (0.25f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_FLOAT_EQ (main->standaloneClipBlend.load(), 0.25f);
    main->blendGestureOpen = false;

    main->removeListener (&log);
}

TEST_F (Transport, SpaceTogglesPlaybackUnlessTheSessionIsBusyOrATakeIsUnderway)
{
    EXPECT_TRUE (main->handleStandaloneTransportShortcut (space));
    EXPECT_TRUE (playing());
    EXPECT_TRUE (main->handleStandaloneTransportShortcut (space));
    EXPECT_FALSE (playing());

    main->sessionDocument = juce::JSON::parse (R"({"busy": true})");
    EXPECT_TRUE (main->handleStandaloneTransportShortcut (space)) << "swallowed, not passed on";
    EXPECT_FALSE (playing());
    main->sessionDocument = juce::var();

    EXPECT_FALSE (main->handleStandaloneTransportShortcut (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (main->handleStandaloneTransportShortcut (juce::KeyPress ('x', {}, 'x')));

    const struct
    {
        const char* name;
        std::atomic<bool> AudioPluginAudioProcessor::*flag;
    } takes[] = {
        { "a take start waits", &AudioPluginAudioProcessor::standaloneRecordStarting },
        { "armed", &AudioPluginAudioProcessor::captureArmed },
        { "pending on the record button", &AudioPluginAudioProcessor::recordRequested },
    };

    for (const auto& c : takes)
    {
        SCOPED_TRACE (c.name);
        ((*main).*c.flag) = true;
        const auto generation = main->takeGeneration.load();

        EXPECT_TRUE (main->handleStandaloneTransportShortcut (space));
        EXPECT_FALSE (((*main).*c.flag).load()) << "the take is stopped";
        EXPECT_EQ (main->takeGeneration.load(), generation + 1) << "a pending start is abandoned";
        EXPECT_FALSE (playing()) << "playback is not toggled";
    }

    main->standaloneTransportLocked = true;
    EXPECT_TRUE (main->handleStandaloneTransportShortcut (space));
    EXPECT_FALSE (playing());
}

TEST_F (Transport, AHeldRDoesNotStopTheTakeItStarted)
{
    noteNativeKeyStateChanged(); // no key is down

    EXPECT_TRUE (main->handleStandaloneTransportShortcut (letterR));
    main->standaloneRecordStarting = true; // the take the press asked for
    const auto generation = main->takeGeneration.load();

    EXPECT_TRUE (main->handleStandaloneTransportShortcut (letterR)) << "the key repeats while held";
    EXPECT_TRUE (main->standaloneRecordStarting.load());
    EXPECT_EQ (main->takeGeneration.load(), generation);

    noteNativeKeyStateChanged(); // released
    EXPECT_TRUE (main->handleStandaloneTransportShortcut (letterR));
    EXPECT_FALSE (main->standaloneRecordStarting.load()) << "a new press stops the take";
    EXPECT_EQ (main->takeGeneration.load(), generation + 1);
    noteNativeKeyStateChanged();
}

TEST_F (Transport, ALateResultFadesInOverFiveMilliseconds)
{
    // Two seconds of silent source; a result of constant 1 from the second second on.
    main->recordBuffer.setSize (1, (int) (2 * transportRate));
    main->recordBuffer.clear();
    main->recordBufferLen = (std::int64_t) (2 * transportRate);
    main->processedBuffer.setSize (1, (int) transportRate);
    juce::FloatVectorOperations::fill (main->processedBuffer.getWritePointer (0), 1.0f, (int) transportRate);
    main->processedAvailable = true;
    main->standaloneResultSourceStart = 1.0;
    main->standaloneClipSourceStart = 0.0;
    main->standaloneClipViewDuration = 2.0;
    main->setStandaloneClipBlend (0.5f);

    const auto blend = main->createStandaloneClipBlend();
    ASSERT_EQ (blend.getNumSamples(), (int) (2 * transportRate));
    const auto at = [&] (int sample) { return blend.getSample (0, sample); };
    const int start = (int) transportRate;
    const int fade = 240; // 5 ms

    EXPECT_EQ (at (start - 1), 0.0f);
    EXPECT_EQ (at (start), 0.0f) << "the fade starts from nothing";
    EXPECT_NEAR (at (start + fade / 2), 0.25f, 1e-6f) << "halfway through the smooth step";
    EXPECT_LT (at (start + fade - 1), 0.5f);
    EXPECT_FLOAT_EQ (at (start + fade), 0.5f);
    EXPECT_FLOAT_EQ (at (2 * start - 1), 0.5f) << "a result that reaches the view's end does not fade out";
}
} // namespace teqo::test
