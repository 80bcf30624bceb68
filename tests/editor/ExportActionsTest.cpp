#include "editor/ExportActions.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

TEST (ExportResultFileName, SuggestsTheVoiceCutAndMadeLegal)
{
    const struct
    {
        const char* voice;
        juce::String expected;
    } cases[] = {
        { "", "TEQO result.wav" },
        { "Nova", "Nova result.wav" },
        { "A/B:C?", juce::File::createLegalFileName ("A/B:C? result.wav") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (teqo::exportResultFileName (c.voice), c.expected) << c.voice;

    const auto longName = juce::String::repeatedString ("v", 150);
    EXPECT_EQ (teqo::exportResultFileName (longName), juce::String::repeatedString ("v", 100) + " result.wav");
}

struct FakeExportEditor final : teqo::ExportEditor
{
    bool signedInWithProcessorAccount() override { return signedIn; }
    void setNotice (const juce::String& text) override { notice = text; }
    void publishNow() override { ++publishes; }
    void updateWorkspaceAccess() override { ++accessUpdates; }

    void openSaveDialog (const juce::String& title, const juce::String& fileName, std::function<void (const juce::File&)> completion) override
    {
        dialogTitle = title;
        dialogFile = fileName;
        dialog = std::move (completion);
    }

    void showExportMenu (const std::vector<MenuItem>& items, std::function<void (int)> answer) override
    {
        menu = items;
        menuAnswer = std::move (answer);
    }

    bool signedIn = true;
    juce::String notice, dialogTitle, dialogFile;
    int publishes = 0, accessUpdates = 0;
    std::function<void (const juce::File&)> dialog;
    std::vector<MenuItem> menu;
    std::function<void (int)> menuAnswer;
};

// A scripted timeline export job.
struct FakeTimeline
{
    bool running = false;
    int cancels = 0;
    double length = 0.0;
    bool playable = true;
    bool clipReady = false;
    std::vector<std::pair<juce::File, juce::String>> begun;

    teqo::TimelineExportLink link()
    {
        return { [this] { return running; },
                 [this] { ++cancels; running = false; },
                 [this] (const juce::File& file, const juce::String& clipId)
                 {
                     begun.push_back ({ file, clipId });
                     return juce::String();
                 },
                 [this] { return length; },
                 [this] { return playable; },
                 [this] { return clipReady; } };
    }
};

TEST (StandaloneExportButton, CancelsARunningExportAndOtherwiseOffersTheMenu)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    FakeExportEditor editor;
    FakeTimeline timeline;
    teqo::ExportActions actions (*processor, editor, timeline.link());

    timeline.running = true;
    actions.showExportMenu();
    EXPECT_EQ (timeline.cancels, 1);
    EXPECT_TRUE (editor.menu.empty());

    actions.showExportMenu();
    ASSERT_EQ (editor.menu.size(), 2u);
    EXPECT_FALSE (editor.menu[0].enabled) << "an empty timeline";
    EXPECT_FALSE (editor.menu[1].enabled) << "no clip to export";

    timeline.length = 12.0;
    actions.showExportMenu();
    EXPECT_TRUE (editor.menu[0].enabled);
    editor.menuAnswer (1);
    EXPECT_EQ (editor.dialogTitle, "Export timeline");
    EXPECT_EQ (editor.dialogFile, "TEQO timeline.wav");

    const auto target = teqo::test::temporaryHome().getChildFile ("timeline.wav");
    editor.dialog (target);
    ASSERT_EQ (timeline.begun.size(), 1u);
    EXPECT_EQ (timeline.begun[0].first, target);
    EXPECT_TRUE (timeline.begun[0].second.isEmpty()) << "the whole timeline";

    editor.dialog (juce::File());
    EXPECT_EQ (timeline.begun.size(), 1u) << "a cancelled dialog starts nothing";
}

TEST (StandaloneExportButton, TheSelectedClipGoesToTheExportJobUnderItsIdAndItsRefusalIsTheNotice)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    FakeExportEditor editor;
    FakeTimeline timeline;
    timeline.clipReady = true;
    auto link = timeline.link();
    link.beginExport = [&timeline] (const juce::File& file, const juce::String& clipId)
    {
        timeline.begun.push_back ({ file, clipId });
        return juce::String ("Stop playback first.");
    };
    teqo::ExportActions actions (*processor, editor, link);

    actions.showExportMenu();
    ASSERT_TRUE (editor.menu[1].enabled);
    editor.menuAnswer (2);
    EXPECT_EQ (editor.dialogTitle, "Export selected clip");

    const auto target = teqo::test::temporaryHome().getChildFile ("clip.wav");
    editor.dialog (target);
    ASSERT_EQ (timeline.begun.size(), 1u);
    EXPECT_EQ (timeline.begun[0].second, processor->workspace.getClipId());
    EXPECT_EQ (editor.notice, "Stop playback first.");
    EXPECT_FALSE (target.exists()) << "the job renders; the editor writes nothing itself";
    EXPECT_EQ (editor.accessUpdates, 1);
    EXPECT_EQ (editor.publishes, 1);

    editor.signedIn = false;
    editor.dialog = nullptr;
    actions.exportWorkspaceResult();
    EXPECT_EQ (editor.dialog, nullptr) << "signed out, no dialog";
}

