#include "ara/AraClipSynchronizerLink.h"
#include "processor/capture/TakeFiles.h"
#include "processor/jobs/ProcessorJobAdapter.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "utilities/ProcessorTimer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace
{
using Processor = AudioPluginAudioProcessor;
using teqo::test::FakeReply;
using teqo::test::RecordedRequest;
using teqo::test::shortResultWavReply;

constexpr auto resumedJobId = teqo::test::fakeJobId;
const std::string resumedJobPath = teqo::test::fakeJobPath;
constexpr auto signInMessage = "Sign in to the account that processed this clip to retrieve its job.";

// Gives the processor a 441-sample take at 44.1 kHz, as a restored clip has.
void giveTake (Processor& processor)
{
    processor.setRateAndBufferSizeDetails (44100.0, 512);

    for (int channel = 0; channel < processor.recordBuffer.getNumChannels(); ++channel)
        for (int i = 0; i < 441; ++i)
            processor.recordBuffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) i));

    processor.recordBufferLen = 441;
}

const juce::String recoveringMessage = juce::String::fromUTF8 (teqo::recoveryText::recovering);

struct ServiceFixture : ::testing::Test
{
    teqo::test::FakeService service;
    teqo::test::ScopedServiceEnvironment environment { service };

    std::size_t requestsTo (const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : service.requests())
            count += request.method == method && request.path == path ? 1 : 0;
        return count;
    }
};

//==============================================================================
struct SavedJobResume : ServiceFixture
{
    void SetUp() override
    {
        service.on ("GET", resumedJobPath, teqo::test::jobStateReply ("succeeded", 4));
        service.on ("GET", resumedJobPath + "/result", shortResultWavReply());
        service.on ("GET", "/v1/jobs", FakeReply::json (juce::JSON::parse (R"({"jobs": [{"id": ")" + juce::String (resumedJobId)
                                                                          + R"(", "client_context": {"request_id": "key-1"}}], "next_cursor": ""})")));
    }

    // A processor whose state is taken while its job runs and which then goes away, as a host
    // that quits mid-job leaves it; the state is loaded into a new processor.
    std::unique_ptr<Processor> reloadedMidJob (const teqo::JobHandle& handle, const juce::String& account)
    {
        juce::MemoryBlock blob;

        {
            auto first = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
            {
                const std::scoped_lock lock (first->cloudJobLock);
                first->savedCloudJob.handle = handle;
                first->savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
                first->savedCloudJob.clipId = first->workspace.getClipId();
                first->savedCloudJob.account = account;
                first->savedCloudJob.startedAt = juce::Time::currentTimeMillis();
            }
            first->processing = true;
            first->getStateInformation (blob);
        }

        auto second = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
        second->setStateInformation (blob.getData(), (int) blob.getSize());
        giveTake (*second);
        return second;
    }

    static bool finished (const Processor& processor)
    {
        return processor.uploadThread != nullptr && ! processor.uploadThread->isThreadRunning() && ! processor.processing.load();
    }
};

TEST_F (SavedJobResume, AReloadedJobIsContinuedWithoutASecondCreation)
{
    const struct
    {
        const char* name;
        teqo::JobHandle handle;
        std::size_t lookups;
    } cases[] = {
        { "known by its job id", { resumedJobId, "key-1", "fp" }, 0 },
        { "killed before the creation reply", { {}, "key-1", "fp" }, 1 },
    };

    for (const auto& c : cases)
    {
        const auto before = service.requestCount();
        const auto lookupsBefore = requestsTo ("GET", "/v1/jobs");
        auto processor = reloadedMidJob (c.handle, "ada");
        ASSERT_TRUE (processor->savedCloudJobPending.load()) << c.name;

        // Nobody signed in: the ticks wait.
        teqo::test::runMessageLoopFor (1100);
        EXPECT_EQ (service.requestCount(), before) << c.name;

        processor->setAccountAccess ("ada", "token-a");
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return finished (*processor); }, 10000)) << c.name;
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->savedCloudJobPending.load(); })) << c.name;

        EXPECT_EQ (processor->uploadThread->getThreadName(), "Restore processing job") << c.name;
        EXPECT_EQ (requestsTo ("GET", "/v1/jobs") - lookupsBefore, c.lookups) << c.name;
        EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 0u) << c.name;
        EXPECT_TRUE (processor->processedAvailable.load()) << c.name;
        EXPECT_EQ (processor->processedBuffer.getNumSamples() > 0, true) << c.name;
    }

    EXPECT_EQ (requestsTo ("GET", resumedJobPath + "/result"), 2u);
}

