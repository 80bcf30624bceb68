// The signed-in controls in a real editor: the process button through the job phases, the
// panel's busy and idle states as the job handlers set them, and the signed-in interface.

#include "editor/SignedInControls.h"

#include "cloud/AsyncJobClient.h"
#include "processor/jobs/ProcessorJobAdapter.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/web/view/EditorTestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

namespace
{
using teqo::test::EditorHarness;

struct SignedInControlsFixture : testing::Test
{
    SignedInControlsFixture()
    {
        service.on ("GET", "/", teqo::test::FakeReply::json (juce::var (new juce::DynamicObject())));
        service.on ("GET", "/v1/account/audio-recovery", teqo::test::FakeReply::json (juce::JSON::parse (R"({"enabled": false})")));
        harness.seams.loadLoggedInUi = teqo::EditorSeams::standard().loadLoggedInUi;
        harness.signIn();
        auto& processor = *harness.processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);

        for (int i = 0; i < samples; ++i)
            processor.recordBuffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.05f));

        processor.recordBufferLen = samples;
        processor.voice = "Aria";
        processor.serviceConnection.record (true);
        harness.open();
    }

    teqo::SignedInControls& controls() { return dynamic_cast<teqo::SignedInControls&> (*harness.editor->controls); }
    teqo::AnimatedButton& processButton() { return controls().processButton(); }

    int requestsTo (const std::string& path) const
    {
        auto count = 0;

        for (const auto& request : service.requests())
            count += request.path == path ? 1 : 0;

        return count;
    }

    static constexpr int samples = 44100;
    teqo::test::FakeService service;
    teqo::test::ScopedServiceEnvironment environment { service };
    EditorHarness harness;
};

TEST_F (SignedInControlsFixture, ProcessButtonFollowsTheJobPhase)
{
    auto& processor = *harness.processor;
    processor.processing = true;

    struct Case
    {
        int phase;
        const char* caption;
        bool enabled;
    };

    for (const auto& c : { Case { 7, "Cancelling...", false }, Case { 4, "Cancel job", true }, Case { 3, "Cancel job", false } })
    {
        SCOPED_TRACE (c.phase);
        processor.cloudJobPhase = c.phase;
        harness.editor->loadLoggedInUi();
        EXPECT_EQ (processButton().getLabel(), c.caption);
        EXPECT_EQ (processButton().isEnabled(), c.enabled);
    }

    processor.processing = false;
    processor.cloudJobPhase = 0;
}

TEST_F (SignedInControlsFixture, IdleProcessButtonNeedsTheServiceAVoiceAndATake)
{
    auto& processor = *harness.processor;
    harness.editor->loadLoggedInUi();
    EXPECT_TRUE (processButton().isEnabled());
    EXPECT_EQ (processButton().getLabel(), "Process");

    struct Case
    {
        const char* name;
        std::function<void()> change, undo;
    };

    const std::vector<Case> cases {
        { "offline", [&] { processor.serviceConnection.record (false); }, [&] { processor.serviceConnection.record (true); } },
        { "no voice", [&] { processor.voice = ""; }, [&] { processor.voice = "Aria"; } },
        { "an empty take", [&] { processor.recordBufferLen = 0; }, [&] { processor.recordBufferLen = samples; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        harness.editor->loadLoggedInUi();
        EXPECT_FALSE (processButton().isEnabled());
        c.undo();
    }
}

TEST_F (SignedInControlsFixture, LoadingTheSignedInInterfaceKeepsThePanelsHiddenAndRefreshesTheAccount)
{
    harness.log->clear();
    harness.editor->loadLoggedInUi();

    EXPECT_FALSE (controls().top.isVisible());
    EXPECT_FALSE (controls().bottom.isVisible());
    EXPECT_EQ (controls().group.getParentComponent(), harness.editor.get());
    EXPECT_TRUE (controls().group.recordButton->isEnabled());
    EXPECT_TRUE (harness.log->contains ("timed account refresh"));
    EXPECT_TRUE (harness.editor->isTimerRunning());
}

TEST_F (SignedInControlsFixture, JobHandlersTakeThePanelBusyAndBackAfterAResult)
{
    auto& processor = *harness.processor;
    harness.editor->loadLoggedInUi();
    harness.log->clear();

    processor.processing = true;
    teqo::ProcessorJobAdapter adapter (processor, R"({"voice": "Aria"})");

    adapter.showProcessButton ("Cancel job", true);
    EXPECT_EQ (processButton().getLabel(), "Cancel job");
    EXPECT_TRUE (processButton().isEnabled());

    adapter.jobStarted();
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! controls().bottom.middle.voiceLibraryButton.isEnabled(); }));
    EXPECT_FALSE (processButton().isEnabled()) << "the panel is busy";
    EXPECT_FALSE (controls().bottom.sliders.timingSlider.isEnabled());

    teqo::JobHttpReply reply;
    reply.status = 200;
    reply.body = teqo::test::encodeAudio ("wav", teqo::test::testSignal (2, 48000), 48000.0, 16);
    adapter.placeResult (reply, "job-1", false);

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processButton().isEnabled(); }));
    EXPECT_EQ (processButton().getLabel(), "Process");
    EXPECT_TRUE (controls().bottom.middle.voiceLibraryButton.isEnabled());
    EXPECT_TRUE (controls().top.muteButton.isVisible());
    EXPECT_EQ (std::count (harness.log->begin(), harness.log->end(), juce::String ("account refresh")), 1);
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return requestsTo ("/v1/account/audio-recovery") == 1; }, 20000))
        << "one recovery read";
}

