#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

juce::ValueTree savedClipsOf (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return stateOf (blob).getChildWithName ("capturedClips").createCopy();
}

// A copy of a saved "clip" child whose id, and the clip id its state carries, are `id`
// (`stateId` when the state is to name another clip).
juce::ValueTree renamed (const juce::ValueTree& child, const juce::String& id, juce::String stateId = {})
{
    if (stateId.isEmpty())
        stateId = id;

    juce::MemoryBlock decoded;
    decoded.fromBase64Encoding (child.getProperty ("state").toString());
    auto state = stateOf (decoded);
    auto workspace = juce::JSON::parse (state.getProperty ("workspace").toString());
    workspace.getDynamicObject()->setProperty ("clipId", stateId);
    state.setProperty ("workspace", juce::JSON::toString (workspace), nullptr);
    const auto blob = processorState::encode (state);

    auto copy = child.createCopy();
    copy.setProperty ("id", id, nullptr);
    copy.setProperty ("state", blob.toBase64Encoding(), nullptr);
    return copy;
}

std::vector<juce::String> idsOf (const CapturedClipTimeline& timeline)
{
    std::vector<juce::String> ids;
    for (const auto& clip : timeline.clips())
        ids.push_back (clip->id);
    return ids;
}

struct RestoringTakes : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> source = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    std::unique_ptr<AudioPluginAudioProcessor> target = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);

    // One saved clip child of a short take at `start`, its audio in files of its own.
    juce::ValueTree oneChild (double start = 0.0)
    {
        auto& take = recordTake (*source, start, 0.05, 0.1f);
        auto& timeline = timelineOf (*source);
        EXPECT_TRUE (timeline.materialise (take));
        timeline.load (take);
        return savedClipsOf (*source).getChild (0).createCopy();
    }
};
} // namespace

TEST_F (RestoringTakes, RefusedChildrenAreSkippedAndTheRestComeBackInOrder)
{
    const auto child = oneChild();
    juce::ValueTree tree ("capturedClips");
    tree.setProperty ("version", 2, nullptr);

    const struct
    {
        juce::String id;
        std::function<void (juce::ValueTree&)> change;
    } children[] = {
        { "a", {} },
        { "a", [] (juce::ValueTree& c) { c.setProperty ("start", 9.0, nullptr); } }, // a repeated id
        { "negative", [] (juce::ValueTree& c) { c.setProperty ("duration", -1.0, nullptr); } },
        { "not a number", [] (juce::ValueTree& c) { c.setProperty ("start", "soon", nullptr); } },
        { "infinite", [] (juce::ValueTree& c) { c.setProperty ("start", std::numeric_limits<double>::infinity(), nullptr); } },
        { "bad offset", [] (juce::ValueTree& c) { c.setProperty ("parentOffset", -0.5, nullptr); } },
        { "not base64", [] (juce::ValueTree& c) { c.setProperty ("state", "%%%", nullptr); } },
        { "", {} },
        { "b", [] (juce::ValueTree& c) { c.removeProperty ("name", nullptr); } },
    };

    for (const auto& c : children)
    {
        auto copy = renamed (child, c.id);
        if (c.change)
            c.change (copy);
        tree.appendChild (copy, nullptr);
    }

    tree.appendChild (renamed (child, "foreign", "someone else"), nullptr);
    tree.appendChild (juce::ValueTree ("note"), nullptr);

    auto& timeline = timelineOf (*target);
    timeline.restoreClips (tree);

    const auto ids = idsOf (timeline);
    ASSERT_GE (ids.size(), 2u);
    EXPECT_EQ (ids[0], "a");
    EXPECT_EQ (ids[1], "b");

    for (const auto& id : ids)
        EXPECT_TRUE (id != "negative" && id != "not a number" && id != "infinite" && id != "bad offset" && id != "not base64"
                     && id != "foreign") << id;

    EXPECT_EQ (timeline.find ("a")->source.read().getNumSamples(), 2400) << "each take's audio comes back through its state";
    EXPECT_EQ (timeline.find ("a")->name, "Take 1");
    EXPECT_EQ (timeline.find ("b")->name, "Take 2") << "a missing name is the take's number";
}