TEST_F (SavedJobResume, AnotherAccountsJobWaitsForThatAccount)
{
    auto processor = reloadedMidJob ({ resumedJobId, "key-1", "fp" }, "ada");
    processor->setAccountAccess ("bob", "token-b");
    processor->resumeSavedCloudJob();

    EXPECT_EQ (processor->statusMessage, signInMessage);
    EXPECT_EQ (processor->cloudJobPhase.load(), 0);
    EXPECT_FALSE (processor->processing.load());
    EXPECT_TRUE (processor->savedCloudJobPending.load());
    EXPECT_EQ (processor->uploadThread, nullptr);
    EXPECT_EQ (service.requestCount(), 0u);

    processor->setAccountAccess ("ada", "token-a");
    processor->resumeSavedCloudJob();
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return finished (*processor); }, 10000));
    EXPECT_EQ (service.requests().front().header ("Authorization"), "Bearer token-a");
    EXPECT_TRUE (processor->processedAvailable.load());
}

TEST_F (SavedJobResume, AResumeWhoseThreadCannotStartEndsWithAMessage)
{
    auto processor = reloadedMidJob ({ resumedJobId, "key-1", "fp" }, "ada");
    processor->startCloudJobThread = [] (juce::Thread&) { return false; };
    processor->setAccountAccess ("ada", "token-a");
    processor->resumeSavedCloudJob();

    EXPECT_FALSE (processor->processing.load());
    EXPECT_EQ (processor->cloudJobPhase.load(), teqo::cloudJobPhase::idle);
    EXPECT_EQ (processor->statusMessage, "Unable to start processing. Please try again.");
    EXPECT_TRUE (processor->savedCloudJobPending.load()) << "the job stays saved for a later resume";
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (SavedJobResume, AJobOfNoKnownAccountIsNeverSent)
{
    auto processor = reloadedMidJob ({ resumedJobId, "key-1", "fp" }, {});
    processor->setAccountAccess ("ada", "token-a");
    processor->resumeSavedCloudJob();

    EXPECT_FALSE (processor->savedCloudJobPending.load());
    EXPECT_FALSE (processor->processing.load()) << "the controls leave the processing state";
    EXPECT_EQ (processor->cloudJobPhase.load(), 0);
    EXPECT_EQ (processor->uploadThread, nullptr);
    teqo::test::runMessageLoopFor (1100);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (SavedJobResume, OneTokenStartsOneResume)
{
    service.on ("GET", resumedJobPath, teqo::test::jobStateReply ("running", 4).withDelay (200));
    auto processor = reloadedMidJob ({ resumedJobId, "key-1", "fp" }, "ada");

    processor->setAccountAccess ("ada", "token-a");
    processor->resumeSavedCloudJob();
    auto* firstThread = processor->uploadThread.get();
    ASSERT_NE (firstThread, nullptr);
    processor->resumeSavedCloudJob();
    EXPECT_EQ (processor->uploadThread.get(), firstThread) << "a running resume is not replaced";

    // Signing out ends the resume; the job stays pending for the next sign-in.
    processor->setAccountAccess ({}, {});
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! firstThread->isThreadRunning(); }, 10000));
    EXPECT_TRUE (processor->savedCloudJobPending.load());

    processor->setAccountAccess ("ada", "token-a");
    processor->resumeSavedCloudJob();
    EXPECT_EQ (processor->uploadThread.get(), firstThread) << "the same token never resumes twice";

    const auto before = requestsTo ("GET", resumedJobPath);
    processor->setAccountAccess ("ada", "token-a2");
    processor->resumeSavedCloudJob();
    EXPECT_NE (processor->uploadThread.get(), firstThread);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return requestsTo ("GET", resumedJobPath) > before; }, 10000));
    EXPECT_EQ (service.lastRequest().header ("Authorization"), "Bearer token-a2");
}

//==============================================================================
// A job started by another process that is killed before the service confirmed the job: this
// test program itself, started again to run only the disabled helper test below.
constexpr auto childStateVariable = "TEQO_TEST_KILLED_JOB_STATE";
constexpr auto childSavedMarker = "state-saved";

