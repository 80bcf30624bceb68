#include "tests/web/view/EditorTestSupport.h"

#include "editor/StandaloneMonitoringRequests.h"
#include "editor/WorkspacePageHooks.h"

namespace
{
using teqo::test::EditorHarness;
using Wrapper = juce::AudioProcessor::WrapperType;

class EditorHooks : public ::testing::Test
{
protected:
    void SetUp() override { TEQO_REQUIRE_DISPLAY(); }
};

TEST_F (EditorHooks, ThePageHostGetsEveryMemberAndItsClipAudioOnlySignedIn)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    h.processor->recordBufferLen = 2205;

    {
        auto& signedOut = h.open();
        const auto source = "/" + signedOut.workspaceAudioPath (false);
        ASSERT_GT (source.length(), 1);
        EXPECT_FALSE (signedOut.pageHost->provideResource (source).has_value());
        h.close();
    }

    auto& editor = h.openOnPresentedPage();
    auto& host = *editor.pageHost;

    for (const auto installed : { host.onReferenceAudition != nullptr, host.onReferenceAuditionStop != nullptr,
                                  host.onAuditionStatus != nullptr, host.onSavedReference != nullptr,
                                  host.onSavedReferenceUnavailable != nullptr, host.onReferenceInput != nullptr,
                                  host.onReferenceRecording != nullptr, host.onLibraryDemoPlay != nullptr,
                                  host.onLibraryDemoPause != nullptr, host.onLibraryDemoSeek != nullptr,
                                  host.onLoadStateChanged != nullptr, host.onViewportReady != nullptr,
                                  host.onWorkspaceArea != nullptr, host.readSavedReference != nullptr })
        EXPECT_TRUE (installed);

    const auto wav = host.provideResource ("/" + editor.workspaceAudioPath (false));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->mimeType, "audio/wav");

    host.onReferenceRecording (true);
    EXPECT_TRUE (h.processor->referenceRecording.load());
    host.onReferenceRecording (false);
    EXPECT_FALSE (h.processor->referenceRecording.load());

    EXPECT_FALSE (host.onLibraryDemoPlay (juce::AudioBuffer<float> (1, 44100), 44100.0, "d1", 0.0, true))
        << "never in the standalone program";
}

TEST_F (EditorHooks, AReferenceRecordingIsRefusedUnderAStagedPromptAndOtherwiseAsksTheMicrophone)
{
    auto& link = teqo::standaloneMicrophoneLink();
    const auto saved = link;
    int requests = 0;
    link.requestReferenceInput = [&requests] (AudioPluginAudioProcessor&, std::function<bool()>, teqo::ReferenceInputResult answer)
    {
        ++requests;
        answer (juce::Result::ok(), nullptr);
    };

    {
        EditorHarness h (Wrapper::wrapperType_Standalone);
        auto& editor = h.openOnPresentedPage();
        juce::StringArray answers;
        const auto record = [&answers] (juce::Result result, juce::AudioDeviceManager*) { answers.add (result.getErrorMessage()); };

        h.processor->workspace.stageReplacement ("pending-clip", {}, false, "Take", "audio", {});
        editor.pageHost->onReferenceInput ([] { return true; }, record);
        EXPECT_EQ (answers, juce::StringArray { teqo::referenceRecordingBusyMessage });
        EXPECT_EQ (requests, 0);

        h.processor->workspace.clearReplacement (false);
        editor.pageHost->onReferenceInput ([] { return true; }, record);
        EXPECT_EQ (requests, 1);
        EXPECT_EQ (answers[1], "");
    }

    link = saved;
}

TEST_F (EditorHooks, TheSavedReferenceHooksAskTheStoreForTheClipsCurrentRecord)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    juce::StringArray asked;
    juce::Array<juce::var> marked;
    const auto record = juce::JSON::parse (R"({"referenceId": "ref-1", "checksum": "c1"})");
    h.seams.currentCloneReference = [&] (AudioPluginAudioProcessorEditor&, const juce::var&, const juce::String& clipId)
    {
        asked.add (clipId);
        return record;
    };
    h.seams.markCloneReferenceUnavailable = [&marked] (AudioPluginAudioProcessorEditor&, const juce::var& current) { marked.add (current); };
    auto& editor = h.openOnPresentedPage();

    EXPECT_TRUE (editor.pageHost->onSavedReference ("another-reference").isVoid());
    EXPECT_EQ (asked, juce::StringArray { h.processor->workspace.getClipId() });

    editor.pageHost->onSavedReferenceUnavailable();
    ASSERT_EQ (marked.size(), 1);
    EXPECT_EQ (juce::JSON::toString (marked[0]), juce::JSON::toString (record));
}

TEST_F (EditorHooks, PlayClipOnTheCardTogglesPlaybackOnlySignedIn)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    std::vector<bool> playing;
    h.seams.setStandaloneClipPlaying = [&playing] (AudioPluginAudioProcessorEditor& e, bool play)
    {
        playing.push_back (play);
        e.audioProcessor.standaloneClipPlaying = play;
    };

    h.open().card.onPlay();
    EXPECT_TRUE (playing.empty()) << "signed out";
    h.close();

    auto& editor = h.openOnPresentedPage();
    editor.card.onPlay();
    editor.card.onPlay();
    EXPECT_EQ (playing, (std::vector<bool> { true, false }));
}

TEST_F (EditorHooks, ClickingTheClipOpensAndClosesItsSetupButNotInTheHistoryOrUnderAPrompt)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& editor = h.openOnPresentedPage();

    editor.visualiser.onClipClicked();
    EXPECT_TRUE (editor.clipPanelOpen);
    EXPECT_TRUE ((bool) h.processor->workspace.getPresentation()["panelOpen"]);
    editor.visualiser.onClipClicked();
    EXPECT_FALSE (editor.clipPanelOpen);

    h.processor->workspace.stageReplacement ("pending-clip", {}, false, "Take", "audio", {});
    editor.visualiser.onClipClicked();
    editor.visualiser.onTimelineClipOpened();
    EXPECT_FALSE (editor.clipPanelOpen) << "a staged prompt";
    h.processor->workspace.clearReplacement (false);

    h.setPageView ("history");
    editor.visualiser.onClipClicked();
    EXPECT_FALSE (editor.clipPanelOpen) << "the history view has no clip setup";

    h.setPageView ("clips");
    editor.visualiser.onTimelineClipOpened();
    editor.visualiser.onTimelineClipOpened();
    EXPECT_TRUE (editor.clipPanelOpen) << "opening only opens";
}

TEST_F (EditorHooks, TheClipViewsComparisonIsOneEdit)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& editor = h.openOnPresentedPage();

    const auto edits = h.processor->undoHistory->size();
    editor.visualiser.setComparisonOriginal (true);
    EXPECT_EQ (h.processor->parameters.getRawParameterValue ("blend")->load(), 0.0f);
    EXPECT_EQ (h.processor->undoHistory->size(), edits + 1);
}

TEST_F (EditorHooks, ThePageAreaOfAnEditorLowerThanTheStripIsEmpty)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& editor = h.openOnPresentedPage();
    h.processor->recordData = true;
    h.showPageView ("home");
    ASSERT_EQ (editor.stripHeight, 232);

    editor.setSize (900, 200);
    EXPECT_EQ (editor.pageHost->onWorkspaceArea(), juce::Rectangle<int> (0, 0, 900, 0));
}
} // namespace
