#include "standalone/StandaloneSessions.h"

#include "processor/PluginProcessor.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/standalone/sessions/SessionTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// New and Open replace the whole workspace, and with it the worker of every take. A take's job
// that runs, or whose delivery report is still to be sent, must keep its worker: the session
// waits, says why, and the report reaches the service.

namespace
{
using teqo::StandaloneSessionFile;
using teqo::StandaloneSessions;
using teqo::test::FakeReply;
using teqo::test::runMessageLoopUntil;
using ReplacingSessions = StandaloneSessions::Impl;

constexpr double takeJobSampleRate = 48000.0;
constexpr auto newSessionRefusal = "Finish recording, importing or processing before starting a new session.";
constexpr auto openSessionRefusal = "Finish recording, importing or processing before opening another session.";
const std::string deliveryReportPath = teqo::test::fakeJobPath + "/result-received";

// The standalone program's processor, signed in, holding one take, with the session controller
// over it and a session file to open; the fake service runs the take's job to its result.
struct SessionOverATakesJob : testing::Test
{
    // Lets a reply the service holds go; it outlives the service, whose handlers wait on it.
    juce::WaitableEvent releaseHeldReply;
    teqo::test::FakeService service;
    teqo::test::ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor =
        teqo::test::timelineOwner (juce::AudioProcessor::wrapperType_Standalone, takeJobSampleRate);
    juce::DocumentWindow window { "getTEQO", juce::Colours::black, 0, false };
    juce::File folder = teqo::test::temporaryHome().getChildFile ("sessions");
    juce::File song = folder.getChildFile ("Song" + juce::String (StandaloneSessions::fileExtension));
    std::function<void (const juce::File&)> chooserReply;
    juce::StringArray alerts;
    std::unique_ptr<ReplacingSessions> controller;

    void SetUp() override
    {
        service.on ("GET", "/", FakeReply::text ("up"));
        service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
        service.on ("POST", "/v1/jobs", teqo::test::jobStateReply ("queued", 0, {}, 202));
        service.on ("GET", teqo::test::fakeJobPath, teqo::test::jobStateReply ("running", 1));
        service.on ("GET", teqo::test::fakeJobPath + "/wait", teqo::test::jobStateReply ("succeeded", 2));
        const auto result = teqo::test::testSignal (1, (int) takeJobSampleRate);
        service.on ("GET", teqo::test::fakeJobPath + "/result",
                    teqo::test::audioResultReply (teqo::test::encodeAudio ("wav", result, takeJobSampleRate, 16)));
        service.on ("POST", deliveryReportPath, FakeReply::json (juce::var()));

        processor->setAccountAccess ("singer", "token");
        processor->noteServiceConnection (true);
        teqo::test::recordTake (*processor, 0.0, 1.0, 0.1f);

        ASSERT_TRUE (folder.createDirectory());
        const auto tenorSession = teqo::test::sessions::blobOf (teqo::test::sessions::stateTree ({ { "voice", "Tenor" } }));
        ASSERT_TRUE (StandaloneSessionFile::save (song, tenorSession, [] { return true; }).wasOk());

        StandaloneSessions::Options options;
        options.mediaFolder = folder.getChildFile ("media");
        // The take is unsaved work: the question is answered with Don't Save.
        options.prompt = [] (const juce::String&, std::function<void (int)> reply) { reply (1); };
        options.chooseFile = [this] (const auto&, std::function<void (const juce::File&)> reply) { chooserReply = std::move (reply); };
        options.alert = [this] (const juce::String& title, const juce::String& text) { alerts.add (title + ": " + text); };
        controller = std::make_unique<ReplacingSessions> (*processor, nullptr, window, options);
    }

    void TearDown() override
    {
        releaseHeldReply.signal();
        controller.reset();
    }

    // The page's Process button.
    void process() { processor->startCloudProcessing (R"({"voice": "Alto", "username": "singer", "access_token": "token"})", "take.wav"); }

    // The page's Open: the file is chosen when the chooser shows; then the open runs to its end.
    void openSong()
    {
        controller->dispatch (juce::JSON::parse (R"({"command": "open"})"));

        if (chooserReply != nullptr)
            std::exchange (chooserReply, {}) (song);

        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! controller->isOperationRunning(); }, 30000));
    }

    AudioPluginAudioProcessor* takesWorker() const
    {
        const auto& clips = teqo::test::timelineOf (*processor).clips();
        return clips.empty() ? nullptr : clips.front()->worker.get();
    }

    // The take's job has placed its result on the take's worker, and the page shows it ended.
    bool resultPlaced() const
    {
        const auto* worker = takesWorker();
        return worker != nullptr && worker->processedAvailable.load() && ! worker->processing.load()
            && worker->cloudJobPhase.load() == teqo::cloudJobPhase::idle && ! processor->processing.load()
            && processor->cloudJobPhase.load() == teqo::cloudJobPhase::idle;
    }

    int deliveryReports() const
    {
        int count = 0;

        for (const auto& request : service.requests())
            count += request.method == "POST" && request.path == deliveryReportPath ? 1 : 0;

        return count;
    }

    juce::String message() const { return processor->sessionDocument["message"].toString(); }
};