TEST_F (RestoringTakes, AtMostTheFirst1024ClipsComeBack)
{
    const auto child = oneChild();
    juce::ValueTree tree ("capturedClips");

    for (int i = 0; i < 1100; ++i)
        tree.appendChild (renamed (child, "clip-" + juce::String (i)), nullptr);

    auto& timeline = timelineOf (*target);
    timeline.restoreClips (tree);

    const auto ids = idsOf (timeline);
    ASSERT_GE (ids.size(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (ids[(size_t) i], "clip-" + juce::String (i));
    EXPECT_EQ (timeline.find ("clip-1024"), nullptr);
}

TEST_F (RestoringTakes, TheTakeCounterContinuesAfterTheSavedOnes)
{
    const struct
    {
        const char* name;
        juce::var nextTake;
        int clips;
        juce::String nextName;
    } cases[] = {
        { "more clips than the counter", 5, 12, "Take 13" },
        { "a counter past the clips", 40, 2, "Take 40" },
        { "a counter past the cap", (juce::int64) 3'000'000'000, 1, "Take 1000000001" },
        { "no counter", juce::var(), 3, "Take 4" },
    };

    const auto child = oneChild();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto owner = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
        juce::ValueTree tree ("capturedClips");

        if (! c.nextTake.isVoid())
            tree.setProperty ("nextTake", c.nextTake, nullptr);

        for (int i = 0; i < c.clips; ++i)
        {
            auto copy = renamed (child, "c" + juce::String (i));
            copy.setProperty ("start", 0.1 * i, nullptr);
            tree.appendChild (copy, nullptr);
        }

        timelineOf (*owner).restoreClips (tree);
        const auto& take = recordTake (*owner, 100.0, 0.05, 0.3f);
        EXPECT_EQ (take.name, c.nextName);
    }
}

TEST_F (RestoringTakes, HiddenTakesStayHiddenAndNoneOfThemIsLoaded)
{
    const auto child = oneChild();
    juce::ValueTree tree ("capturedClips");

    for (const auto* id : { "x", "y" })
    {
        auto copy = renamed (child, id);
        copy.setProperty ("hidden", true, nullptr);
        tree.appendChild (copy, nullptr);
    }

    auto& timeline = timelineOf (*target);
    timeline.restoreClips (tree);

    ASSERT_NE (timeline.find ("x"), nullptr);
    EXPECT_TRUE (timeline.find ("x")->hidden);
    EXPECT_TRUE (timeline.find ("y")->hidden);
    EXPECT_TRUE (timeline.activeClip() == nullptr || (timeline.activeClip()->id != "x" && timeline.activeClip()->id != "y"));
}

TEST_F (RestoringTakes, TakesLoadedBeforeAnyTakeAreSavedAgainAfterOne)
{
    recordTake (*source, 0.0, 0.05, 0.1f);
    recordTake (*source, 1.0, 0.05, 0.2f);
    juce::MemoryBlock blob;
    source->getStateInformation (blob);
    const auto loaded = stateOf (blob).getChildWithName ("capturedClips");

    auto fresh = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    fresh->setStateInformation (blob.getData(), (int) blob.getSize());
    recordTake (*fresh, 5.0, 0.05, 0.3f);

    const auto saved = savedClipsOf (*fresh);

    for (const auto& child : loaded)
        EXPECT_TRUE (saved.getChildWithProperty ("id", child.getProperty ("id")).isValid()) << child.getProperty ("id").toString();

    EXPECT_EQ (saved.getNumChildren(), loaded.getNumChildren() + 1);
}

//==============================================================================
// A take saved while its job ran comes back with a worker that resumes the job under the
// account that started it, and only under it.
struct RestoredJobs : ::testing::Test
{
    FakeService service;
    ScopedServiceEnvironment environment { service };

    void SetUp() override
    {
        service.on ("GET", fakeJobPath, jobStateReply ("succeeded", 4));
        service.on ("GET", fakeJobPath + std::string ("/result"),
                    audioResultReply (encodeAudio ("wav", testSignal (2, 2400), 48000.0, 16)));
    }

    std::size_t requestsTo (const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : service.requests())
            count += request.method == method && request.path == path ? 1 : 0;
        return count;
    }

    // The state of a standalone session whose one take's job was running for `account`.
    juce::MemoryBlock sessionWithRunningJob (const juce::String& account)
    {
        auto source = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
        recordTake (*source, 0.0, 0.05, 0.1f);
        {
            const std::scoped_lock lock (source->cloudJobLock);
            source->savedCloudJob.handle = { fakeJobId, "key-1", "fp" };
            source->savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
            source->savedCloudJob.clipId = source->workspace.getClipId();
            source->savedCloudJob.account = account;
            source->savedCloudJob.startedAt = juce::Time::currentTimeMillis();
        }
        source->processing = true;
        juce::MemoryBlock blob;
        source->getStateInformation (blob);
        return blob;
    }
};

TEST_F (RestoredJobs, AJobResumesOnlyOnItsWorkerAndOnlyForItsOwnAccount)
{
    const struct
    {
        const char* name;
        juce::String owner;
        bool resumesForOwner;
    } cases[] = {
        { "the job of another account", "ada", true },
        { "a job of no account", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = service.requestCount();
        const auto blob = sessionWithRunningJob (c.owner);

        auto main = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
        main->setAccountAccess ("bob", "token-b");
        main->setStateInformation (blob.getData(), (int) blob.getSize());

        auto& timeline = timelineOf (*main);
        auto* worker = timeline.activeClipWorker();
        ASSERT_NE (worker, nullptr) << "the active take's worker runs the job";
        EXPECT_FALSE (main->savedCloudJobPending.load()) << "the processor does not resume it as well";
        EXPECT_EQ (main->savedJobTimer, nullptr);

        // Every way a job could start while bob is signed in.
        worker->resumeSavedCloudJob();
        main->resumeSavedCloudJob();
        EXPECT_EQ (worker->uploadThread, nullptr);
        timeline.tick();
        EXPECT_EQ (service.requestCount(), before);

        main->setAccountAccess ("ada", "token-a");
        timeline.tick();

        if (! c.resumesForOwner)
        {
            if (auto* still = timeline.activeClipWorker())
                still->resumeSavedCloudJob();
            timeline.tick();
            EXPECT_EQ (service.requestCount(), before);
            continue;
        }

        ASSERT_TRUE (runMessageLoopUntil ([&] { return timeline.activeClipWorker() == nullptr && main->processedAvailable.load(); }, 10000));
        EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 0u) << "the job is continued, never created again";
        EXPECT_EQ (requestsTo ("GET", fakeJobPath + std::string ("/result")), 1u);
        EXPECT_EQ (service.requests().back().header ("Authorization"), "Bearer token-a");
    }
}

// Pieces cut from a take while its job ran wait for that job's result only while the job can
// still deliver it: a job that had no handle yet is gone once the session is opened again, so
// its pieces are free at once; a job that comes back hands its result to them.
TEST_F (RestoredJobs, PiecesWaitForTheirParentOnlyWhenItsJobCameBack)
{
    for (const auto withHandle : { false, true })
    {
        SCOPED_TRACE (withHandle ? "the job had its handle" : "the job had no handle yet");
        auto source = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
        auto& parent = recordTake (*source, 0.0, 0.05, 0.1f);
        const auto parentId = parent.id;
        auto& worker = startClipJob (timelineOf (*source), parent, "job-a", 0.1f);

        if (withHandle)
        {
            const std::scoped_lock lock (worker.cloudJobLock);
            worker.savedCloudJob.handle = { fakeJobId, "key-1", "fp" };
            worker.savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
            worker.savedCloudJob.clipId = parentId;
            worker.savedCloudJob.account = "ada";
            worker.savedCloudJob.startedAt = juce::Time::currentTimeMillis();
        }

        recordTake (*source, 0.02, 0.01, 0.2f);
        juce::StringArray pieceIds;

        for (const auto& clip : timelineOf (*source).clips())
            if (clip->pendingParent == parentId)
                pieceIds.add (clip->id);

        ASSERT_EQ (pieceIds.size(), 2);
        juce::MemoryBlock blob;
        source->getStateInformation (blob);

        auto main = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
        main->setAccountAccess ("ada", "token-a");
        main->setStateInformation (blob.getData(), (int) blob.getSize());
        auto& timeline = timelineOf (*main);

        if (! withHandle)
        {
            for (const auto& id : pieceIds)
            {
                auto* piece = timeline.find (id);
                ASSERT_NE (piece, nullptr);
                EXPECT_TRUE (piece->pendingParent.isEmpty()) << "no job can deliver to it";

                juce::String message;
                auto moved = rangeOf (*piece);
                moved.start += 1.0;
                EXPECT_TRUE (timeline.edit (piece->sequence, rangeOf (*piece), moved, message)) << message;
            }

            continue;
        }

        ASSERT_NE (timeline.find (parentId), nullptr);
        ASSERT_NE (timeline.find (parentId)->worker, nullptr) << "the parent's job resumes on its worker";

        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            for (const auto& id : pieceIds)
                if (auto* piece = timeline.find (id); piece == nullptr || piece->pendingParent.isNotEmpty())
                    return false;
            return true;
        }, 10000));

        for (const auto& id : pieceIds)
            EXPECT_GT (timeline.find (id)->processed.read().getNumSamples(), 0) << "the piece has its share of the result";
    }
}
} // namespace teqo::test
