#include "web/LibraryPreviewBridge.h"

#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestText.h"
#include "tests/web/SideFeatureHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace teqo
{
namespace
{
using test::bytesOf;
using test::parsedJson;

constexpr auto demoId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr auto otherId = "16fd2706-8baf-433b-82eb-8c7fada847da";

TEST (PublicCatalogUrl, LiesUnderACanonicalRootAndNamesAFile)
{
    const juce::StringArray roots { "https://media.teqo.test/demos/" };

    struct Case
    {
        const char* url;
        juce::StringArray roots;
        bool accepted;
    };

    const std::vector<Case> cases {
        { "https://media.teqo.test/demos/voice-1.mp3", roots, true },
        { "https://media.teqo.test/demos/", roots, false },
        { "https://media.teqo.test/demos/folder/", roots, false },
        { "https://media.teqo.test/other/voice-1.mp3", roots, false },
        { "https://media.teqo.test/demos/voice-1.mp3", {}, false },
        { "https://media.teqo.test/demos/../secret.mp3", roots, false },
        { "https://media.teqo.test/demos/voice-1.mp3?x=1", roots, false },
        { "http://media.teqo.test/demos/voice-1.mp3", { "http://media.teqo.test/demos/" }, false },
        { "https://media.teqo.test/demosx/voice-1.mp3", { "https://media.teqo.test/demos" }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPublicCatalogPortraitUrl (c.url, c.roots), c.accepted) << c.url;
}

struct LibraryPreviewTest : testing::Test
{
    LibraryPreviewTest()
    {
        service.on ("GET", "/media/demo.wav", test::FakeReply::text (bytesOf (stereoDemo), 200, "audio/wav"));
        service.on ("GET", "/media/other.wav", test::FakeReply::text (bytesOf (stereoDemo), 200, "audio/wav"));

        auto& host = *harness.host;
        host.onLibraryDemoPlay = [this] (juce::AudioBuffer<float>&& audio, double rate, const juce::String& id, double position, bool playing)
        {
            plays.push_back ({ std::move (audio), rate, id, position, playing });
            return true;
        };
        host.onLibraryDemoPause = [this] (const juce::String& id) { pauses.add (id); };
        host.onLibraryDemoSeek = [this] (const juce::String& id, double position) { seeks.push_back ({ id, position }); };
        host.onAuditionStatus = [this] { return status; };
    }

    void send (const juce::String& text)
    {
        harness.host->handleLibraryPreview (harness.addressed (text));
    }

    void play (const juce::String& id, const juce::String& file, const juce::String& extra = {})
    {
        send (R"({"action": "play", "requestId": ")" + id + R"(", "url": ")" + service.url ("/media/" + file) + "\"" + extra + "}");
    }

    // The error of the latest state sent for the current demo, waiting for one to arrive.
    juce::String awaitState (size_t count)
    {
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return harness.emitted ("teqoWorkspaceLibraryPreviewState").size() >= count; }));
        const auto states = harness.emitted ("teqoWorkspaceLibraryPreviewState");
        return states.size() >= count ? states[count - 1]["error"].toString() : "(no state)";
    }

    struct Play
    {
        juce::AudioBuffer<float> audio;
        double rate;
        juce::String id;
        double position;
        bool playing;
    };

    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
    const juce::MemoryBlock stereoDemo = test::encodeAudio ("wav", test::testSignal (2, 22050), 22050.0, 16);
    std::vector<Play> plays;
    juce::StringArray pauses;
    std::vector<std::pair<juce::String, double>> seeks;
    juce::var status;
    // Last, so that the host, whose destruction still calls the hooks, goes first.
    test::SideFeatureHarness harness { service.url ("/media/") };
};

