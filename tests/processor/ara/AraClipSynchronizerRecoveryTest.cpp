#include "tests/processor/ara/SynchronizerTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
constexpr auto notThisClip = "This saved result does not belong to the selected clip.";
constexpr auto rangeUnavailable = "The saved result's original audio range is unavailable. Your clip and settings are unchanged.";
constexpr double recoveredSourceRate = 48000.0;

// A signed-in processor with cloud audio recovery on, working on the region.
class RegionRecovery : public ClipSynchronizer
{
protected:
    RegionRecovery()
    {
        editors[&processor];
        sync.makeActive();

        {
            const std::scoped_lock lock (processor.cloudJobLock);
            processor.cloudAccessToken = processor.accountAccessToken = processor.audioRecoverySettingToken = "token";
            processor.accountAccessName = "singer";
            processor.audioRecoverySetting = juce::JSON::parse (R"({"enabled": true})");
        }

        host.select (processor, { &region });
        sync.timerCallback();
        now += 200.0;
        sync.timerCallback();
        clipId = processor.workspace.getClipId();
    }

    // A request as the processor makes it, for a record of the clip's own job.
    ProcessedResultRecoveryRequest requestFor (std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty ("jobId", resultJob);
        record->setProperty ("clipId", clipId);
        record->setProperty ("account", "singer");
        record->setProperty ("sourceHash", "abc");

        for (const auto& [name, value] : fields)
            record->setProperty (name, value);

        ProcessedResultRecoveryRequest request;
        request.record = juce::var (record);
        request.accessToken = "token";
        request.sampleRate = recoveredSourceRate;
        request.boundToAra = true;
        request.jobGeneration = processor.cloudJobGeneration.load();
        request.clipGeneration = processor.takeGeneration.load();
        request.recoveryGeneration = processor.recoveryGeneration.load();
        return request;
    }

    juce::String clipId;
};

//==============================================================================
class RecoveryPreparation;

struct PrepareCase
{
    const char* name;
    std::function<ProcessedResultRecoveryRequest (RecoveryPreparation&)> request;
    const char* message; // empty when accepted
    double renderStart;
    double renderDuration;
};

class RecoveryPreparation : public RegionRecovery, public testing::WithParamInterface<PrepareCase>
{
public:
    // The requests of the cases.
    ProcessedResultRecoveryRequest ownRequest (double start, double duration)
    {
        return requestFor ({ { "araRenderStart", start }, { "araRenderDuration", duration } });
    }

    ProcessedResultRecoveryRequest listedForeignRequest()
    {
        auto* job = new juce::DynamicObject();
        job->setProperty ("id", resultJob);
        job->setProperty ("clipId", clipId);
        job->setProperty ("state", "succeeded");
        processor.workspace.remember (juce::var (job));
        return requestFor ({ { "jobClipId", otherClipId }, { "araRenderStart", 1.5 }, { "araRenderDuration", 2.0 } });
    }

    // The region's saved clip carries the job's render as its retained render, from 1.0 s.
    ProcessedResultRecoveryRequest retainedRenderRequest()
    {
        auto saved = host.controller().savedClip (&region);
        EXPECT_NE (saved, nullptr);
        auto render = std::make_shared<AraRetainedRender>();
        auto wide = sync.targetFor (&region);
        wide.sourceStart = 1.0;
        wide.duration = 3.0;
        EXPECT_TRUE (sync.readOriginal (wide, render->original, recoveredSourceRate));
        render->rate = recoveredSourceRate;
        render->start = 1.0;
        saved->retained = render;
        return requestFor ({ { "araRenderDuration", 3.0 } });
    }

    ProcessedResultRecoveryRequest noSavedClipRequest()
    {
        host.controller().forgetClip (&region, host.controller().savedClip (&region));
        return requestFor ({ { "araRenderDuration", 2.0 } });
    }
};

