#include "tests/support/AudioTestFiles.h"
#include "tests/web/SideFeatureHarness.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::parsedJson;

constexpr auto preparationId = "5f0c7a1e-2b7d-4c55-9e0a-3d0b1c2e4f60";
constexpr int referenceFrames = 25 * 44100;

// Sample f of the prepared reference: a ramp on the 16-bit grid, so each section shows where
// it was cut.
float referenceSample (int frame)
{
    return (float) (frame % 20000 - 10000) / 32768.0f;
}

struct ReferencePreviewTest : testing::Test
{
    ReferencePreviewTest()
    {
        prepare (test::encodeAudio ("wav", test::makeBuffer (1, referenceFrames, [] (int, int f) { return referenceSample (f); }), 44100.0, 16));

        harness.host->onReferenceAudition = [this] (juce::AudioBuffer<float>&& audio, double rate)
        {
            auditions.push_back ({ std::move (audio), rate });
            return auditionAccepted;
        };
        harness.host->onReferenceAuditionStop = [this] { ++stops; };
        harness.host->onAuditionStatus = [this] { return status; };
    }

    void prepare (juce::MemoryBlock wav)
    {
        harness.host->preparedReference = { std::move (wav), preparationId, "clip-1" };
    }

    // Sends one request and returns the states it produced.
    std::vector<juce::var> request (const juce::String& text)
    {
        harness.view.emissions.clear();
        auto message = harness.addressed (text);
        if (! message.hasProperty ("requestId"))
            message.getDynamicObject()->setProperty ("requestId", preparationId);
        harness.host->handleReferencePreview (message);
        return harness.emitted ("teqoWorkspaceReferencePreviewState");
    }

    // The error of the one state a request sends, after a different state went out.
    juce::String errorOf (const juce::String& text)
    {
        harness.host->publishReferencePreviewState ("earlier");
        const auto states = request (text);
        return states.size() == 1 ? states[0]["error"].toString() : "(" + juce::String ((int) states.size()) + " states)";
    }

    static juce::String play (double start, double seconds)
    {
        return R"({"action": "play", "uploadGeneration": 3, "start": )" + juce::String (start, 6) + R"(, "seconds": )"
             + juce::String (seconds, 6) + "}";
    }

    struct Audition
    {
        juce::AudioBuffer<float> audio;
        double rate;
    };

    std::vector<Audition> auditions;
    bool auditionAccepted = true;
    int stops = 0;
    juce::var status;
    // Last, so that the host, whose destruction still calls the hooks, goes first.
    test::SideFeatureHarness harness;
};

TEST_F (ReferencePreviewTest, CutsSectionsOfSevenToTwentySecondsInsideTheRecording)
{
    struct Case
    {
        double start, seconds;
        juce::String error;
    };

    const std::vector<Case> cases {
        { 1.5, 7.0, {} },
        { 0.0, 20.0, {} },
        { 0.0, 6.99, "Choose a valid section before previewing it." },
        { 0.0, 20.01, "Choose a valid section before previewing it." },
        { 25.5, 7.0, "Choose a valid section before previewing it." },
        { -0.1, 7.0, "Choose a valid section before previewing it." },
        { 10.0, 16.0, "Choose a section within this recording." },
        { 18.0, 7.0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " s + " + juce::String (c.seconds) + " s");
        auditions.clear();
        EXPECT_EQ (errorOf (play (c.start, c.seconds)), c.error);

        if (c.error.isNotEmpty())
        {
            EXPECT_TRUE (auditions.empty());
            continue;
        }

        ASSERT_EQ (auditions.size(), 1u);
        const auto& audio = auditions[0].audio;
        const auto startFrame = (int) std::llround (c.start * 44100.0);
        EXPECT_EQ (auditions[0].rate, 44100.0);
        EXPECT_EQ (audio.getNumChannels(), 1);
        EXPECT_EQ (audio.getNumSamples(), (int) std::llround (c.seconds * 44100.0));
        EXPECT_EQ (audio.getSample (0, 0), referenceSample (startFrame));
        EXPECT_EQ (audio.getSample (0, audio.getNumSamples() - 1), referenceSample (startFrame + audio.getNumSamples() - 1));
    }
}