struct SessionReplacingCommand
{
    const char* name;
    std::function<void (SessionOverATakesJob&)> replace;
    const char* refusal;
    std::function<void (SessionOverATakesJob&)> checkReplaced;
};

void PrintTo (const SessionReplacingCommand& c, std::ostream* os) { *os << c.name; }

const std::vector<SessionReplacingCommand> sessionReplacingCommands {
    { "New", [] (auto& t) { t.controller->dispatch (juce::JSON::parse (R"({"command": "new"})")); }, newSessionRefusal, [] (auto& t)
      {
          EXPECT_TRUE (t.processor->captureTimeline == nullptr || t.processor->captureTimeline->countedClips() == 0);
      } },
    { "Open", [] (auto& t) { t.openSong(); }, openSessionRefusal, [] (auto& t)
      {
          EXPECT_EQ (t.window.getName(), "getTEQO - Song");
          EXPECT_EQ (t.processor->voice.get(), "Tenor");
      } },
};

class ReplacingAfterATakesResult : public SessionOverATakesJob, public testing::WithParamInterface<SessionReplacingCommand> {};
} // namespace

// The job has placed its result and queued the report of its delivery; a slow service still
// holds an earlier report of the same worker, so the delivery report waits behind it. Replacing
// the session now would drop it with the worker: the session waits until it has gone out.
TEST_P (ReplacingAfterATakesResult, WaitsUntilTheDeliveryReportReachedTheService)
{
    const std::string earlier = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    service.on ("POST", "/v1/jobs/" + earlier + "/result-received", [this] (const auto&)
    {
        releaseHeldReply.wait (20000);
        return FakeReply::json (juce::var());
    });

    process();
    auto* worker = takesWorker();
    ASSERT_NE (worker, nullptr);
    worker->confirmResultDelivery (earlier);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return resultPlaced(); }, 30000)) << processor->statusMessage;
    ASSERT_EQ (deliveryReports(), 0);

    GetParam().replace (*this);
    EXPECT_EQ (message(), GetParam().refusal);
    EXPECT_FALSE ((bool) processor->sessionDocument["canReplace"]);
    EXPECT_EQ (takesWorker(), worker) << "the worker and its queued report are kept";

    releaseHeldReply.signal();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return deliveryReports() == 1; }, 10000)) << "the delivery report reached the service";
    ASSERT_TRUE (runMessageLoopUntil ([this] { return controller->canReplace(); }, 10000)) << "the worker goes once its reports are out";

    GetParam().replace (*this);
    EXPECT_EQ (message(), "");
    GetParam().checkReplaced (*this);
    EXPECT_EQ (deliveryReports(), 1);
}

INSTANTIATE_TEST_SUITE_P (Commands, ReplacingAfterATakesResult, testing::ValuesIn (sessionReplacingCommands),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The file was free to open when the open started, but a take's job began while it was read:
// the opened session is not applied over that job, which goes on to deliver its result.
TEST_F (SessionOverATakesJob, AnOpenIsRefusedWhenAJobBeganWhileItsFileWasRead)
{
    controller->dispatch (juce::JSON::parse (R"({"command": "open"})"));
    ASSERT_NE (chooserReply, nullptr);
    std::exchange (chooserReply, {}) (song);
    ASSERT_TRUE (controller->isOperationRunning());

    // The open's result comes through the message loop, which has not run since it started.
    process();
    ASSERT_NE (takesWorker(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! controller->isOperationRunning(); }, 30000));

    EXPECT_EQ (message(), openSessionRefusal);
    EXPECT_EQ (alerts, juce::StringArray ({ juce::String ("Session could not be opened: ") + openSessionRefusal }));
    EXPECT_EQ (window.getName(), "getTEQO - Untitled session");
    EXPECT_EQ (processor->voice.get(), "Alto") << "the workspace is the one the job belongs to";

    ASSERT_TRUE (runMessageLoopUntil ([this] { return deliveryReports() == 1; }, 30000)) << processor->statusMessage;
    EXPECT_TRUE (runMessageLoopUntil ([this] { return controller->canReplace(); }, 10000));
}
