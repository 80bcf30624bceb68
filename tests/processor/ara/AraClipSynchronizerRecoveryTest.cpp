#include "tests/processor/ara/SynchronizerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
constexpr auto notThisClip = "This saved result does not belong to the selected clip.";
constexpr auto rangeUnavailable = "The saved result's original audio range is unavailable. Your clip and settings are unchanged.";
constexpr double rate = 48000.0;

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
        request.sampleRate = rate;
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
        EXPECT_TRUE (sync.readOriginal (wide, render->original, rate));
        render->rate = rate;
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
    EXPECT_EQ (request.hostOriginalAudio.getNumSamples(), (int) std::lround (c.renderDuration * rate));
    EXPECT_DOUBLE_EQ ((double) request.record["araRenderStart"], c.renderStart);
    EXPECT_DOUBLE_EQ ((double) request.record["araRenderDuration"], c.renderDuration);

    // The audio read is the host's over the render range.
    const auto first = (int) std::lround (c.renderStart * rate);
    EXPECT_EQ (request.hostOriginalAudio.getSample (0, 10), host.audioOf (source).getSample (0, first + 10));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RecoveryPreparation,
    testing::Values (
        PrepareCase { "OneSampleLate", [] (RecoveryPreparation& f) { return f.ownRequest (1.5 + 1.0 / rate, 2.0); },
                      "", 1.5 + 1.0 / rate, 2.0 },
        PrepareCase { "ThreeSamplesLate", [] (RecoveryPreparation& f) { return f.ownRequest (1.5 + 3.0 / rate, 2.0); },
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
} // namespace
} // namespace teqo::test