TEST_F (LibraryPreviewTest, DownloadsADemoOnceAndReplaysItFromTheCache)
{
    ASSERT_EQ (harness.host->getMediaBaseUrls().joinIntoString (" "), service.url ("/media/"));

    play (demoId, "demo.wav", R"(, "position": 1.5, "playing": false)");
    EXPECT_EQ (awaitState (1), "");
    ASSERT_EQ (plays.size(), 1u);
    EXPECT_EQ (plays[0].audio.getNumChannels(), 2);
    EXPECT_EQ (plays[0].audio.getNumSamples(), 22050);
    EXPECT_EQ (plays[0].rate, 22050.0);
    EXPECT_EQ (plays[0].id, demoId);
    EXPECT_EQ (plays[0].position, 1.5);
    EXPECT_FALSE (plays[0].playing);
    EXPECT_EQ (plays[0].audio.getSample (1, 100), test::testSignal (2, 22050).getSample (1, 100));
    EXPECT_EQ (pauses, juce::StringArray { "" }) << "a new demo first pauses whatever was current";
    pauses.clear();

    send (R"({"action": "pause", "requestId": ")" + juce::String (demoId) + "\"}");
    EXPECT_EQ (pauses, juce::StringArray { demoId });

    play (demoId, "demo.wav");
    ASSERT_EQ (plays.size(), 2u) << "the cached demo starts at once";
    EXPECT_TRUE (plays[1].playing);
    EXPECT_EQ (service.requestCount(), 1u);

    play (demoId, "other.wav");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return plays.size() == 3; }));
    EXPECT_EQ (service.requestCount(), 2u) << "another address is downloaded again";

    // Closing clears the demo: the timer sends nothing more.
    send (R"({"action": "close", "requestId": ")" + juce::String (demoId) + "\"}");
    EXPECT_TRUE (harness.host->getLibraryPreviewId().isEmpty());
    const auto sent = harness.emitted ("teqoWorkspaceLibraryPreviewState").size();
    harness.host->handleTimer();
    EXPECT_EQ (harness.emitted ("teqoWorkspaceLibraryPreviewState").size(), sent);
}

TEST_F (LibraryPreviewTest, IgnoresPositionsOutsideTwoMinutesAndRequestsOfOtherDemosOrRouting)
{
    play (demoId, "demo.wav");
    awaitState (1);
    pauses.clear();

    for (const auto* position : { "120", "120.5", "-1", "\"soon\"", "0" })
        send (R"({"action": "seek", "requestId": ")" + juce::String (demoId) + R"(", "position": )" + position + "}");

    ASSERT_EQ (seeks.size(), 2u);
    EXPECT_EQ (seeks[0].second, 120.0);
    EXPECT_EQ (seeks[1].second, 0.0);

    send (R"({"action": "pause", "requestId": ")" + juce::String (otherId) + "\"}");
    EXPECT_TRUE (pauses.isEmpty());

    harness.state = parsedJson (R"({"nativeLibraryPreviewRouting": true})");
    play (otherId, "other.wav");
    auto address = harness.addressed (R"({"action": "play", "url": "https://elsewhere.test/media/demo.wav"})");
    address.getDynamicObject()->setProperty ("requestId", otherId);
    harness.state = parsedJson (R"({"nativeLibraryPreviewRouting": true, "libraryPreviewThroughDaw": true})");
    harness.host->handleLibraryPreview (address);
    auto oldPresentation = harness.addressed (R"({"action": "play", "url": ")" + service.url ("/media/demo.wav") + "\"}");
    oldPresentation.getDynamicObject()->setProperty ("requestId", otherId);
    oldPresentation.getDynamicObject()->setProperty ("presentationId", "old");
    harness.host->handleLibraryPreview (oldPresentation);
    play ("not-a-uuid", "demo.wav");

    // Every download that was started has ended and what it posted has arrived.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! harness.host->isFetchingLibraryPreview(); }));
    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (harness.host->getLibraryPreviewId(), demoId);
    EXPECT_EQ (service.requestCount(), 1u);
}