TEST (KilledJobHelper, DISABLED_StartAJobSaveTheStateAndWait)
{
    const auto* statePath = std::getenv (childStateVariable);
    ASSERT_NE (statePath, nullptr);

    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    giveTake (*processor);
    processor->setAccountAccess ("ada", "token-a");
    const juce::String settings = R"({"voice": "Alto", "username": "ada", "access_token": "token-a"})";

    {
        const std::scoped_lock lock (processor->cloudJobLock);
        processor->savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
        processor->savedCloudJob.clipId = processor->workspace.getClipId();
        processor->savedCloudJob.account = "ada";
        processor->savedCloudJob.startedAt = juce::Time::currentTimeMillis();
    }

    processor->processing = true;
    processor->uploadThread = teqo::UploadThread::newJob (std::make_shared<teqo::ProcessorJobAdapter> (*processor, settings), "take.wav",
                                                         teqo::test::encodeAudio ("wav", teqo::test::testSignal (1, 441), 44100.0, 16),
                                                         settings);
    ASSERT_TRUE (processor->uploadThread->start());

    // The request id is kept before the creation request goes out.
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        const std::scoped_lock lock (processor->cloudJobLock);
        return processor->savedCloudJob.handle.requestId.isNotEmpty();
    }));

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ASSERT_TRUE (juce::File (statePath).replaceWithData (state.getData(), state.getSize()));
    std::printf ("%s\n", childSavedMarker);
    std::fflush (stdout);
    juce::Thread::sleep (60000);
}

TEST_F (SavedJobResume, AJobOfAKilledProcessIsFoundByItsRequestIdAndNotCreatedAgain)
{
    service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
    service.on ("POST", "/v1/jobs", teqo::test::jobStateReply ("queued", 0, {}, 202).withDelay (30000));
    service.on ("GET", "/v1/jobs", [this] (const RecordedRequest&)
    {
        juce::String key;
        for (const auto& request : service.requests())
            if (request.method == "POST")
                key = request.header ("Idempotency-Key");

        return FakeReply::json (juce::JSON::parse (R"({"jobs": [{"id": ")" + juce::String (resumedJobId) + R"(", "client_context": {"request_id": ")"
                                                   + key + R"("}}], "next_cursor": ""})"));
    });

    const juce::TemporaryFile stateFile;
    ::setenv (childStateVariable, stateFile.getFile().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=KilledJobHelper.DISABLED_StartAJobSaveTheStateAndWait",
                                                  "--gtest_also_run_disabled_tests" },
                              juce::ChildProcess::wantStdOut));
    ::unsetenv (childStateVariable);

    juce::String output;
    char character = 0;

    // One byte at a time: the framework's read waits until its buffer is full.
    while (! output.contains (childSavedMarker) && child.readProcessOutput (&character, 1) == 1)
        output += character;

    ASSERT_TRUE (output.contains (childSavedMarker)) << output;
    // The transport question comes first; the process dies only once its creation request is out.
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([this] { return requestsTo ("POST", "/v1/jobs") >= 1; }));
    ASSERT_TRUE (child.kill());
    child.waitForProcessToFinish (5000);
    ASSERT_EQ (requestsTo ("POST", "/v1/jobs"), 1u);

    juce::MemoryBlock state;
    ASSERT_TRUE (stateFile.getFile().loadFileAsData (state));
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    giveTake (*processor);

    // The loaded take's worker runs the job; the processor itself does not resume it as well.
    auto* timeline = processor->captureTimeline.get();
    ASSERT_NE (timeline, nullptr);
    ASSERT_NE (timeline->activeClipWorker(), nullptr);
    EXPECT_TRUE (timeline->activeClipWorker()->savedCloudJobPending.load());
    EXPECT_FALSE (processor->savedCloudJobPending.load());

    processor->setAccountAccess ("ada", "token-a");
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return timeline->activeClipWorker() == nullptr && processor->processedAvailable.load(); }, 10000));

    EXPECT_EQ (requestsTo ("GET", "/v1/jobs"), 1u);
    EXPECT_EQ (requestsTo ("GET", resumedJobPath + "/result"), 1u);
    EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 1u) << "the job is never created twice";
}

//==============================================================================
// A loaded clip whose processed file has gone, with everything else in place for a recovery.
struct MissingFileRecovery : ServiceFixture
{
    std::unique_ptr<Processor> processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    juce::File home = teqo::test::temporaryHome();
    juce::File source = home.getChildFile ("take.wav");
    juce::File missing = juce::File (teqo::getTeqoPath (false)).getChildFile ("Processed/gone.wav");

