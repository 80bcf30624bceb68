#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::ScopedServiceEnvironment;

// What one probe called back with; none until a callback ran.
struct ProbeOutcome
{
    std::optional<bool> reachable;
    juce::String message;
    int calls = 0;
};

void probe (AudioPluginAudioProcessor& processor, ProbeOutcome& outcome)
{
    processor.checkInternetConnectionAndSetupBrowser (
        [&outcome]
        {
            outcome.reachable = true;
            ++outcome.calls;
        },
        [&outcome] (const juce::String& message)
        {
            outcome.reachable = false;
            outcome.message = message;
            ++outcome.calls;
        },
        false);
}

bool probeAndWait (AudioPluginAudioProcessor& processor, ProbeOutcome& outcome)
{
    probe (processor, outcome);
    return test::runMessageLoopUntil ([&outcome] { return outcome.calls > 0; }, 20000);
}

// Scripts "/" to redirect `hops` times along /hop1, /hop2, ... and then answer 200.
void redirectChain (FakeService& fake, int hops)
{
    for (int hop = 0; hop < hops; ++hop)
    {
        const auto from = hop == 0 ? std::string ("/") : "/hop" + std::to_string (hop);
        fake.on ("GET", from, FakeReply::redirect (fake.url ("/hop" + juce::String (hop + 1)).toStdString()));
    }
    fake.on ("GET", "/hop" + std::to_string (hops), FakeReply::text ("up"));
}

class ServiceProbeTest : public ::testing::Test
{
protected:
    FakeService service;
    ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_Undefined, true);

    void SetUp() override { processor->serviceProbeTimeoutMs = 500; }
};

// The probe's time limit only decides the case that answers too late: the others get one that
// a loaded machine under the thread checker never reaches, so their outcome is the reply's.
struct ProbeCase
{
    const char* name;
    std::function<void (FakeService&)> script;
    bool reachable;
    int timeoutMs = 10000;
};

void PrintTo (const ProbeCase& probeCase, std::ostream* stream)
{
    *stream << probeCase.name;
}

class ServiceProbeTableTest : public ServiceProbeTest, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P (ServiceProbeTableTest, RecordsTheOutcomeAndCallsOneCallback)
{
    GetParam().script (service);
    processor->serviceProbeTimeoutMs = GetParam().timeoutMs;

    ProbeOutcome outcome;
    ASSERT_TRUE (probeAndWait (*processor, outcome));

    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.reachable, GetParam().reachable);
    EXPECT_EQ (outcome.message, GetParam().reachable ? "" : "TEQO is unavailable. Check your connection and try again.");
    EXPECT_EQ (processor->serviceConnection.snapshot().state,
               GetParam().reachable ? ServiceConnection::reachable : ServiceConnection::unreachable);
    EXPECT_EQ (processor->serviceOnline.load(), GetParam().reachable);
    EXPECT_EQ (processor->serviceConnection.probesInFlight(), 0);

    // A plain GET of the root: no credentials or other headers of the service's own.
    const auto first = service.requests().front();
    EXPECT_EQ (first.method, "GET");
    EXPECT_EQ (first.target, "/");
    EXPECT_FALSE (first.hasHeader ("Authorization"));
}

INSTANTIATE_TEST_SUITE_P (
    Replies, ServiceProbeTableTest,
    ::testing::Values (
        ProbeCase { "Ok", [] (FakeService& fake) { fake.on ("GET", "/", FakeReply::text ("up")); }, true },
        ProbeCase { "NoContent", [] (FakeService& fake) { fake.on ("GET", "/", FakeReply::text ("", 204)); }, true },
        // The body is dropped unread, so no size makes the probe fail.
        ProbeCase { "LargeBody", [] (FakeService& fake) { fake.on ("GET", "/", FakeReply::ofSize (3 * 1024 * 1024)); }, true },
        ProbeCase { "RedirectToOk", [] (FakeService& fake) { redirectChain (fake, 1); }, true },
        ProbeCase { "FiveRedirects", [] (FakeService& fake) { redirectChain (fake, 5); }, true },
        ProbeCase { "SixRedirects", [] (FakeService& fake) { redirectChain (fake, 6); }, false },
        ProbeCase { "RedirectToPlainHttp",
                    [] (FakeService& fake)
                    {
                        fake.on ("GET", "/", FakeReply::redirect ("http://127.0.0.1:" + std::to_string (fake.port()) + "/plain"));
                        fake.on ("GET", "/plain", FakeReply::text ("up"));
                    },
                    false },
        ProbeCase { "NotFound", [] (FakeService&) {}, false },
        ProbeCase { "ServerError", [] (FakeService& fake) { fake.on ("GET", "/", FakeReply::text ("down", 500)); }, false },
        ProbeCase { "NoAnswerInTime", [] (FakeService& fake) { fake.on ("GET", "/", FakeReply::text ("late").withDelay (3000)); }, false, 500 }),
    [] (const ::testing::TestParamInfo<ProbeCase>& testCase) { return std::string (testCase.param.name); });

TEST_F (ServiceProbeTest, TheRootOfTheApiHostIsProbedWhateverTheBasePath)
{
    EXPECT_EQ (serviceRootUrl ("https://api.example:8443/v2/"), "https://api.example:8443");
    EXPECT_EQ (serviceRootUrl ("https://api.example?x=1"), "https://api.example");
    EXPECT_EQ (serviceRootUrl ("https://api.example"), "https://api.example");
}