TEST_F (LibraryPreviewTest, DropsTheResultOfADownloadThatWasOvertaken)
{
    service.on ("GET", "/media/slow.wav", test::FakeReply::text (bytesOf (stereoDemo), 200, "audio/wav").withDelay (400));

    play (demoId, "slow.wav");
    ASSERT_TRUE (service.waitForRequests (1));
    send (R"({"action": "close", "requestId": ")" + juce::String (demoId) + "\"}");
    const auto sent = harness.emitted ("teqoWorkspaceLibraryPreviewState").size();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! harness.host->isFetchingLibraryPreview(); }));
    ASSERT_TRUE (test::deliverPostedMessages());

    EXPECT_TRUE (plays.empty());
    EXPECT_EQ (harness.emitted ("teqoWorkspaceLibraryPreviewState").size(), sent);
}

TEST_F (LibraryPreviewTest, ReportsDemosOutsideTheLimitsAsUnavailable)
{
    struct Case
    {
        const char* name;
        test::FakeReply reply;
    };

    const std::vector<Case> cases {
        { "121 s", test::FakeReply::text (bytesOf (test::rawPcmWav (1, 8000.0, 16, 121 * 8000, 121 * 8000)), 200, "audio/wav") },
        { "3 channels", test::FakeReply::text (bytesOf (test::rawPcmWav (3, 44100.0, 16, 4410, 4410)), 200, "audio/wav") },
        { "4000 Hz", test::FakeReply::text (bytesOf (test::rawPcmWav (1, 4000.0, 16, 4000, 4000)), 200, "audio/wav") },
        { "not audio", test::FakeReply::text ("hello", 200, "audio/wav") },
        { "an empty body", test::FakeReply::text ("", 200, "audio/wav") },
        { "status 404", test::FakeReply::text (bytesOf (stereoDemo), 404, "audio/wav") },
    };

    size_t states = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("GET", "/media/case.wav", c.reply);
        play (juce::Uuid().toDashedString(), "case.wav");
        EXPECT_EQ (awaitState (++states), "This demo is unavailable. Try another voice.");
    }

    EXPECT_TRUE (plays.empty());
}

TEST_F (LibraryPreviewTest, ReportsTheAuditionOnlyWhileTheBusPlaysThisDemo)
{
    play (demoId, "demo.wav");
    awaitState (1);

    status = parsedJson (R"({"id": "library-demo:)" + juce::String (demoId) + R"(", "playing": true, "positionSeconds": 0.25, "durationSeconds": 1})");
    harness.host->handleTimer();
    auto states = harness.emitted ("teqoWorkspaceLibraryPreviewState");
    ASSERT_EQ (states.size(), 2u);
    EXPECT_EQ (juce::JSON::toString (states[1], true),
               R"({"requestId": ")" + juce::String (demoId) + R"(", "documentId": "doc-1", "presentationId": ")"
                   + harness.host->getPresentationId() + R"(", "playing": true, "position": 0.25, "duration": 1.0, "error": ""})");

    status = parsedJson (R"({"id": "vocal-preview", "playing": true, "positionSeconds": 3, "durationSeconds": 9})");
    harness.host->handleTimer();
    harness.host->handleTimer();
    states = harness.emitted ("teqoWorkspaceLibraryPreviewState");
    ASSERT_EQ (states.size(), 3u);
    EXPECT_FALSE ((bool) states[2]["playing"]);
    EXPECT_EQ ((double) states[2]["position"], 0.0);
    EXPECT_EQ ((double) states[2]["duration"], 0.0);

    harness.host->onLibraryDemoPlay = [] (juce::AudioBuffer<float>&&, double, const juce::String&, double, bool) { return false; };
    play (demoId, "demo.wav");
    EXPECT_EQ (harness.emitted ("teqoWorkspaceLibraryPreviewState").back()["error"].toString(),
               "The DAW preview is unavailable. Stop capture and try again.");
}
} // namespace
} // namespace teqo