TEST_P (RecoveryPreparation, FindsTheRenderRangeAndReadsItOrSaysWhyNot)
{
    const auto& c = GetParam();
    auto request = c.request (*this);
    juce::String message;

    const auto prepared = sync.prepareRecoveryRequest (request, message);

    EXPECT_EQ (message, c.message);
    ASSERT_EQ (prepared, juce::String (c.message).isEmpty());

    if (! prepared)
        return;

    EXPECT_TRUE (request.hasHostOriginalAudio);
    EXPECT_EQ (request.hostTargetKey, sync.activeKey);
    EXPECT_DOUBLE_EQ (request.hostRenderStart, c.renderStart);
    EXPECT_DOUBLE_EQ (request.hostTargetStart, 1.5);
    EXPECT_EQ (request.hostOriginalAudio.getNumSamples(), (int) std::lround (c.renderDuration * recoveredSourceRate));
    EXPECT_DOUBLE_EQ ((double) request.record["araRenderStart"], c.renderStart);
    EXPECT_DOUBLE_EQ ((double) request.record["araRenderDuration"], c.renderDuration);

    // The audio read is the host's over the render range.
    const auto first = (int) std::lround (c.renderStart * recoveredSourceRate);
    EXPECT_EQ (request.hostOriginalAudio.getSample (0, 10), host.audioOf (source).getSample (0, first + 10));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RecoveryPreparation,
    testing::Values (
        PrepareCase { "OneSampleLate", [] (RecoveryPreparation& f) { return f.ownRequest (1.5 + 1.0 / recoveredSourceRate, 2.0); },
                      "", 1.5 + 1.0 / recoveredSourceRate, 2.0 },
        PrepareCase { "ThreeSamplesLate", [] (RecoveryPreparation& f) { return f.ownRequest (1.5 + 3.0 / recoveredSourceRate, 2.0); },
                      rangeUnavailable, 0.0, 0.0 },
        PrepareCase { "EndsBeforeTheRegion", [] (RecoveryPreparation& f) { return f.ownRequest (1.5, 1.5); },
                      rangeUnavailable, 0.0, 0.0 },
        PrepareCase { "ForeignJobClip", [] (RecoveryPreparation& f) { return f.listedForeignRequest(); },
                      notThisClip, 0.0, 0.0 },
        PrepareCase { "StartOfTheRetainedRender",
                      [] (RecoveryPreparation& f) { return f.retainedRenderRequest(); }, "", 1.0, 3.0 },
        PrepareCase { "StartOfTheTargetWithoutASavedClip",
                      [] (RecoveryPreparation& f) { return f.noSavedClipRequest(); }, "", 1.5, 2.0 }),
    [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
class RecoveryAcceptance : public RegionRecovery
{
protected:
    ProcessedResultRecoveryRequest prepared()
    {
        auto request = requestFor ({ { "araRenderStart", 1.5 }, { "araRenderDuration", 2.0 } });
        juce::String message;
        EXPECT_TRUE (sync.prepareRecoveryRequest (request, message)) << message;
        return request;
    }

    std::shared_ptr<RecoveredProcessedFile> recoveredFile()
    {
        auto file = std::make_shared<RecoveredProcessedFile>();
        file->audio = rampAudio (2, 96000, 0.1f);
        file->file = juce::File::createTempFile (".wav");
        return file;
    }
};

TEST_F (RecoveryAcceptance, InstallsTheFileAsTheRegionsClipWithItsJobAsTheResult)
{
    const auto request = prepared();
    const auto noticesBefore = host.notices.size();

    ASSERT_TRUE (sync.acceptRecoveredHistory (request, recoveredFile()));

    EXPECT_EQ (processor.workspace.getClipId(), clipId);
    EXPECT_TRUE (processor.processedAvailable.load());
    EXPECT_EQ (processor.processedBuffer.getNumSamples(), 96000);
    {
        const std::scoped_lock lock (processor.workspace.lock);
        EXPECT_EQ (processor.workspace.resultJobId, resultJob);
    }
    const auto result = processor.workspace.localResult (resultJob);
    ASSERT_TRUE (result.isObject());
    EXPECT_TRUE (result["resultPath"].toString().isNotEmpty());
    EXPECT_FALSE (result["resultRecovery"].hasProperty ("sourceHash"));

    const auto saved = host.controller().savedClip (&region);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->processed.getNumSamples(), 96000);
    EXPECT_FLOAT_EQ (saved->processed.getSample (1, 500), rampAudio (2, 96000, 0.1f).getSample (1, 500));
    EXPECT_EQ (host.controller().publishedResults()->count (&region), 1u);
    EXPECT_GT (host.notices.size(), noticesBefore);
}

struct StaleCase
{
    const char* name;
    std::function<void (AudioPluginAudioProcessor&, ProcessedResultRecoveryRequest&)> change;
};

TEST_F (RecoveryAcceptance, RefusesWhenTheHostAudioOrTheProcessorChangedSinceTheRequest)
{
    const StaleCase cases[] {
        { "one differing sample",
          [] (auto&, auto& r) { r.hostOriginalAudio.setSample (1, 4000, r.hostOriginalAudio.getSample (1, 4000) + 1.0e-7f); } },
        { "rate change", [] (auto&, auto& r) { r.sampleRate = 44100.0; } },
        { "sign-out",
          [] (auto& p, auto&)
          {
              const std::scoped_lock lock (p.cloudJobLock);
              p.cloudAccessToken = {};
          } },
        { "another load", [] (auto& p, auto&) { p.takeGeneration.fetch_add (1); } },
        { "recovery off",
          [] (auto& p, auto&)
          {
              const std::scoped_lock lock (p.cloudJobLock);
              p.audioRecoverySetting = juce::JSON::parse (R"({"enabled": false})");
          } },
    };

    for (const auto& c : cases)
    {
        auto request = prepared();
        juce::MemoryBlock before;
        processor.getStateInformation (before);
        c.change (processor, request);

        EXPECT_FALSE (sync.acceptRecoveredHistory (request, recoveredFile())) << c.name;
        EXPECT_FALSE (processor.processedAvailable.load()) << c.name;
        EXPECT_EQ (host.controller().publishedResults()->count (&region), 0u) << c.name;

        const std::scoped_lock lock (processor.cloudJobLock);
        processor.cloudAccessToken = "token";
        processor.audioRecoverySetting = juce::JSON::parse (R"({"enabled": true})");
        processor.takeGeneration.store (request.clipGeneration);
    }
}

//==============================================================================
// The region's result file is gone: the processor fetches the finished job's result again from
// the service, and the synchroniser installs it as the region's clip.
class RegionRecoveryEndToEnd : public RegionRecovery
{
protected:
    RegionRecoveryEndToEnd()
    {
        service.on ("GET", fakeJobPath,
                    jobStateReply ("succeeded", 2, R"(, "client_context": {"clip_id": ")" + clipId + "\"}"));
        service.on ("GET", fakeJobPath + "/result", audioResultReply (encodeAudio ("wav", result, recoveredSourceRate, 16)));
        processor.noteServiceConnection (true);
    }

    // The saved clip record of the region's job, whose result file no longer exists.
    juce::var jobClip (const juce::File& missingResult)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty ("jobId", fakeJobId);
        record->setProperty ("clipId", clipId);
        record->setProperty ("account", "singer");
        record->setProperty ("sourcePath", processor.userRecordingFilePath.get());
        record->setProperty ("resultPath", missingResult.getFullPathName());
        record->setProperty ("araRenderStart", 1.5);
        record->setProperty ("araRenderDuration", 2.0);

        auto* clip = new juce::DynamicObject();
        clip->setProperty ("jobId", fakeJobId);
        clip->setProperty ("resultRecovery", juce::var (record));
        return juce::var (clip);
    }

    size_t requestsTo (const std::string& path) const
    {
        size_t count = 0;

        for (const auto& request : service.requests())
            count += request.method == "GET" && request.path == path ? 1 : 0;

        return count;
    }

    // The service's result, level-matched to the region's audio: one gain over every sample.
    void expectServiceResult (const juce::AudioBuffer<float>& audio) const
    {
        ASSERT_EQ (audio.getNumChannels(), 2);
        const auto gain = audio.getSample (0, 777) / result.getSample (0, 777);
        EXPECT_GT (gain, 0.1f);

        for (const auto& [channel, sample] : { std::pair { 0, 90000 }, { 1, 4321 }, { 1, 50000 } })
            EXPECT_NEAR (audio.getSample (channel, sample), gain * result.getSample (channel, sample), 2.0e-3f)
                << "channel " << channel << ", sample " << sample;
    }

    bool recoveryIdle() const
    {
        return (processor.recoveryThread == nullptr || ! processor.recoveryThread->isThreadRunning())
            && ! processor.processedFileRecoveryRunning.load();
    }

    juce::AudioBuffer<float> result = testSignal (2, 96000);
    FakeService service;
    ScopedServiceEnvironment environment { service };
};