    void SetUp() override
    {
        service.on ("GET", resumedJobPath, FakeReply::json (juce::JSON::parse (R"({"job": {"id": ")" + juce::String (resumedJobId)
                                                                     + R"(", "state": "succeeded", "client_context": {"clip_id": ")"
                                                                     + processor->workspace.getClipId() + R"("}}})")));
        service.on ("GET", resumedJobPath + "/result", shortResultWavReply());

        ASSERT_TRUE (source.replaceWithText ("source"));
        processor->userRecordingFilePath = source.getFullPathName();
        processor->processedRecordingFilePath = missing.getFullPathName();

        auto* record = new juce::DynamicObject();
        record->setProperty ("jobId", resumedJobId);
        record->setProperty ("clipId", processor->workspace.getClipId());
        record->setProperty ("account", "ada");
        record->setProperty ("sourcePath", source.getFullPathName());
        record->setProperty ("resultPath", missing.getFullPathName());
        record->setProperty ("sourceHash", juce::SHA256 (source).toHexString());
        processor->resultRecoveryRecords->setRecord (juce::var (record));
        ASSERT_TRUE (processor->resultRecoveryRecords->record().isObject());

        giveTake (*processor);
        processor->setAccountAccess ("ada", "token-a");
        processor->audioRecoverySetting = juce::JSON::parse (R"({"enabled": true})");
        processor->audioRecoverySettingToken = "token-a";
        processor->noteServiceConnection (true);
        processor->processedFileRecoveryNeeded = true;
    }

    bool recoveryEnded() const
    {
        return processor->recoveryThread != nullptr && ! processor->recoveryThread->isThreadRunning()
            && ! processor->processedFileRecoveryRunning.load();
    }

    juce::Array<juce::File> recoveredFiles() const
    {
        return juce::File (teqo::getTeqoPath (false)).getChildFile ("Processed").findChildFiles (juce::File::findFiles, false, "Recovered-*");
    }
};

TEST_F (MissingFileRecovery, IsFetchedAgainAndRelinked)
{
    processor->noteServiceConnection (false);
    processor->recoverMissingProcessedFile();
    EXPECT_EQ (processor->statusMessage, teqo::recoveryText::connectToRecover);
    EXPECT_EQ (processor->recoveryThread, nullptr);
    EXPECT_TRUE (processor->processedFileRecoveryNeeded.load());

    processor->noteServiceConnection (true);
    processor->recoverMissingProcessedFile();
    EXPECT_EQ (processor->statusMessage, recoveringMessage);
    ASSERT_NE (processor->recoveryThread, nullptr);
    EXPECT_EQ (processor->recoveryThread->getThreadName(), "Recover processed file");
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processor->processedAvailable.load(); }, 10000));

    const auto recovered = recoveredFiles();
    ASSERT_EQ (recovered.size(), 1);
    EXPECT_EQ (processor->processedRecordingFilePath, recovered[0].getFullPathName());
    EXPECT_EQ (processor->resultRecoveryRecords->record()["resultPath"].toString(), recovered[0].getFullPathName());
    EXPECT_GT (processor->processedBuffer.getNumSamples(), 0);
    EXPECT_TRUE (processor->statusMessage.isEmpty());
}

