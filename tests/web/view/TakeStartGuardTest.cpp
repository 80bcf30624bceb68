// A press of Record in the standalone program: until the microphone answers, the take is starting,
// and the page's commands that would play, upload or change the clip are refused.

#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/web/view/EditorTestSupport.h"

#include "commands/CommandNotices.h"
#include "workspace/WorkspaceJson.h"
#include "editor/SignedInControls.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipePrices.h"

namespace
{
using teqo::test::EditorHarness;
using Wrapper = juce::AudioProcessor::WrapperType;
constexpr double rate = 48000.0;

juce::var versionedCommand (const juce::String& json)
{
    auto parsed = juce::JSON::parse (json);
    parsed.getDynamicObject()->setProperty ("version", 1);
    return parsed;
}

// A one-second WAV of a quiet sine in the test's home, as a finished job leaves its result.
juce::File resultFile()
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("result.wav");
    juce::AudioBuffer<float> audio (1, (int) rate);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.25f * std::sin ((float) i * 0.01f));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// A finished vocal preview the page may play.
void holdPreview (AudioPluginAudioProcessor& processor)
{
    const auto later = teqo::VocalPreview::wallClockMilliseconds() + 3'600'000.0;
    juce::AudioBuffer<float> wet (1, (int) rate), dry (1, (int) rate);
    wet.clear();
    dry.clear();
    wet.setSample (0, 0, 1.0f);
    processor.setVocalPreviewAudio (std::move (dry), std::move (wet), later, rate);
    processor.vocalPreview.policyValidUntil.store (later);
}

struct GuardedCommand
{
    const char* name;
    // What the command needs to be carried out, set up before Record is pressed.
    std::function<void (EditorHarness&)> ready;
    std::function<juce::var (EditorHarness&)> command;
    // True when the command was carried out.
    std::function<bool (EditorHarness&)> carriedOut;
};

class TakeStartGuard : public ::testing::TestWithParam<GuardedCommand>
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();

        // The microphone asked for by the take start answers only when the test says so.
        teqo::standaloneMicrophoneLink().requestInput = [this] (AudioPluginAudioProcessor&, std::function<void (juce::Result)> answer)
        {
            microphone.push_back (std::move (answer));
        };
    }

    void TearDown() override
    {
        h.close();
        teqo::standaloneMicrophoneLink() = {};
    }

    // The standalone program's processor with a one-second take at the timeline's start, the
    // playhead after it and the service reachable.
    void prepareProgram()
    {
        auto& processor = *h.processor;
        processor.setRateAndBufferSizeDetails (rate, 128);
        processor.clipPositionSampleRate = rate;
        processor.sourceTuning.standaloneGlobalTuning = 0.0f;
        processor.voice = "Alto";
        teqo::test::recordTake (processor, 0.0, 1.0, 0.1f);
        processor.standaloneTimelinePosition = (std::int64_t) (2.0 * rate);
        processor.noteServiceConnection (true);
        h.seams.fireProcessAction = [log = h.log] (AudioPluginAudioProcessorEditor&) { log->add ("process action"); };
    }

    // Presses the record button as the user does.
    void pressRecord()
    {
        auto& controls = dynamic_cast<teqo::SignedInControls&> (*h.editor->controls);
        const auto handler = controls.ownRecordGroup()->recordButton->createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    }

    EditorHarness h { Wrapper::wrapperType_Standalone };
    std::vector<std::function<void (juce::Result)>> microphone;
};

TEST_P (TakeStartGuard, RefusesTheCommandUntilTheMicrophoneAnswers)
{
    const auto& c = GetParam();
    prepareProgram();
    c.ready (h);
    h.openOnPresentedPage();

    pressRecord();
    ASSERT_EQ (microphone.size(), 1u) << "the take waits for the microphone";
    EXPECT_TRUE (h.processor->standaloneRecordStarting.load());
    EXPECT_FALSE (h.processor->recordData.load());

    h.editor->handleWorkspaceCommand (c.command (h));
    EXPECT_FALSE (c.carriedOut (h));
    EXPECT_FALSE (h.processor->recordData.load());

    // Refused, the take still starts once the microphone answers.
    microphone.back() (juce::Result::ok());
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([this] { return h.processor->recordData.load(); }));
    EXPECT_FALSE (h.processor->standaloneRecordStarting.load());
    h.processor->finishStandaloneCapture();
}

TEST_F (TakeStartGuard, StopTheShortcutAndSigningOutEndTheStart)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorHarness&)> end;
    };

    for (const auto& c : { Case { "the page's stop", [] (EditorHarness& program) { program.editor->handleWorkspaceCommand (versionedCommand (R"({"action": "stop"})")); } },
                           Case { "the record-stop shortcut",
                                  [] (EditorHarness& program)
                                  {
                                      EXPECT_TRUE (program.processor->handleStandaloneRecordStopShortcut (juce::KeyPress (juce::KeyPress::spaceKey)));
                                  } },
                           Case { "signing out", [] (EditorHarness& program) { program.editor->handleWorkspaceCommand (versionedCommand (R"({"action": "signOut"})")); } } })
    {
        SCOPED_TRACE (c.name);
        h.close();
        microphone.clear();
        prepareProgram();
        h.openOnPresentedPage();

        pressRecord();
        ASSERT_EQ (microphone.size(), 1u);
        ASSERT_TRUE (h.processor->standaloneRecordStarting.load());

        c.end (h);
        EXPECT_FALSE (h.processor->standaloneRecordStarting.load());
        EXPECT_FALSE (h.processor->microphoneRequestPending.load());

        // The answer that comes after all starts nothing.
        microphone.back() (juce::Result::ok());
        teqo::test::deliverPostedMessages();
        EXPECT_FALSE (h.processor->recordData.load());
    }
}