// The plug-in writes the result itself once the dialog closes, and only for the clip the dialog
// was opened for.
struct PluginResultExport : testing::Test
{
    PluginResultExport()
    {
        processor->prepareToPlay (48000.0, 512);
        processor->processedBuffer = teqo::test::testSignal (2, 4800);
        processor->processedAvailable = true;
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    FakeExportEditor editor;
    FakeTimeline timeline;
    teqo::ExportActions actions { *processor, editor, timeline.link() };
};

TEST_F (PluginResultExport, WritesTheResultForTheSameClip)
{
    actions.showExportMenu();
    ASSERT_NE (editor.dialog, nullptr) << "the plug-in goes straight to the result";
    EXPECT_EQ (editor.dialogFile, "TEQO result.wav");

    const auto target = teqo::test::temporaryHome().getChildFile ("out.wav");
    editor.dialog (target);
    EXPECT_EQ (editor.notice, "Clip exported.");
    EXPECT_EQ (editor.accessUpdates, 1);

    // The file reads back as the processor's result.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, processor->processedBuffer.getNumSamples());
    juce::AudioBuffer<float> written ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&written, 0, written.getNumSamples(), 0, true, true);

    for (int channel = 0; channel < written.getNumChannels(); ++channel)
        for (int i = 0; i < written.getNumSamples(); i += 97)
            EXPECT_NEAR (written.getSample (channel, i), processor->processedBuffer.getSample (juce::jmin (channel, 1), i), 1.0e-3f);
}

TEST_F (PluginResultExport, AClipSwitchWhileTheDialogIsOpenWritesNothing)
{
    actions.exportWorkspaceResult();
    ASSERT_NE (editor.dialog, nullptr);

    auto saved = juce::DynamicObject::Ptr (new juce::DynamicObject());
    saved->setProperty ("clipId", "another-clip");
    processor->workspace.restore (juce::var (saved.get()));
    ASSERT_EQ (processor->workspace.getClipId(), "another-clip");

    const auto target = teqo::test::temporaryHome().getChildFile ("out.wav");
    editor.dialog (target);
    EXPECT_EQ (editor.notice, teqo::clipChangedResultNotice);
    EXPECT_FALSE (target.exists());
}

TEST_F (PluginResultExport, AnUnwritableFolderLeavesNoPartialFile)
{
    const auto folder = teqo::test::temporaryHome().getChildFile ("gone");

    for (const auto& target : { juce::File ("/proc/TEQO result.wav"), folder.getChildFile ("out.wav") })
    {
        editor.notice = {};
        EXPECT_EQ (actions.writeResult (target, processor->workspace.getClipId()), teqo::unwritableNotice) << target.getFullPathName();
        EXPECT_FALSE (target.exists());
    }

    EXPECT_FALSE (folder.exists()) << "a missing folder is not made";
}
} // namespace