TEST_F (MissingFileRecovery, WhatStopsOrPostponesARecovery)
{
    const struct
    {
        const char* name;
        std::function<void (Processor&)> change;
        bool stillNeeded;
    } cases[] = {
        { "recovery switched off", [] (Processor& p) { p.audioRecoverySetting = juce::JSON::parse (R"({"enabled": false})"); }, true },
        { "setting read for another token", [] (Processor& p) { p.audioRecoverySettingToken = "old"; }, true },
        { "another account", [] (Processor& p) { p.setAccountAccess ("bob", "token-a"); }, true },
        { "a job running", [] (Processor& p) { p.processing = true; }, true },
        { "a take armed", [] (Processor& p) { p.captureArmed = true; }, true },
        { "the file is back", [] (Processor& p) { juce::File (p.processedRecordingFilePath).create(); }, false },
        { "the path names another file", [] (Processor& p) { p.processedRecordingFilePath = "/elsewhere.wav"; }, false },
    };

    for (const auto& c : cases)
    {
        SetUp();
        c.change (*processor);
        processor->statusMessage.clear();
        processor->recoverMissingProcessedFile();

        EXPECT_EQ (processor->recoveryThread, nullptr) << c.name;
        EXPECT_TRUE (processor->statusMessage.isEmpty()) << c.name;
        EXPECT_EQ (processor->processedFileRecoveryNeeded.load(), c.stillNeeded) << c.name;
        missing.deleteFile();
        processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    }

    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (MissingFileRecovery, ALateResultIsRefusedAndItsFileDeleted)
{
    const struct
    {
        const char* name;
        std::function<void (Processor&)> meanwhile;
    } cases[] = {
        { "a new take", [] (Processor& p) { p.takeGeneration.fetch_add (1); } },
        { "the take's samples changed", [] (Processor& p) { p.recordBuffer.setSample (0, 3, 0.9f); } },
        { "another job reopened", [] (Processor& p) { p.activateProcessedFileRecovery (juce::JSON::parse ("{}")); } },
    };

    for (const auto& c : cases)
    {
        SetUp();
        service.on ("GET", resumedJobPath + "/result", shortResultWavReply().withDelay (300));
        processor->recoverMissingProcessedFile();
        ASSERT_NE (processor->recoveryThread, nullptr) << c.name;
        c.meanwhile (*processor);

        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->recoveryThread->isThreadRunning(); }, 10000)) << c.name;
        teqo::test::runMessageLoopFor (100);

        EXPECT_FALSE (processor->processedAvailable.load()) << c.name;
        EXPECT_EQ (processor->processedRecordingFilePath, missing.getFullPathName()) << c.name;
        EXPECT_TRUE (recoveredFiles().isEmpty()) << c.name;
        EXPECT_EQ (processor->statusMessage, recoveringMessage) << "refused without a message: " << c.name;
        processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    }
}

TEST_F (MissingFileRecovery, AnUnreachableServiceIsRetriedAFewTimesOnly)
{
    service.stop();

    for (int attempt = 1; attempt <= Processor::maxUnreachableRecoveries; ++attempt)
    {
        processor->noteServiceConnection (true);
        processor->recoverMissingProcessedFile();
        ASSERT_NE (processor->recoveryThread, nullptr);
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return recoveryEnded(); }, 10000));
        teqo::test::runMessageLoopFor (50);

        EXPECT_EQ (processor->statusMessage, teqo::recoveryText::connectToRecover) << attempt;
        EXPECT_FALSE (processor->serviceConnection.available()) << attempt;
        EXPECT_EQ (processor->processedFileRecoveryNeeded.load(), attempt < Processor::maxUnreachableRecoveries) << attempt;
        EXPECT_NE (processor->savedJobTimer, nullptr);
    }

    // Reopening the job starts counting again.
    auto* clip = new juce::DynamicObject();
    clip->setProperty ("jobId", resumedJobId);
    clip->setProperty ("resultRecovery", processor->resultRecoveryRecords->record());
    processor->noteServiceConnection (true);
    processor->activateProcessedFileRecovery (juce::var (clip));
    EXPECT_EQ (processor->unreachableRecoveryFailures, 0);
    EXPECT_NE (processor->recoveryThread, nullptr);
}

//==============================================================================
struct PlainDocument final : teqo::AraDocumentController
{
    bool isHostEditingDocument() const override { return false; }
};

// A clip synchroniser whose region owner, worker and host preparation the test sets.
struct FakeSynchronizer final : teqo::AraClipSynchronizerLink
{
    explicit FakeSynchronizer (Processor& ownerToUse) : processor (ownerToUse) { currentOwner = this; }

    Processor& owner() override { return processor; }
    teqo::AraDocumentController* documentController() const override { return processor.getDocumentController(); }
    void setLastChangeTime (double) override {}
    void makeActive() override {}
    bool activeTargetExists() const override { return true; }
    AraClipSynchronizerLink* selectedRegionOwner() const override { return currentOwner; }
    AraClipSynchronizerLink* currentRegionOwner() const override { return currentOwner; }
    void synchronizeOwner() override {}
    Processor* processingTarget (bool) override { return worker; }

    bool prepareRecoveryRequest (teqo::ProcessedResultRecoveryRequest&, juce::String& message) override
    {
        ++preparations;
        message = refusal;
        return false;
    }

    Processor& processor;
    AraClipSynchronizerLink* currentOwner = nullptr;
    Processor* worker = nullptr;
    juce::String refusal;
    int preparations = 0;
};