TEST_F (ReferencePreviewTest, RefusesAnotherFormatAMissingValueOrARefusedAudition)
{
    EXPECT_EQ (errorOf (R"({"action": "play", "uploadGeneration": 3, "start": 0})"), "Choose a valid section before previewing it.");

    auditionAccepted = false;
    EXPECT_EQ (errorOf (play (0.0, 7.0)), "Stop capture and try previewing this section again.");

    auditionAccepted = true;
    auditions.clear();
    prepare (test::encodeAudio ("wav", test::testSignal (1, 10 * 48000), 48000.0, 16));
    EXPECT_EQ (errorOf (play (0.0, 7.0)), "Choose a valid section before previewing it.");
    prepare (test::encodeAudio ("wav", test::testSignal (2, 10 * 44100), 44100.0, 16));
    EXPECT_EQ (errorOf (play (0.0, 7.0)), "Choose a valid section before previewing it.");
    EXPECT_TRUE (auditions.empty());
}

TEST_F (ReferencePreviewTest, IgnoresRequestsOfAnotherClipGenerationOrPreparation)
{
    const auto ignored = [this] (const juce::String& text) { return request (text).empty() && auditions.empty(); };

    EXPECT_TRUE (ignored (R"({"action": "play", "uploadGeneration": 4, "start": 0, "seconds": 7})"));
    EXPECT_TRUE (ignored (R"({"action": "play", "start": 0, "seconds": 7})"));
    EXPECT_TRUE (ignored (R"({"action": "play", "requestId": "other", "uploadGeneration": 3, "start": 0, "seconds": 7})"));
    EXPECT_TRUE (ignored (R"({"action": "rewind", "uploadGeneration": 3, "start": 0, "seconds": 7})"));

    harness.state = parsedJson (R"({"clip": {"id": "clip-2"}, "clone": {"uploadGeneration": 3}})");
    EXPECT_TRUE (ignored (play (0.0, 7.0)));

    // Neither side knows a generation: still no match.
    harness.state = parsedJson (R"({"clip": {"id": "clip-1"}})");
    EXPECT_TRUE (ignored (R"({"action": "play", "start": 0, "seconds": 7})"));

    harness.state = parsedJson (R"({"clip": {"id": "clip-1"}, "clone": {"uploadGeneration": 3}})");
    harness.view.visible = false;
    EXPECT_TRUE (ignored (play (0.0, 7.0)));
    harness.view.visible = true;

    harness.host->clearReferencePreparation();
    EXPECT_TRUE (ignored (play (0.0, 7.0)));
    EXPECT_TRUE (ignored (R"({"action": "stop"})"));
}

TEST_F (ReferencePreviewTest, ReportsTheAuditionOnlyWhileTheBusPlaysTheReferenceAndSendsEachStateOnce)
{
    ASSERT_EQ (request (R"({"action": "stop"})").size(), 1u) << "a first stop sends the state";
    EXPECT_EQ (stops, 1);
    EXPECT_TRUE (request (R"({"action": "stop"})").empty()) << "an unchanged state is not sent again";

    status = parsedJson (R"({"id": "clone-reference", "playing": true, "positionSeconds": 2.5, "durationSeconds": 7})");
    harness.view.emissions.clear();
    harness.host->handleTimer();
    harness.host->handleTimer();
    auto states = harness.emitted ("teqoWorkspaceReferencePreviewState");
    ASSERT_EQ (states.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (states[0], true),
               R"({"requestId": "5f0c7a1e-2b7d-4c55-9e0a-3d0b1c2e4f60", "documentId": "doc-1", "presentationId": ")"
                   + harness.host->getPresentationId() + R"(", "playing": true, "position": 2.5, "error": ""})");

    status = parsedJson (R"({"id": "library-demo:x", "playing": true, "positionSeconds": 9})");
    harness.host->handleTimer();
    states = harness.emitted ("teqoWorkspaceReferencePreviewState");
    ASSERT_EQ (states.size(), 2u);
    EXPECT_FALSE ((bool) states[1]["playing"]);
    EXPECT_EQ ((double) states[1]["position"], 0.0);

    // A new presentation ends the preview, stopping its audition.
    const auto stopsBefore = stops;
    harness.host->resetPresentation();
    EXPECT_GT (stops, stopsBefore);
    EXPECT_TRUE (harness.host->preparedReference.requestId.isEmpty());
}
} // namespace
} // namespace teqo
