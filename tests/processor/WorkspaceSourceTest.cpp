#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

namespace
{
using teqo::workspaceJson::object;
using Wrapper = juce::AudioProcessor::WrapperType;

// 32 lowercase hexadecimal digits of a version-4 UUID with the RFC 4122 variant.
bool isClipIdForm (const juce::String& id)
{
    return id.length() == 32 && id.containsOnly ("0123456789abcdef") && id[12] == '4'
        && juce::String ("89ab").containsChar (id[16]);
}

const juce::String previousId = "0123456789abcdef0123456789abcdef";

struct SourceFixture
{
    teqo::test::SimulatedDocumentController document;
    std::unique_ptr<AudioPluginAudioProcessor> processor;

    explicit SourceFixture (Wrapper wrapper = Wrapper::wrapperType_Standalone, bool bound = false, bool worker = false)
        : processor (teqo::test::makeProcessor (wrapper, worker))
    {
        if (bound)
            processor->bindToARA (document);

        auto& state = processor->workspace;
        const std::scoped_lock hold (state.lock);
        state.clipId = previousId;
        state.configured = true;
        state.clone = object ({ { "id", "clone-a" } });
        state.choir = object ({ { "voices", 4 } });
        state.modelReference = object ({ { "id", "model-a" } });
        state.processingMode = "clean_only";
        state.resultJobId = "job-1";
        state.storedResultVoice = "voice-a";
    }

    void setPresentation (const juce::var& presentation)
    {
        const std::scoped_lock hold (processor->workspace.lock);
        processor->workspace.presentation = presentation;
    }

    juce::var presentation() const
    {
        const std::scoped_lock hold (processor->workspace.lock);
        return processor->workspace.presentation;
    }

    juce::String clipId() const
    {
        const std::scoped_lock hold (processor->workspace.lock);
        return processor->workspace.clipId;
    }

