#include "ara/AraClipSynchronizerLink.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "utilities/ProcessorTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// An ARA document that hands every bound processor its audition bus.
class SharedBusDocument final : public teqo::AraDocumentController
{
public:
    bool isHostEditingDocument() const override { return editing; }
    std::shared_ptr<teqo::WorkspaceAuditionBus> sharedAuditionBus() const override { return bus; }

    bool editing = false;
    std::shared_ptr<teqo::WorkspaceAuditionBus> bus = std::make_shared<teqo::WorkspaceAuditionBus>();
};

// A clip synchroniser whose region ownership the test sets; it records what it is asked to do.
class RecordingSynchronizer final : public teqo::AraClipSynchronizerLink
{
public:
    RecordingSynchronizer (AudioPluginAudioProcessor& ownerToUse, teqo::AraDocumentController* documentToUse)
        : processor (ownerToUse), document (documentToUse) {}

    AudioPluginAudioProcessor& owner() override { return processor; }
    teqo::AraDocumentController* documentController() const override { return document; }
    void setLastChangeTime (double milliseconds) override { lastChange = milliseconds; }
    void makeActive() override { calls.push_back ("makeActive"); }
    bool activeTargetExists() const override { return hasTarget; }
    AraClipSynchronizerLink* selectedRegionOwner() const override { return selectedOwner; }
    AraClipSynchronizerLink* currentRegionOwner() const override { return currentOwner; }

    void synchronizeOwner() override
    {
        calls.push_back ("synchronizeOwner");
        selectedOwner = currentOwner = currentOwnerAfterSync;
    }

    AudioPluginAudioProcessor& processor;
    teqo::AraDocumentController* document;
    double lastChange = 0.0;
    bool hasTarget = true;
    AraClipSynchronizerLink* selectedOwner = nullptr;
    AraClipSynchronizerLink* currentOwner = nullptr;
    AraClipSynchronizerLink* currentOwnerAfterSync = nullptr;
    std::vector<std::string> calls;
};

// Bound processors get recording synchronisers for as long as a test runs.
struct BoundProcessors
{
    BoundProcessors()
    {
        teqo::AraClipSynchronizerLink::factory() = [this] (AudioPluginAudioProcessor& processor)
        {
            auto made = std::make_unique<RecordingSynchronizer> (processor, processor.getDocumentController());
            made->selectedOwner = made.get();
            made->currentOwner = made.get();
            return made;
        };
    }

    ~BoundProcessors() { teqo::AraClipSynchronizerLink::factory() = nullptr; }

    std::unique_ptr<AudioPluginAudioProcessor> bind()
    {
        auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
        processor->captureTimeline = std::make_unique<teqo::test::RecordingTimeline>();
        processor->bindToARA (document);
        return processor;
    }

    static RecordingSynchronizer& synchronizerOf (AudioPluginAudioProcessor& processor)
    {
        auto* synchronizer = dynamic_cast<RecordingSynchronizer*> (processor.araClipSynchronizer.get());

        if (synchronizer == nullptr)
            throw std::logic_error ("the processor has no recording synchroniser");

        return *synchronizer;
    }

    SharedBusDocument document;
};

TEST (AraBinding, DropsTheTimelineSharesTheDocumentsBusAndMakesASynchronizer)
{
    BoundProcessors bound;
    auto first = bound.bind();
    auto second = bound.bind();

    for (auto* processor : { first.get(), second.get() })
    {
        EXPECT_EQ (processor->captureTimeline, nullptr);
        EXPECT_NE (processor->araClipSynchronizer, nullptr);
        EXPECT_TRUE (processor->sourceSyncing.load());
        EXPECT_FALSE (processor->streamCaptureEnabled.load());
        EXPECT_EQ (processor->auditions.sharedBus(), bound.document.bus.get());
    }

    const auto before = juce::Time::getMillisecondCounterHiRes();
    first->stampAraSelectionChange();
    EXPECT_GE (BoundProcessors::synchronizerOf (*first).lastChange, before);
}

