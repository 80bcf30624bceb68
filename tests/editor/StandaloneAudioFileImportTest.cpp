#include "editor/StandaloneAudioFileImport.h"

#include "cloud/SessionAudio.h"
#include "commands/transfer/WorkspaceAudioImport.h"
#include "processor/timeline/SourceTuningWorker.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"
#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

#include <functional>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double importRate = 48000.0;
constexpr const char* fullText = "Remove a clip before adding more.";

// A standalone editor over a real processor with two one-second takes at 0 and 2 s, whose file
// import is the real one; it records what reaches the editor. The page's file checks run over it
// too, as the editor's transfer side joins them.
struct StandaloneImport : ::testing::Test, WorkspaceAudioImportHost, StandaloneImportEditor
{
    std::unique_ptr<AudioPluginAudioProcessor> main = withTwoTakes();
    WorkspaceAudioImport pageImport { *this };

    bool mayImport = true;
    juce::StringArray notices;
    int warnings = 0, warningClears = 0, repaints = 0, replacements = 0;

    static std::unique_ptr<AudioPluginAudioProcessor> withTwoTakes()
    {
        auto processor = timelineOwner (Wrapper::wrapperType_Standalone, importRate);
        processor->recordingLimitSeconds = 300;
        recordTake (*processor, 0.0, 1.0, 0.1f);
        recordTake (*processor, 2.0, 1.0, 0.2f);
        return processor;
    }

    // The timeline already holds as many clips as it may.
    void fillTimeline()
    {
        auto* timeline = new RecordingTimeline();
        timeline->clips = 1022;
        main->captureTimeline.reset (timeline);
    }

    // A mono float WAV of `seconds` at the processor's rate in the import folder.
    juce::File wavFile (const juce::String& name, double seconds)
    {
        const auto bytes = encodeAudio ("wav", signal (seconds), importRate, 32);
        auto file = audioImportFolder().getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    static juce::AudioBuffer<float> signal (double seconds) { return testSignal (1, (int) std::llround (seconds * importRate)); }

    juce::String notice() const { return notices.isEmpty() ? juce::String() : notices[notices.size() - 1]; }

    // teqo::WorkspaceAudioImportHost and teqo::StandaloneImportEditor
    bool importsFiles() const override { return true; }
    bool mayImportNow() const override { return mayImport; }
    bool signedInWithProcessorAccount() const override { return true; }
    juce::String workspaceClipId() const override { return main->workspace.getClipId(); }
    int recordingLimitSeconds() const override { return main->recordingLimitSeconds.load(); }
    bool readsAudioFileNamed (const juce::String&) const override { return true; }
    juce::File importFolder() const override { return audioImportFolder(); }
    void setNotice (const juce::String& text) override { notices.add (text); }
    void setProcessorStatus (const juce::String& text) override { main->processingNotice = text; }
    void raiseImportWarning() override { ++warnings; }
    void clearAudioImportWarning() override { ++warningClears; }

    juce::Result checkAudioFile (const juce::File& file) override
    {
        juce::AudioBuffer<float> audio;
        double seconds = 0.0;
        return decodeStandaloneImport (*main, file, audio, seconds);
    }

    void loadStandaloneAudioFile (const juce::File& file, const juce::String& name) override
    {
        teqo::loadStandaloneAudioFile (*main, *this, file, name);
    }
    bool importStandaloneBacking (const juce::File&, const juce::String&) override { return false; }
    void publish() override {}
    void repaintClipView() override { ++repaints; }
    void sourceReplaced() override { ++replacements; }
};

void expectSameSamples (const juce::AudioBuffer<float>& actual, int length, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (length, expected.getNumSamples());
    ASSERT_GE (actual.getNumSamples(), length);

    for (int i = 0; i < length; i += 997)
        ASSERT_EQ (actual.getSample (0, i), expected.getSample (0, i)) << "sample " << i;
}
} // namespace