struct AraBound : ServiceFixture
{
    PlainDocument document;

    AraBound()
    {
        teqo::AraClipSynchronizerLink::factory() = [] (Processor& processor) { return std::make_unique<FakeSynchronizer> (processor); };
    }

    ~AraBound() override { teqo::AraClipSynchronizerLink::factory() = nullptr; }

    std::unique_ptr<Processor> bound()
    {
        auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
        processor->bindToARA (document);
        return processor;
    }

    static FakeSynchronizer& synchronizerOf (Processor& processor)
    {
        auto* synchronizer = dynamic_cast<FakeSynchronizer*> (processor.araClipSynchronizer.get());

        if (synchronizer == nullptr)
            throw std::logic_error ("the processor has no fake synchroniser");

        return *synchronizer;
    }
};

TEST_F (AraBound, TheResumeRunsOnTheRegionsWorker)
{
    service.on ("GET", resumedJobPath, teqo::test::jobStateReply ("running", 2).withDelay (200));
    auto main = bound();
    auto worker = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, true);
    auto other = bound();

    for (auto* processor : { main.get(), worker.get() })
    {
        const std::scoped_lock lock (processor->cloudJobLock);
        processor->savedCloudJob.handle = { resumedJobId, "key-1", "fp" };
        processor->savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
        processor->savedCloudJob.clipId = processor->workspace.getClipId();
        processor->savedCloudJob.account = "ada";
    }

    for (auto* processor : { main.get(), worker.get() })
    {
        processor->savedCloudJobPending = true;
        processor->setAccountAccess ("ada", "token-a");
    }

    auto& synchronizer = synchronizerOf (*main);

    // Another processor owns the region, then the region has no worker: nothing happens.
    synchronizer.currentOwner = other->araClipSynchronizer.get();
    main->resumeSavedCloudJob();
    synchronizer.currentOwner = &synchronizer;
    main->resumeSavedCloudJob();
    EXPECT_EQ (worker->uploadThread, nullptr);

    synchronizer.worker = worker.get();
    main->resumeSavedCloudJob();

    EXPECT_EQ (main->uploadThread, nullptr);
    ASSERT_NE (worker->uploadThread, nullptr);
    EXPECT_EQ (worker->uploadThread->getThreadName(), "Restore processing job");
    EXPECT_TRUE (main->processing.load()) << "the main processor shows the worker's job";
    EXPECT_EQ (main->cloudJobStartTime.load(), worker->cloudJobStartTime.load());
    ASSERT_TRUE (service.waitForRequests (1));
}

TEST_F (AraBound, AHostPreparationRefusalDropsOrPostponesTheRecovery)
{
    for (const juce::String refusal : { "This saved result does not belong to the selected clip.", "" })
    {
        auto processor = bound();
        auto& synchronizer = synchronizerOf (*processor);
        synchronizer.refusal = refusal;

        const auto source = teqo::test::temporaryHome().getChildFile ("take.wav");
        ASSERT_TRUE (source.replaceWithText ("source"));
        processor->userRecordingFilePath = source.getFullPathName();
        processor->processedRecordingFilePath = source.getSiblingFile ("gone.wav").getFullPathName();
        processor->resultRecoveryRecords->setRecord (juce::JSON::parse (
            R"({"jobId": ")" + juce::String (resumedJobId) + R"(", "clipId": ")" + processor->workspace.getClipId()
            + R"(", "account": "ada", "sourcePath": ")" + source.getFullPathName() + R"(", "resultPath": ")"
            + processor->processedRecordingFilePath + "\"}"));
        giveTake (*processor);
        processor->setAccountAccess ("ada", "token-a");
        processor->audioRecoverySetting = juce::JSON::parse (R"({"enabled": true})");
        processor->audioRecoverySettingToken = "token-a";
        processor->noteServiceConnection (true);
        processor->processedFileRecoveryNeeded = true;

        processor->recoverMissingProcessedFile();

        EXPECT_EQ (synchronizer.preparations, 1);
        EXPECT_EQ (processor->recoveryThread, nullptr);
        EXPECT_FALSE (processor->processedFileRecoveryRunning.load());
        EXPECT_EQ (processor->statusMessage, refusal);
        EXPECT_EQ (processor->processedFileRecoveryNeeded.load(), refusal.isEmpty()) << "without a message it is tried again";
    }

    EXPECT_EQ (service.requestCount(), 0u);
}
} // namespace
