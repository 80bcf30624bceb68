#include "processor/jobs/CloudPreparationThread.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/ProcessorTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Processor = AudioPluginAudioProcessor;

constexpr auto cloudStartSettings = R"({"voice": "Alto", "username": "singer", "access_token": "token"})";
constexpr auto serviceUnavailable = "TEQO is unavailable. Check your connection and try again.";

// The connectivity probe, answering only when the test says so.
struct HeldProbe
{
    std::vector<std::function<void()>> reachable;
    std::vector<std::function<void (const juce::String&)>> unreachable;

    void attachTo (Processor& processor)
    {
        processor.checkInternetConnection = [this] (std::function<void()> onReachable, std::function<void (const juce::String&)> onUnreachable)
        {
            reachable.push_back (std::move (onReachable));
            unreachable.push_back (std::move (onUnreachable));
        };
    }

    std::size_t calls() const { return reachable.size(); }
};

// Waits until the start has reached the probe or has ended.
bool reachProbeOrEnd (Processor& processor, const HeldProbe& probe)
{
    return teqo::test::runMessageLoopUntil ([&] { return probe.calls() > 0 || ! processor.processing.load(); }, 10000);
}

void setWorkspaceClipId (Processor& processor, const juce::String& id)
{
    const std::scoped_lock lock (processor.workspace.lock);
    processor.workspace.clipId = id;
}

void expectEnded (const Processor& processor, const juce::String& message)
{
    EXPECT_FALSE (processor.processing.load());
    EXPECT_EQ (processor.cloudJobPhase.load(), teqo::cloudJobPhase::idle);
    EXPECT_EQ (processor.cloudJobStartTime.load(), 0.0);
    EXPECT_FALSE (processor.cloudJobCancelPending.load());
    EXPECT_EQ (processor.statusMessage, message);
}
} // namespace

TEST (CloudStart, EveryFailureEndsTheStartWithItsMessage)
{
    using Setup = std::function<void (Processor&, HeldProbe&)>;
    const auto answer = [] (Processor&, HeldProbe& probe) { probe.reachable.at (0)(); };

    struct Case
    {
        const char* name;
        bool worker;
        Setup before;
        Setup whileProbing;
        const char* message;
    };

    const std::vector<Case> cases {
        { "preparation thread refused", true,
          [] (Processor& p, HeldProbe&) { p.startCloudJobThread = [] (juce::Thread&) { return false; }; }, nullptr,
          "Unable to start processing. Please try again." },
        { "render failed on the preparation thread", true, [] (Processor& p, HeldProbe&) { p.recordBufferLen = 0; }, nullptr,
          "Could not prepare this clip. Try capturing it again." },
        { "render failed at once", false, [] (Processor& p, HeldProbe&) { p.recordBufferLen = 0; }, nullptr,
          "Could not prepare this clip. Try capturing it again." },
        { "no answer before the start timer", true,
          [] (Processor& p, HeldProbe&) { p.cloudStartTimeouts.probeMilliseconds = 20; }, nullptr,
          "Could not connect to TEQO. Check your connection and try again." },
        { "service unreachable", false, nullptr, [] (Processor&, HeldProbe& probe) { probe.unreachable.at (0) (serviceUnavailable); },
          serviceUnavailable },
        { "clip changed while probing", false, nullptr,
          [=] (Processor& p, HeldProbe& probe) { setWorkspaceClipId (p, "another clip"); answer (p, probe); },
          "Unable to start processing. Please try again." },
        { "cancel requested while probing", false, nullptr,
          [=] (Processor& p, HeldProbe& probe) { p.cloudJobCancelPending = true; answer (p, probe); }, "" },
        { "signed out while probing", false, nullptr,
          [=] (Processor& p, HeldProbe& probe)
          {
              {
                  const std::scoped_lock lock (p.cloudJobLock);
                  p.cloudAccessToken = {};
              }
              answer (p, probe);
          },
          "Sign in again before processing this clip." },
        { "upload thread refused", false,
          [] (Processor& p, HeldProbe&)
          {
              p.startCloudJobThread = [] (juce::Thread& thread)
              {
                  return dynamic_cast<teqo::UploadThread*> (&thread) == nullptr && thread.startThread();
              };
          },
          answer, "Unable to start processing. Please try again." },
        { "no probe attached", false, [] (Processor& p, HeldProbe&) { p.checkInternetConnection = nullptr; }, nullptr,
          "Unable to start processing. Please try again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = teqo::test::processorWithSignedInTake (c.worker);
        HeldProbe probe;
        probe.attachTo (*processor);
        processor->statusMessage = "An older message.";

        if (c.before)
            c.before (*processor, probe);

        processor->startCloudProcessing (cloudStartSettings, {});
        EXPECT_TRUE (processor->workspaceStateChanged.load());
        ASSERT_TRUE (reachProbeOrEnd (*processor, probe));

        if (c.whileProbing)
        {
            ASSERT_EQ (probe.calls(), 1u);
            EXPECT_TRUE (processor->processing.load());
            EXPECT_EQ (processor->statusMessage, "");
            c.whileProbing (*processor, probe);
        }

        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->processing.load(); }, 10000));
        expectEnded (*processor, c.message);
        EXPECT_FALSE (processor->cancelCloudJobStartup()) << "the start timer stops with the start";
    }
}