TEST_F (StandaloneImport, AFileBecomesAnImportedTakeAfterTheLastClip)
{
    const auto before = main->workspace.getClipId();
    const auto file = wavFile ("0123456789abcdef0123456789abcdef.wav", 0.5);

    loadStandaloneAudioFile (file, "Lead vocal.wav");

    auto* take = timelineOf (*main).activeClip();
    ASSERT_NE (take, nullptr);
    EXPECT_NE (main->workspace.getClipId(), before);
    EXPECT_EQ (take->id, main->workspace.getClipId());
    EXPECT_TRUE (take->imported);
    EXPECT_EQ (take->name, "Lead vocal");
    EXPECT_DOUBLE_EQ (take->start, 3.0);
    EXPECT_DOUBLE_EQ (take->duration, 0.5);
    EXPECT_EQ (take->source.read().getNumChannels(), 1);
    expectSameSamples (take->source.read(), take->source.read().getNumSamples(), signal (0.5));
    expectSameSamples (main->recordBuffer, (int) main->recordBufferLen.load(), signal (0.5));
    EXPECT_FALSE (main->processedAvailable.load());
    EXPECT_EQ (main->userRecordingFilePath.get(), file.getFullPathName());
    EXPECT_EQ (main->undoHistory->next (false)->label, "Import clip");

    EXPECT_EQ (replacements, 1);
    EXPECT_EQ (warningClears, 1);
    EXPECT_TRUE (notices.isEmpty());

    main->requestWorkspaceUndo (false);
    EXPECT_TRUE (take->hidden) << "the import is one undoable step";
}