    bool recipeKept() const
    {
        auto& state = processor->workspace;
        const std::scoped_lock hold (state.lock);
        return state.clone.isObject() && state.choir.isObject() && static_cast<bool> (state.configured)
            && state.processingMode == "clean_only";
    }
};

// The clone panel of the current clip, open, with "Clone" chosen.
juce::var clonePanel (const juce::String& clipId = previousId, bool open = true, const juce::String& voice = "Clone")
{
    return object ({ { "clipId", clipId },
                     { "panelOpen", open },
                     { "pendingVoice", object ({ { "voice", voice } }) },
                     { "wizard", object ({ { "key", previousId + "|step-2" } }) } });
}

struct CarryCase
{
    const char* name;
    bool bound;
    bool keepSetup;
    std::int64_t takeSamples;
    juce::var presentation;
    bool carried;
};

TEST (WorkspaceSource, TheRecipeGoesWithTheOldClipUnlessCarriedOver)
{
    const CarryCase cases[] {
        { "NotBound", false, false, 0, clonePanel(), false },
        { "KeepSetup", false, true, 0, clonePanel(), true },
        { "AraClonePanelOpen", true, false, 0, clonePanel(), true },
        { "AraClonePanelClosed", true, false, 0, clonePanel (previousId, false), false },
        { "AraWithTakeAudio", true, false, 100, clonePanel(), false },
        { "AraPanelOfOtherClip", true, false, 0, clonePanel ("ffffffffffffffffffffffffffffffff"), false },
        { "AraOtherVoice", true, false, 0, clonePanel (previousId, true, "Alto"), false },
        { "AraNoPresentation", true, false, 0, juce::var(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SourceFixture fixture (Wrapper::wrapperType_VST3, c.bound);
        fixture.setPresentation (c.presentation);
        fixture.processor->recordBufferLen = c.takeSamples;

        fixture.processor->beginWorkspaceSource (c.keepSetup, false);

        const auto newId = fixture.clipId();
        EXPECT_TRUE (isClipIdForm (newId)) << newId;
        EXPECT_EQ (fixture.recipeKept(), c.carried);

        auto& state = fixture.processor->workspace;
        const std::scoped_lock hold (state.lock);
        EXPECT_EQ (state.preserveSetupFromClipId, c.carried ? previousId : juce::String());
        EXPECT_TRUE (state.modelReference.isObject());
        EXPECT_TRUE (state.resultJobId.isEmpty());
        EXPECT_TRUE (state.storedResultVoice.isVoid());
        EXPECT_TRUE (state.recordedVocalQuote.isVoid());
        EXPECT_TRUE (state.inheritedHistoryJobs.isArray());
        if (! c.carried)
        {
            EXPECT_FALSE (static_cast<bool> (state.configured));
            EXPECT_TRUE (state.clone.isVoid() && state.choir.isVoid() && state.processingMode.isEmpty());
        }
    }
}

TEST (WorkspaceSource, ACarriedPresentationMovesToTheNewClip)
{
    struct Case
    {
        const char* name;
        juce::String presentationClip;
        juce::String wizardKey;
        bool clipMoved;
        juce::String expectedTail; // the wizard key after the new id, or empty when unchanged
    };

    const Case cases[] {
        { "KeyOfThisClip", previousId, previousId + "|step-2", true, "|step-2" },
        { "KeyWithoutBar", previousId, previousId + "step-2", true, {} },
        { "KeyOfAnotherClip", previousId, "ffff|step-2", true, {} },
        { "PresentationOfAnotherClip", "ffff", previousId + "|step-2", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SourceFixture fixture;
        fixture.setPresentation (object ({ { "clipId", c.presentationClip }, { "wizard", object ({ { "key", c.wizardKey } }) } }));

        fixture.processor->beginWorkspaceSource (true, false);

        const auto newId = fixture.clipId();
        const auto presentation = fixture.presentation();
        EXPECT_EQ (presentation["clipId"].toString(), c.clipMoved ? newId : c.presentationClip);
        EXPECT_EQ (presentation["wizard"]["key"].toString(), c.expectedTail.isEmpty() ? c.wizardKey : newId + c.expectedTail);

        const std::scoped_lock hold (fixture.processor->workspace.lock);
        EXPECT_EQ (fixture.processor->workspace.preserveSetupFromClipId, previousId);
    }
}

TEST (WorkspaceSource, TwoCallsGiveTwoClipsAndTheSecondNamesTheFirst)
{
    SourceFixture fixture;

    fixture.processor->beginWorkspaceSource (false, false);
    const auto first = fixture.clipId();
    fixture.processor->beginWorkspaceSource (true, false);
    const auto second = fixture.clipId();

    EXPECT_NE (first, second);
    EXPECT_TRUE (isClipIdForm (second));
    const std::scoped_lock hold (fixture.processor->workspace.lock);
    EXPECT_EQ (fixture.processor->workspace.preserveSetupFromClipId, first);
}

TEST (WorkspaceSource, EndsWhatRanForTheOldClipAndResetsItsMembers)
{
    SourceFixture fixture;
    auto& processor = *fixture.processor;
    processor.sourceTuning.standaloneClipTuning = 0.7f;
    processor.sourceTuning.standaloneClipTuningKey = 5;
    processor.sourceTuning.standaloneClipTuningScale = "min";
    processor.standaloneClipSourceStart = 2.0;
    processor.standaloneClipViewDuration = 4.0;
    processor.standaloneResultSourceStart = 1.5;
    processor.sourceTuningBypass = true;
    processor.tunedSource = std::make_shared<const juce::AudioBuffer<float>> (1, 16);
    processor.workspaceImportedAudio = true;
    processor.userRecordingFilePath = "/tmp/take.wav";
    processor.processedRecordingFilePath = "/tmp/result.wav";
    processor.resultRangeComplete = false;
    processor.processedFileRecoveryNeeded = true;
    processor.processedFileRecoveryRunning = true;
    processor.clipBlendResetPending = false;
    processor.parameters.getParameter ("blend")->setValueNotifyingHost (0.25f);
    {
        const juce::ScopedLock hold (processor.cloneReferences.lock);
        processor.cloneReferences.draft = object ({ { "name", "draft" } });
        processor.cloneReferences.draftClipId = previousId;
    }
    const auto recoveryBefore = processor.recoveryGeneration.load();

    processor.beginWorkspaceSource (true, false);

    EXPECT_FLOAT_EQ (processor.sourceTuning.standaloneClipTuning, -1.0f);
    EXPECT_EQ (processor.sourceTuning.standaloneClipTuningKey, 0);
    EXPECT_EQ (processor.sourceTuning.standaloneClipTuningScale, "chromatic");
    EXPECT_EQ (processor.standaloneClipSourceStart, 0.0);
    EXPECT_EQ (processor.standaloneClipViewDuration, -1.0);
    EXPECT_EQ (processor.standaloneResultSourceStart, 0.0);
    EXPECT_FALSE (processor.sourceTuningBypass);
    EXPECT_EQ (processor.tunedSource, nullptr);
    EXPECT_FALSE (processor.workspaceImportedAudio.load());
    EXPECT_TRUE (processor.userRecordingFilePath.isEmpty() && processor.processedRecordingFilePath.isEmpty());
    EXPECT_TRUE (processor.resultRangeComplete.load());
    EXPECT_EQ (processor.recoveryGeneration.load(), recoveryBefore + 1);
    EXPECT_FALSE (processor.processedFileRecoveryNeeded.load() || processor.processedFileRecoveryRunning.load());
    EXPECT_TRUE (processor.clipBlendResetPending.load());
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("blend")->getValue(), 1.0f);

    // The clone draft follows the carried recipe.
    const juce::ScopedLock hold (processor.cloneReferences.lock);
    EXPECT_EQ (processor.cloneReferences.draftClipId, fixture.clipId());
}

TEST (WorkspaceSource, AnOpenEditIsRecordedAtOnceExceptDuringATimelineTransfer)
{
    for (const auto transfer : { false, true })
    {
        SCOPED_TRACE (transfer);
        SourceFixture fixture;
        auto& processor = *fixture.processor;
        auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
        auto& calls = timeline->calls;
        processor.captureTimeline = std::move (timeline);
        processor.workspaceWebEditGesture (true);
        processor.beginWorkspaceEdit ("Change clip blend");
        processor.beginWorkspaceEdit ("Change clip blend");
        processor.cps = processor.cps + 7;
        processor.timelineTransfer = transfer;

        processor.beginWorkspaceSource (false, false);

        EXPECT_EQ (processor.workspaceEditDepth, transfer ? 3 : 0);
        EXPECT_EQ (processor.undoHistory->size(), transfer ? 0u : 1u);
        EXPECT_EQ (processor.workspaceSliderGesture, transfer);
        EXPECT_EQ (std::count (calls.begin(), calls.end(), "beginCapture"), transfer ? 0 : 1);
        processor.timelineTransfer = false;
    }
}

TEST (WorkspaceSource, PlaybackIsKeptOnlyOnTheStandaloneMainProcessor)
{
    struct Case
    {
        const char* name;
        Wrapper wrapper;
        bool bound;
        bool worker;
        bool keepPlayback;
        bool stillPlaying;
    };

    const Case cases[] {
        { "StandaloneMainKeeps", Wrapper::wrapperType_Standalone, false, false, true, true },
        { "StandaloneMainStops", Wrapper::wrapperType_Standalone, false, false, false, false },
        { "StandaloneWorkerStops", Wrapper::wrapperType_Standalone, false, true, true, false },
        { "AraBoundStops", Wrapper::wrapperType_VST3, true, false, true, false },
        { "PlugInStops", Wrapper::wrapperType_VST3, false, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SourceFixture fixture (c.wrapper, c.bound, c.worker);
        fixture.processor->standaloneClipPlaying = true;
        fixture.processor->standaloneTimelinePosition = 4800;

        fixture.processor->beginWorkspaceSource (true, c.keepPlayback);

        EXPECT_EQ (fixture.processor->standaloneClipPlaying.load(), c.stillPlaying);
        EXPECT_EQ (fixture.processor->standaloneTimelinePosition.load(), c.stillPlaying ? 4800 : -1);
    }
}
} // namespace