// An outcome recorded while a probe runs wins over the probe's own; the callback needs both
// the recorded state and the probe's answer to say reachable.
TEST_F (ServiceProbeTest, AnOutcomeRecordedMeanwhileDecidesWithTheProbe)
{
    struct Case
    {
        int status;
        bool recordedMeanwhile;
        int expectedState;
    };

    for (const auto& c : { Case { 200, false, ServiceConnection::unreachable }, Case { 500, true, ServiceConnection::reachable } })
    {
        SCOPED_TRACE (c.status);
        service.on ("GET", "/", FakeReply::text ("", c.status).withDelay (200));

        ProbeOutcome outcome;
        probe (*processor, outcome);
        processor->noteServiceConnection (c.recordedMeanwhile);
        ASSERT_TRUE (test::runMessageLoopUntil ([&outcome] { return outcome.calls > 0; }));

        EXPECT_EQ (outcome.reachable, false);
        EXPECT_EQ (processor->serviceConnection.snapshot().state, c.expectedState);
        EXPECT_EQ (processor->serviceOnline.load(), c.expectedState == ServiceConnection::reachable);
    }
}

TEST_F (ServiceProbeTest, OfTwoOverlappingProbesTheFirstToFinishIsRecorded)
{
    // The first request answers 200 late, the second 500 at once.
    std::atomic<int> seen { 0 };
    service.on ("GET", "/", [&seen] (const test::RecordedRequest&)
                { return seen++ == 0 ? FakeReply::text ("up").withDelay (300) : FakeReply::text ("down", 500); });

    ProbeOutcome slow, fast;
    probe (*processor, slow);
    ASSERT_TRUE (service.waitForRequests (1));
    probe (*processor, fast);
    EXPECT_EQ (processor->serviceConnection.probesInFlight(), 2);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return slow.calls > 0 && fast.calls > 0; }));

    EXPECT_EQ (fast.reachable, false);
    EXPECT_EQ (slow.reachable, false);
    EXPECT_EQ (processor->serviceConnection.snapshot().state, ServiceConnection::unreachable);
    EXPECT_EQ (processor->serviceConnection.generation(), 1u);
    EXPECT_EQ (processor->serviceConnection.probesInFlight(), 0);
}

TEST_F (ServiceProbeTest, EmptyCallbacksAreSkipped)
{
    service.on ("GET", "/", FakeReply::text ("up"));

    processor->checkInternetConnectionAndSetupBrowser ({}, {}, true);

    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return processor->serviceConnection.probesInFlight() == 0; }));
    EXPECT_TRUE (processor->serviceOnline.load());
}

TEST_F (ServiceProbeTest, NoCallbackRunsOnceTheProcessorIsGone)
{
    service.on ("GET", "/", FakeReply::text ("up").withDelay (200));

    ProbeOutcome outcome;
    probe (*processor, outcome);
    ASSERT_TRUE (service.waitForRequests (1));

    // The processor is the pool's last owner: its teardown waits for the request, so the
    // probe's completion is queued before the marker below.
    processor.reset();
    auto markerRan = false;
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
    ASSERT_TRUE (test::runMessageLoopUntil ([&markerRan] { return markerRan; }));

    EXPECT_EQ (outcome.calls, 0);
}

// The editor's process button as the probe sees it.
class RecordingProcessButton final : public ProcessButtonLink
{
public:
    bool isProcessButtonEnabled() const override { return enabled; }
    void enableProcessButton() override
    {
        enabled = true;
        changes.push_back ("enable");
    }
    void disableProcessButton() override
    {
        enabled = false;
        changes.push_back ("disable");
    }

    bool enabled = false;
    std::vector<std::string> changes;
};

TEST_F (ServiceProbeTest, TheProcessButtonFollowsTheConnectionUnlessAJobRuns)
{
    struct Case
    {
        const char* name;
        int status;
        bool processing, capturing, hasTake, hasVoice, enabledBefore;
        std::vector<std::string> expectedChanges;
    };

    const Case cases[] {
        { "ReadyAndReachable", 200, false, false, true, true, false, { "enable" } },
        { "AlreadyInLine", 200, false, false, true, true, true, {} },
        { "Unreachable", 500, false, false, true, true, true, { "disable" } },
        { "NoVoice", 200, false, false, true, false, true, { "disable" } },
        { "NoTake", 200, false, false, false, true, true, { "disable" } },
        { "Capturing", 200, false, true, true, true, true, { "disable" } },
        { "JobRunning", 500, true, false, true, true, true, {} },
        { "JobRunningReachable", 200, true, false, false, false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("GET", "/", FakeReply::text ("", c.status));

        RecordingProcessButton button;
        button.enabled = c.enabledBefore;
        processor->processButton = &button;
        processor->processing = c.processing;
        processor->recordData = c.capturing;
        processor->recordBufferLen = c.hasTake ? 44100 : 0;
        processor->voice = c.hasVoice ? "voice-a" : "";

        ProbeOutcome outcome;
        ASSERT_TRUE (probeAndWait (*processor, outcome));
        EXPECT_EQ (button.changes, c.expectedChanges);
        processor->processButton = nullptr;
    }

    processor->recordData = false;
    processor->processing = false;
}
} // namespace
} // namespace teqo