TEST_F (StandaloneImport, ARefusedImportChangesNoClipAndSaysWhy)
{
    const struct
    {
        const char* name;
        std::function<juce::File (StandaloneImport&)> prepare;
        bool tooLong;
        juce::String expectNotice; // empty: any sentence
        bool expectRepaint;
    } cases[] = {
        { "while the clip view refuses", [] (StandaloneImport& t) { t.mayImport = false; return t.wavFile ("a.wav", 0.5); }, false, "-", false },
        { "longer than the limit",
          [] (StandaloneImport& t)
          {
              t.main->recordingLimitSeconds = 1;
              return t.wavFile ("a.wav", 1.5);
          },
          true, "File is too long. Choose audio of 1 seconds or less.", true },
        { "not audio",
          [] (StandaloneImport&)
          {
              auto file = audioImportFolder().getChildFile ("noise.wav");
              file.getParentDirectory().createDirectory();
              file.replaceWithText ("RIFF, but nothing more");
              return file;
          },
          false, "", true },
        { "at a rate a session cannot hold",
          [] (StandaloneImport&)
          {
              const auto bytes = encodeAudio ("wav", testSignal (1, 4000), 4000.0, 16);
              auto file = audioImportFolder().getChildFile ("low.wav");
              file.getParentDirectory().createDirectory();
              file.replaceWithData (bytes.getData(), bytes.getSize());
              return file;
          },
          false, sessionAudio::refusedMessage, true },
        { "on a full timeline",
          [] (StandaloneImport& t)
          {
              t.fillTimeline();
              return t.wavFile ("a.wav", 0.5);
          },
          false, fullText, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        main = withTwoTakes();
        mayImport = true;
        notices.clear();
        warnings = repaints = replacements = 0;
        const auto file = c.prepare (*this);
        const auto clipId = main->workspace.getClipId();

        loadStandaloneAudioFile (file, {});

        EXPECT_EQ (main->workspace.getClipId(), clipId);
        EXPECT_EQ (replacements, 0);
        EXPECT_EQ (warnings, c.tooLong ? 1 : 0);
        EXPECT_EQ (repaints, c.expectRepaint ? 1 : 0);
        EXPECT_TRUE (file.existsAsFile()) << "the import never deletes";

        if (c.expectNotice == "-")
        {
            EXPECT_TRUE (notices.isEmpty());
            continue;
        }

        ASSERT_EQ (notices.size(), 1);

        if (c.expectNotice.isNotEmpty())
        {
            EXPECT_EQ (notice(), c.expectNotice);
        }

        if (c.expectNotice == fullText)
        {
            EXPECT_EQ (main->statusMessage, fullText);
        }
        else
        {
            EXPECT_EQ (main->processingNotice, notice()) << "the processor shows it too";
        }
    }
}

// Playback that waits for tuned audio starts again by itself: a file imported meanwhile is
// imported during playback, so the wait does not hold for its own render.
TEST_F (StandaloneImport, AnImportWhilePlaybackWaitsForTuningIsImportedWhilePlaying)
{
    struct UnfinishedTuner final : SourceTuningWorker
    {
        std::uint64_t submit (const juce::AudioBuffer<float>&, double, SourceTuningSettings) override { return ++requests; }
        std::optional<Result> take() override { return std::nullopt; }
        void cancel() override {}
        std::uint64_t requests = 0;
    };

    const auto previous = SourceTuningWorker::factory();
    SourceTuningWorker::factory() = [] { return std::make_unique<UnfinishedTuner>(); };
    main = withTwoTakes();

    ASSERT_TRUE (main->setSourceTuning (0.5f, true, 0, "maj"));
    main->standaloneClipPlaying = true;
    timelineOf (*main).updateTuning();
    ASSERT_TRUE (main->sourceTuningPlaybackPending());

    loadStandaloneAudioFile (wavFile ("late.wav", 0.5), {});

    auto* take = timelineOf (*main).activeClip();
    ASSERT_NE (take, nullptr);
    EXPECT_TRUE (take->imported);
    EXPECT_TRUE (take->importedWhilePlaying);

    main.reset();
    SourceTuningWorker::factory() = previous;
}

TEST_F (StandaloneImport, AFileIsDeletedOnlyWhenItIsOurCopyAndNoTakeReadsIt)
{
    const struct
    {
        const char* name;
        bool temporaryCopy;
        bool full;
        int limitSeconds;
        bool expectKept;
    } cases[] = {
        { "our copy made into a take", true, false, 300, true },
        { "our copy on a full timeline", true, true, 300, false },
        { "our copy refused by its check", true, false, 1, false },
        { "a clip view file on a full timeline", false, true, 300, true },
        { "a clip view file refused by its check", false, false, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        main = withTwoTakes();

        main->recordingLimitSeconds = c.limitSeconds;

        if (c.full)
            fillTimeline();

        const auto file = wavFile ("dropped.wav", 1.5);
        const auto clipId = main->workspace.getClipId();

        pageImport.requestWorkspaceAudioFile (file, c.temporaryCopy);

        EXPECT_EQ (file.existsAsFile(), c.expectKept);
        EXPECT_EQ (main->workspace.getClipId() != clipId, c.temporaryCopy && c.expectKept) << "kept copies are those a take reads";
    }
}

TEST_F (StandaloneImport, AnImportedTakeSavedAndLoadedAgainStillHasItsAudio)
{
    loadStandaloneAudioFile (wavFile ("Chorus.flac.wav", 0.75), {});
    const auto importedId = main->workspace.getClipId();

    juce::MemoryBlock blob;
    main->getStateInformation (blob);

    auto loaded = timelineOwner (Wrapper::wrapperType_Standalone, importRate);
    loaded->setStateInformation (blob.getData(), (int) blob.getSize());
    auto& timeline = timelineOf (*loaded);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return timeline.find (importedId) != nullptr; }));

    const auto* take = timeline.find (importedId);
    EXPECT_TRUE (take->imported);
    EXPECT_EQ (take->name, "Chorus.flac") << "without a page's name, the file's own";
    EXPECT_DOUBLE_EQ (take->start, 3.0);
    expectSameSamples (take->source.read(), take->source.read().getNumSamples(), signal (0.75));

    ASSERT_EQ (timeline.activeClip(), take) << "the import was the clip in front of the user";
    EXPECT_EQ (loaded->workspace.getClipId(), importedId);
    expectSameSamples (loaded->recordBuffer, (int) loaded->recordBufferLen.load(), signal (0.75));
}
} // namespace teqo::test