const auto none = [] (EditorHarness&) {};

INSTANTIATE_TEST_SUITE_P (
    PageCommands, TakeStartGuard,
    ::testing::Values (
        GuardedCommand { "vocalPreview",
                         [] (EditorHarness& h)
                         {
                             h.processor->account.attachVocalPreviewAccount();
                             auto* policy = h.processor->vocalPreview.object.getDynamicObject();
                             policy->setProperty ("enabled", true);
                             policy->setProperty ("eligible", true);
                         },
                         [] (EditorHarness& h)
                         {
                             return versionedCommand (R"({"action": "vocalPreview", "voice": "Alto", "transpose": 0, "settings": {},
                                                 "modelReference": {"id": 42, "revision": 3}, "signature": "s-1", "clipId": ")"
                                             + h.processor->workspace.getClipId() + "\"}");
                         },
                         [] (EditorHarness& h)
                         {
                             const auto& preview = h.processor->vocalPreview.object;
                             return (bool) preview["busy"] || preview["message"].toString().isNotEmpty();
                         } },
        GuardedCommand { "jobAudition",
                         [] (EditorHarness& h)
                         {
                             h.processor->workspace.rememberLocalResult (
                                 "job-1", teqo::workspaceJson::object ({ { "id", "clip-1" }, { "resultPath", resultFile().getFullPathName() } }));
                         },
                         [] (EditorHarness&) { return versionedCommand (R"({"action": "jobAudition", "id": "job-1"})"); },
                         [] (EditorHarness& h) { return h.processor->workspaceJobAudition()["id"].toString() == "job-1"; } },
        GuardedCommand { "vocalPreviewPlay", [] (EditorHarness& h) { holdPreview (*h.processor); },
                         [] (EditorHarness&) { return versionedCommand (R"({"action": "vocalPreviewPlay"})"); },
                         [] (EditorHarness& h) { return h.processor->workspaceJobAudition()["id"].toString() == teqo::VocalPreview::auditionId; } },
        GuardedCommand { "backingVolume", none, [] (EditorHarness&) { return versionedCommand (R"({"action": "backingVolume", "value": 0.5})"); },
                         [] (EditorHarness& h) { return h.processor->backingVolume.load() == 0.5f; } },
        GuardedCommand { "sourceTuning", none,
                         [] (EditorHarness&) { return versionedCommand (R"({"action": "sourceTuning", "value": 0.25, "scope": "global", "key": -1})"); },
                         [] (EditorHarness& h) { return h.processor->sourceTuning.standaloneGlobalTuning == 0.25f; } },
        GuardedCommand { "preview", none, [] (EditorHarness&) { return versionedCommand (R"({"action": "preview"})"); },
                         [] (EditorHarness& h) { return h.log->contains ("process action"); } },
        GuardedCommand { "cloneProcess",
                         [] (EditorHarness& h)
                         {
                             {
                                 const juce::ScopedLock held (h.processor->cloneReferences.lock);
                                 auto& access = h.processor->cloneReferences.access;
                                 access.entitled = true;
                                 access.creditsPerSecond = 30;
                                 access.rateRevision = 4;
                                 access.transposeLimit = 24;
                             }
                             h.processor->workspace.setClone (juce::JSON::parse (
                                 R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "Ada", "duration": 5})"));
                             h.seams.ensureCloneReference = [] (AudioPluginAudioProcessorEditor&, const juce::var&, std::function<void()>) { return true; };
                         },
                         [] (EditorHarness& h)
                         {
                             auto& state = h.processor->workspace;
                             const auto price = teqo::cloneRecipeRate (30, {}, state.getGroup(), state.getHarmonyStack());
                             return versionedCommand (R"({"action": "cloneProcess", "rateRevision": 4, "cps": )" + juce::String (price)
                                             + R"(, "referenceId": ")" + teqo::cloneIdentity (state.getClone()) + R"(", "clipId": ")"
                                             + state.getClipId() + "\"}");
                         },
                         [] (EditorHarness& h) { return h.log->contains ("process action"); } },
        GuardedCommand { "resolveReplacement", none,
                         [] (EditorHarness& h)
                         {
                             // Staged while the take starts: loading a history job into another clip.
                             h.processor->workspace.stageReplacement ("clip-2", {}, false, {}, "job",
                                                                      teqo::workspaceJson::object ({ { "jobId", "job-2" } }));
                             return versionedCommand (R"({"action": "resolveReplacement", "confirm": true, "id": ")"
                                             + h.processor->workspace.replacement()["id"].toString() + "\"}");
                         },
                         [] (EditorHarness& h) { return h.editor->notice != teqo::commandNotice::busy; } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