TEST (CloudStart, AStandaloneClipWorkerWaitsForItsTuningWithoutStarting)
{
    auto processor = teqo::test::processorWithSignedInTake (true);
    processor->markClipWorker();
    processor->markStandaloneClipWorker();
    processor->sourceTuning.standaloneGlobalTuning = 0.5f;
    HeldProbe probe;
    probe.attachTo (*processor);
    const auto generation = processor->cloudJobGeneration.load();

    processor->startCloudProcessing (cloudStartSettings, {});

    EXPECT_EQ (processor->statusMessage, "Wait for tuning to finish before processing.");
    EXPECT_FALSE (processor->processing.load());
    EXPECT_EQ (processor->cloudJobGeneration.load(), generation);
    EXPECT_EQ (processor->cloudJobStartTimer, nullptr);
    EXPECT_EQ (processor->cloudPreparationThread, nullptr);

    // Settings that are no JSON object skip the tuning check; the untuned take cannot be sent.
    processor->startCloudProcessing ("[1]", {});
    EXPECT_TRUE (processor->processing.load());
    EXPECT_EQ (processor->statusMessage, "");
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->processing.load(); }, 10000));
    EXPECT_EQ (processor->statusMessage, "Could not prepare this clip. Try capturing it again.");
}

TEST (CloudStart, AStartWhileProcessingChangesNothing)
{
    auto processor = teqo::test::processorWithSignedInTake (false);
    HeldProbe probe;
    probe.attachTo (*processor);
    processor->processing = true;
    processor->cloudJobPhase = teqo::cloudJobPhase::running;
    processor->statusMessage = "Processing your vocal.";
    const auto generation = processor->cloudJobGeneration.load();

    processor->startCloudProcessing (cloudStartSettings, {});

    EXPECT_EQ (processor->statusMessage, "Processing your vocal.");
    EXPECT_EQ (processor->cloudJobPhase.load(), teqo::cloudJobPhase::running);
    EXPECT_EQ (processor->cloudJobGeneration.load(), generation);
    EXPECT_FALSE (processor->workspaceStateChanged.load());
    EXPECT_EQ (probe.calls(), 0u);
}

TEST (CloudStart, ACancelledStartIgnoresItsLateRenderAndProbe)
{
    // A worker is cancelled while its clip renders, any other processor while it probes.
    for (const auto worker : { true, false })
    {
        SCOPED_TRACE (worker ? "preparing" : "probing");
        auto processor = teqo::test::processorWithSignedInTake (worker);
        HeldProbe probe;
        probe.attachTo (*processor);

        processor->startCloudProcessing (cloudStartSettings, {});
        ASSERT_TRUE (processor->processing.load());
        EXPECT_EQ (processor->cloudJobPhase.load(), teqo::cloudJobPhase::creating);
        EXPECT_GT (processor->cloudJobStartTime.load(), 0.0);

        EXPECT_TRUE (processor->cancelCloudJobStartup());
        expectEnded (*processor, "");

        if (worker)
        {
            ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->cloudPreparationThread->isThreadRunning(); }));
            ASSERT_TRUE (teqo::test::deliverPostedMessages());
        }
        else
        {
            ASSERT_EQ (probe.calls(), 1u);
            probe.reachable[0]();
        }

        EXPECT_EQ (probe.calls(), worker ? 0u : 1u) << "the late render goes nowhere";
        EXPECT_EQ (processor->uploadThread, nullptr);
        expectEnded (*processor, "");
        EXPECT_FALSE (processor->cancelCloudJobStartup());
    }
}