TEST_F (RegionRecoveryEndToEnd, TheMissingResultIsFetchedOnceAndLandsInTheRegionsClip)
{
    ASSERT_EQ (sync.activeRegion, &region);
    ASSERT_FALSE (processor.processedAvailable.load());
    const auto missing = temporaryHome().getChildFile ("gone.wav");
    ASSERT_FALSE (missing.exists());
    processor.processedRecordingFilePath = missing.getFullPathName();

    processor.activateProcessedFileRecovery (jobClip (missing));
    ASSERT_NE (processor.recoveryThread, nullptr) << processor.statusMessage;

    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.controller().publishedResults()->count (&region) == 1; }, 10000))
        << processor.statusMessage;

    EXPECT_TRUE (processor.statusMessage.isEmpty()) << processor.statusMessage;
    EXPECT_TRUE (processor.processedAvailable.load());
    EXPECT_EQ (processor.workspace.getClipId(), clipId);
    {
        const std::scoped_lock lock (processor.workspace.lock);
        EXPECT_EQ (processor.workspace.resultJobId, fakeJobId);
    }

    const juce::File recovered (processor.processedRecordingFilePath.get());
    EXPECT_TRUE (recovered.existsAsFile()) << "the recovered file is kept";
    EXPECT_NE (recovered, missing);

    const auto saved = host.controller().savedClip (&region);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->clipId, clipId);
    EXPECT_DOUBLE_EQ (saved->sourceStart, 1.5);
    ASSERT_EQ (saved->processed.getNumSamples(), 96000);
    expectServiceResult (saved->processed);

    const auto published = host.controller().publishedResults();
    ASSERT_EQ (published->count (&region), 1u);
    ASSERT_EQ (published->at (&region)->processed.getNumSamples(), 96000);
    expectServiceResult (published->at (&region)->processed);

    // Later cycles of the processor's and the synchroniser's timers find nothing to recover.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        processor.recoverMissingProcessedFile();
        now += 1000.0;
        sync.timerCallback();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return recoveryIdle(); }, 10000));
    }

    EXPECT_FALSE (processor.processedFileRecoveryNeeded.load());
    EXPECT_EQ (requestsTo (fakeJobPath), 1u);
    EXPECT_EQ (requestsTo (fakeJobPath + "/result"), 1u) << "one download";
    EXPECT_EQ (host.controller().publishedResults()->count (&region), 1u);
}
} // namespace
} // namespace teqo::test