TEST (AraEditorSession, IsClaimedOnlyOnASettledDocumentWithASelectedRegion)
{
    // Without ARA the editor always acts on its own clip.
    EXPECT_TRUE (teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false)->activateAraEditorSession());

    // Bound, but nothing synchronises its regions: it must not act.
    {
        auto unsynchronised = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
        SharedBusDocument document;
        unsynchronised->bindToARA (document);
        EXPECT_FALSE (unsynchronised->activateAraEditorSession());
    }

    BoundProcessors bound;
    auto processor = bound.bind();
    auto peer = bound.bind();
    auto& own = BoundProcessors::synchronizerOf (*processor);
    auto& other = BoundProcessors::synchronizerOf (*peer);

    bound.document.editing = true;
    EXPECT_FALSE (processor->activateAraEditorSession()) << "the host is editing the document";
    EXPECT_TRUE (own.calls.empty());
    bound.document.editing = false;

    own.hasTarget = false;
    EXPECT_FALSE (processor->activateAraEditorSession()) << "no region selected";
    EXPECT_EQ (own.calls, std::vector<std::string> { "makeActive" });
    own.hasTarget = true;

    own.selectedOwner = nullptr;
    EXPECT_TRUE (processor->activateAraEditorSession()) << "nobody owns the region";

    // Another processor's region is taken over; the answer follows who owns the current region then.
    own.selectedOwner = &other;
    own.currentOwnerAfterSync = &own;
    EXPECT_TRUE (processor->activateAraEditorSession());
    own.selectedOwner = &other;
    own.currentOwnerAfterSync = &other;
    EXPECT_FALSE (processor->activateAraEditorSession());
    EXPECT_EQ (std::count (own.calls.begin(), own.calls.end(), "synchronizeOwner"), 2);
}

// A processor part way through starting a job: its start timer runs, no upload thread yet.
void startingAJob (AudioPluginAudioProcessor& processor)
{
    processor.processing = true;
    processor.cloudJobPhase = teqo::cloudJobPhase::creating;
    processor.cloudJobStartTimer = std::make_unique<teqo::ProcessorTimer> ([] {});
    processor.cloudJobStartTimer->start (60000);
}

TEST (AraPeerJob, IsCancelledOnlyWhenAnotherProcessorRunsOne)
{
    EXPECT_FALSE (teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false)->cancelAraPeerJob()) << "no timeline, no synchroniser";

    BoundProcessors bound;
    auto processor = bound.bind();
    auto peer = bound.bind();
    auto& own = BoundProcessors::synchronizerOf (*processor);

    EXPECT_FALSE (processor->cancelAraPeerJob()) << "its own region";

    own.currentOwner = &BoundProcessors::synchronizerOf (*peer);
    EXPECT_FALSE (processor->cancelAraPeerJob()) << "the peer runs no job";
    EXPECT_FALSE (peer->cloudJobCancelPending.load());

    peer->processing = true;
    EXPECT_TRUE (processor->cancelAraPeerJob());
    EXPECT_TRUE (peer->cloudJobCancelPending.load());

    // A job the peer is still starting ends there and then, with nothing left to cancel.
    peer->cloudJobCancelPending = false;
    startingAJob (*peer);
    EXPECT_TRUE (processor->cancelAraPeerJob());
    EXPECT_FALSE (peer->processing.load());
    EXPECT_FALSE (peer->cloudJobCancelPending.load());
    EXPECT_FALSE (peer->cloudJobStartTimer->isRunning());
}

TEST (AraPeerJob, TheActiveTakesWorkerIsAskedToCancelAndTheTimelineTicks)
{
    auto standalone = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, true);
    auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
    auto& recorded = *timeline;
    standalone->captureTimeline = std::move (timeline);

    EXPECT_FALSE (standalone->cancelAraPeerJob()) << "the active take has no worker";

    recorded.worker = worker.get();
    EXPECT_TRUE (standalone->cancelAraPeerJob());
    EXPECT_TRUE (worker->cloudJobCancelPending.load());
    EXPECT_EQ (worker->cloudJobPhase.load(), teqo::cloudJobPhase::cancelling);
    EXPECT_EQ (recorded.calls, std::vector<std::string> { "tick" });

    // A job the worker is still starting ends there and then, with nothing left to cancel.
    worker->cloudJobCancelPending = false;
    startingAJob (*worker);
    EXPECT_TRUE (standalone->cancelAraPeerJob());
    EXPECT_FALSE (worker->processing.load());
    EXPECT_EQ (worker->cloudJobPhase.load(), teqo::cloudJobPhase::idle);
    EXPECT_FALSE (worker->cloudJobCancelPending.load());
    EXPECT_FALSE (worker->cloudJobStartTimer->isRunning());
}
} // namespace