TEST (CloudStart, LateStepsOfAnOlderStartDoNothing)
{
    auto processor = teqo::test::processorWithSignedInTake (false);
    HeldProbe probe;
    probe.attachTo (*processor);

    // Superseded: the first start was cancelled and a second one probes now.
    processor->startCloudProcessing (cloudStartSettings, {});
    ASSERT_TRUE (processor->cancelCloudJobStartup());
    processor->startCloudProcessing (cloudStartSettings, {});
    ASSERT_EQ (probe.calls(), 2u);

    probe.reachable[0]();
    probe.unreachable[0] (serviceUnavailable);
    EXPECT_TRUE (processor->processing.load());
    EXPECT_EQ (processor->statusMessage, "");
    EXPECT_EQ (processor->uploadThread, nullptr);

    // A stale start timer: the generation moves on as making the upload thread moves it.
    processor->cloudStartTimeouts.probeMilliseconds = 10;
    probe.unreachable[1] (serviceUnavailable);
    processor->startCloudProcessing (cloudStartSettings, {});
    ASSERT_EQ (probe.calls(), 3u);
    processor->cloudJobGeneration.fetch_add (1);
    teqo::test::runMessageLoopFor (100);
    EXPECT_TRUE (processor->processing.load());
    EXPECT_EQ (processor->statusMessage, "");
}

TEST (CloudStart, AProbeThatOutlivesItsProcessorDoesNothing)
{
    HeldProbe probe;
    {
        auto processor = teqo::test::processorWithSignedInTake (false);
        probe.attachTo (*processor);
        processor->startCloudProcessing (cloudStartSettings, {});
        ASSERT_EQ (probe.calls(), 1u);
    }

    probe.reachable[0]();
    probe.unreachable[0] (serviceUnavailable);
    ASSERT_TRUE (teqo::test::deliverPostedMessages());
}

TEST (CloudStart, AStartRecordsTheJobItStarts)
{
    auto processor = teqo::test::processorWithSignedInTake (false);
    HeldProbe probe;
    probe.attachTo (*processor);
    const auto before = juce::Time::currentTimeMillis();

    processor->startCloudProcessing (cloudStartSettings, {});

    const std::scoped_lock lock (processor->cloudJobLock);
    EXPECT_EQ (processor->savedCloudJob.settings["voice"].toString(), "Alto");
    EXPECT_FALSE (processor->savedCloudJob.settings.hasProperty ("access_token"));
    EXPECT_EQ (processor->savedCloudJob.clipId, processor->workspace.getClipId());
    EXPECT_EQ (processor->savedCloudJob.account, "singer");
    EXPECT_GE (processor->savedCloudJob.startedAt, before);
}

TEST (CloudStart, AStandaloneClipWorkerSendsItsSourceRange)
{
    struct Case
    {
        const char* name;
        double rate, sourceStart, viewDuration;
        juce::var expectedStart, expectedDuration; // void: no range sent
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases {
        { "trimmed view", 44100.0, 0.25, 0.5, 0.25, 0.5 },
        { "negative start", 44100.0, -1.0, 0.5, 0.0, 0.5 },
        { "whole take", 44100.0, 0.0, -1.0, 0.0, 1.0 },
        { "rate not positive", 0.0, 0.25, 0.5, {}, {} },
        { "unknown start", 44100.0, nan, 0.5, 0.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = teqo::test::processorWithSignedInTake (true);
        processor->markClipWorker();
        processor->markStandaloneClipWorker();
        processor->clipPositionSampleRate = c.rate;
        processor->standaloneClipSourceStart = c.sourceStart;
        processor->standaloneClipViewDuration = c.viewDuration;

        processor->startCloudProcessing (cloudStartSettings, {});
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->processing.load(); }, 10000));

        const std::scoped_lock lock (processor->cloudJobLock);
        const auto range = processor->savedCloudJob.settings["sourceRange"];
        EXPECT_EQ (range["start"], c.expectedStart);
        EXPECT_EQ (range["duration"], c.expectedDuration);
    }
}