TEST_F (SignedInControlsFixture, AProcessClickGoesOnWithAClonesUploadedReferenceOnlyWhileItServesThatClone)
{
    auto& processor = *harness.processor;
    harness.editor->loadLoggedInUi();

    const juce::String cloneId = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
    auto clone = juce::var (new juce::DynamicObject());
    clone.getDynamicObject()->setProperty ("id", cloneId);
    clone.getDynamicObject()->setProperty ("name", "My voice");
    clone.getDynamicObject()->setProperty ("duration", 8.0);
    processor.workspace.setClone (clone);
    ASSERT_TRUE (processor.workspace.getClone().isObject());
    {
        const juce::ScopedLock held (processor.cloneReferences.lock);
        processor.cloneReferences.access.entitled = true;
        processor.cloneReferences.access.creditsPerSecond = 12;
        processor.cloneReferences.access.rateRevision = 4;
    }

    struct Case
    {
        const char* name;
        const char* referenceId;
        juce::RelativeTime expiresIn;
        bool goesOn;
    };

    // The case that goes on comes last: the job it starts would make the next click a cancel.
    const std::vector<Case> cases {
        { "an expired reference", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", juce::RelativeTime::minutes (-1.0), false },
        { "another clone's reference", "9c0d6e7f-1a2b-4c3d-8e9f-a0b1c2d3e4f5", juce::RelativeTime::hours (1.0), false },
        { "the clone's reference", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", juce::RelativeTime::hours (1.0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_FALSE (processor.processing.load()) << "no job runs before the click";
        auto uploaded = teqo::workspaceJson::copy (clone);
        uploaded.getDynamicObject()->setProperty ("id", c.referenceId);
        uploaded.getDynamicObject()->setProperty ("expires_at", (juce::Time::getCurrentTime() + c.expiresIn).toISO8601 (true));
        {
            const juce::ScopedLock held (processor.cloneReferences.lock);
            processor.cloneReferences.stagedReference = uploaded;
        }
        processor.cps = 3;

        processButton().onClick();

        // The clone's rate is set only once the reference serves it and the job is handed on.
        EXPECT_EQ (processor.cps, c.goesOn ? 12 : 3);
        EXPECT_EQ (requestsTo ("/v1/clone/reference"), 0) << "no reference is uploaded again";
    }
}

TEST_F (SignedInControlsFixture, AResultThatCannotBeDecodedLeavesThePanelIdleWithTheFailure)
{
    auto& processor = *harness.processor;
    harness.editor->loadLoggedInUi();
    processor.processing = true;
    teqo::ProcessorJobAdapter adapter (processor, R"({"voice": "Aria"})");
    controls().jobPanelBusy();
    harness.log->clear();

    teqo::JobHttpReply reply;
    reply.status = 200;
    reply.body.append ("not audio", 9);
    adapter.placeResult (reply, "job-2", false);

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processButton().isEnabled(); }));
    EXPECT_EQ (processor.statusMessage, teqo::jobClientText::processingFailed);
    EXPECT_FALSE (processor.processing.load());
    EXPECT_FALSE (harness.log->contains ("account refresh")) << "no account refresh after a failure";
}
} // namespace

namespace
{
TEST_F (SignedInControlsFixture, AccountMenuResizesOrSignsOutAndIgnoresADismissal)
{
    auto& editor = *harness.editor;
    const auto menu = controls().currentAccountMenu();
    ASSERT_EQ (menu.items.size(), 3u) << "sizes, separator and Log Out in a plug-in not bound to ARA";

    controls().accountMenuChosen (0);
    EXPECT_TRUE (editor.signedIn());

    controls().accountMenuChosen (4);
    EXPECT_EQ (editor.sizeId, 4);

    controls().accountMenuChosen (teqo::logOutMenuId);
    EXPECT_FALSE (editor.signedIn());
}
} // namespace