TEST (CloudStart, UploadSourceRangeStaysInsideTheTake)
{
    struct Case
    {
        const char* name;
        juce::int64 samples;
        double rate, start, duration;
        double expectedStart, expectedDuration;
    };

    const auto infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases {
        { "inside", 1000, 100.0, 2.0, 3.0, 2.0, 3.0 },
        { "start beyond the take", 1000, 100.0, 50.0, 3.0, 10.0, 0.0 },
        { "negative start", 1000, 100.0, -5.0, 3.0, 0.0, 3.0 },
        { "duration past the end", 1000, 100.0, 8.0, 5.0, 8.0, 2.0 },
        { "no view duration", 1000, 100.0, 1.0, 0.0, 1.0, 0.0 },
        { "negative view duration", 1000, 100.0, 1.0, -2.0, 1.0, 0.0 },
        { "infinite duration", 1000, 100.0, 1.0, infinity, 1.0, 0.0 },
        { "huge start", 1000, 100.0, 1.0e300, 1.0, 10.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto range = teqo::uploadSourceRange (c.samples, c.rate, c.start, c.duration);
        EXPECT_EQ ((double) range["start"], c.expectedStart);
        EXPECT_EQ ((double) range["duration"], c.expectedDuration);
    }

    for (const auto rate : { 0.0, -44100.0, infinity, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_TRUE (teqo::uploadSourceRange (1000, rate, 1.0, 1.0).isVoid()) << rate;
}

TEST (CloudStart, RecoveryQuotaNotice)
{
    constexpr juce::int64 mebibyte = 1 << 20;
    const auto settings = [] (const juce::String& json) { return juce::JSON::parse (json); };
    constexpr auto full = "Recovery storage is full. New renders won't have seven-day recovery.";
    constexpr auto low = "Recovery storage is low. This render may not have seven-day recovery.";

    struct Case
    {
        const char* name;
        juce::var recovery;
        juce::int64 uploadBytes;
        juce::String expected;
    };

    const std::vector<Case> cases {
        { "full", settings (R"({"enabled": true, "available_bytes": 0})"), mebibyte, full },
        { "low", settings (R"({"enabled": true, "available_bytes": 104857600})"), mebibyte, low },
        { "just enough", settings (R"({"enabled": true, "available_bytes": 269484032})"), mebibyte, {} },
        { "one byte short", settings (R"({"enabled": true, "available_bytes": 269484031})"), mebibyte, low },
        { "plenty", settings (R"({"enabled": true, "available_bytes": 1073741824})"), mebibyte, {} },
        { "64-bit amount", settings (R"({"enabled": true, "available_bytes": 10000000000})"), mebibyte, {} },
        { "disabled and full", settings (R"({"enabled": false, "available_bytes": 0})"), mebibyte, {} },
        { "enabled absent", settings (R"({"available_bytes": 0})"), mebibyte, {} },
        { "amount not an integer", settings (R"({"enabled": true, "available_bytes": 0.5})"), mebibyte, {} },
        { "amount as text", settings (R"({"enabled": true, "available_bytes": "0"})"), mebibyte, {} },
        { "no settings", {}, mebibyte, {} },
        { "huge upload", settings (R"({"enabled": true, "available_bytes": 10})"), std::numeric_limits<juce::int64>::max(), low },
    };

    for (const auto& c : cases)
        EXPECT_EQ (teqo::recoveryQuotaNotice (c.recovery, c.uploadBytes), c.expected) << c.name;
}

TEST (CloudStart, OnlyPlainVoiceConversionIsRenderedWithTiming)
{
    auto processor = teqo::test::processorWithSignedInTake (false);
    auto* timing = processor->parameters.getParameter ("timing");
    timing->setValueNotifyingHost (timing->convertTo0to1 (50.0f));

    juce::MemoryBlock withTiming, withoutTiming;
    ASSERT_TRUE (processor->dumpToMemoryBlock (withTiming, 44100.0f, false, false));
    ASSERT_TRUE (processor->dumpToMemoryBlock (withoutTiming, 44100.0f, false, true));
    ASSERT_NE (withTiming, withoutTiming);

    using Recipe = std::function<void (teqo::PluginWorkspaceState&)>;
    const auto part = [] (juce::var teqo::PluginWorkspaceState::*field)
    {
        return [field] (teqo::PluginWorkspaceState& workspace)
        {
            const std::scoped_lock lock (workspace.lock);
            workspace.*field = juce::JSON::parse (R"({"enabled": true})");
        };
    };

    const std::vector<std::tuple<const char*, Recipe, bool>> cases {
        { "plain voice", nullptr, true },
        { "enhance", [] (teqo::PluginWorkspaceState& w) { w.setProcessingMode ("enhance"); }, false },
        { "clean only", [] (teqo::PluginWorkspaceState& w) { w.setProcessingMode ("clean_only"); }, false },
        { "clone", part (&teqo::PluginWorkspaceState::clone), false },
        { "choir", part (&teqo::PluginWorkspaceState::choir), false },
        { "group", part (&teqo::PluginWorkspaceState::group), false },
        { "clean-up", part (&teqo::PluginWorkspaceState::cleanup), false },
        { "harmony stack", part (&teqo::PluginWorkspaceState::harmonyStack), false },
    };

    for (const auto& [name, recipe, timed] : cases)
    {
        SCOPED_TRACE (name);
        auto clip = teqo::test::processorWithSignedInTake (false);
        auto* clipTiming = clip->parameters.getParameter ("timing");
        clipTiming->setValueNotifyingHost (clipTiming->convertTo0to1 (50.0f));

        if (recipe)
            recipe (clip->workspace);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (clip->createMemoryBlock (bytes));
        EXPECT_EQ (bytes, timed ? withTiming : withoutTiming);
    }

    processor->recordBufferLen = 0;
    juce::MemoryBlock nothing;
    EXPECT_FALSE (processor->createMemoryBlock (nothing));
}
