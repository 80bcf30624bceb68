#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Edit = teqo::WorkspaceUndoHistory::Edit;

struct WorkspaceEdits : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);

    std::optional<Edit> lastEdit() const { return processor->undoHistory->next (false); }
    size_t edits() const { return processor->undoHistory->size(); }

    void switchClip (const juce::String& id)
    {
        const std::scoped_lock hold (processor->workspace.lock);
        processor->workspace.clipId = id;
    }

    void setPresentation (const char* json)
    {
        const std::scoped_lock hold (processor->workspace.lock);
        processor->workspace.presentation = juce::JSON::parse (json);
    }
};

TEST_F (WorkspaceEdits, TheOutermostBracketRecordsOneEditWithItsLabel)
{
    processor->beginWorkspaceEdit ("Change clip blend");
    processor->cps = 3;
    processor->beginWorkspaceEdit ("Change clip settings");
    EXPECT_EQ (processor->workspaceEditDepth, 2);
    processor->cps = 4;
    processor->endWorkspaceEdit();
    EXPECT_EQ (edits(), 0u) << "an inner close only counts";
    processor->endWorkspaceEdit();

    ASSERT_EQ (edits(), 1u);
    EXPECT_EQ (lastEdit()->label, "Change clip blend");
    EXPECT_EQ (lastEdit()->kind, Edit::settings);
    EXPECT_EQ (lastEdit()->clipId, processor->workspace.getClipId());
    EXPECT_EQ ((int) lastEdit()->before["cps"], 0);
    EXPECT_EQ ((int) lastEdit()->after["cps"], 4);

    processor->endWorkspaceEdit();
    EXPECT_EQ (processor->workspaceEditDepth, 0) << "a close without a bracket does nothing";
    EXPECT_EQ (edits(), 1u);
}

TEST_F (WorkspaceEdits, TheEditStateKeepsItsKeyOrderAndSharesNothing)
{
    setPresentation (R"({"pendingVoice": {"voice": "Alto"}, "view": "clips", "panelOpen": true})");
    const auto state = processor->workspaceEditState();
    const auto* object = state.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (" "),
               "voice cps transpose timing blend workspace vocalLane backing standaloneGlobalTuning standaloneClipTuning "
               "standaloneGlobalTuningKey standaloneGlobalTuningScale standaloneClipTuningKey standaloneClipTuningScale");
    EXPECT_FALSE (state["workspace"]["presentation"].hasProperty ("view")) << "the view is not undoable";
    EXPECT_EQ (state["workspace"]["presentation"]["pendingVoice"]["voice"].toString(), "Alto");

    setPresentation (R"({"pendingVoice": {"voice": "Tenor"}})");
    EXPECT_EQ (state["workspace"]["presentation"]["pendingVoice"]["voice"].toString(), "Alto");
}

TEST_F (WorkspaceEdits, EachKindOfChangeIsRecordedAsItsOwnKind)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> change;
        bool switchClip;      // another clip is current when the bracket closes
        std::optional<Edit::Kind> kind;
        const char* label;
    };

    const Case cases[] {
        { "a setting", [] (auto& p) { p.voice = "Tenor"; }, false, Edit::settings, "Change clip settings" },
        { "only panelOpen", [] (auto& p)
          {
              const std::scoped_lock hold (p.workspace.lock);
              p.workspace.presentation = juce::JSON::parse (R"({"panelOpen": true})");
          }, false, std::nullopt, "" },
        { "a setting of a clip no longer current", [] (auto& p) { p.voice = "Tenor"; }, true, std::nullopt, "" },
        { "the backing track", [] (auto& p) { p.standaloneBackingTrack = juce::JSON::parse (R"({"id": "b"})"); }, true, Edit::backing, "Change clip settings" },
        { "the vocal lane", [] (auto& p) { auto lane = p.standaloneVocalLane.load(); lane.reverb = 0.5f; p.standaloneVocalLane.store (lane); }, true,
          Edit::vocalLane, "Change vocal lane" },
        { "the global tuning key", [] (auto& p) { p.sourceTuning.standaloneGlobalTuningKey = 4; }, true, Edit::globalTuning, "Change global tuning" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
        switchClip ("0f8fad5bd9cb469fa16570867728950f");

        processor->beginWorkspaceEdit ("Change clip settings");
        c.change (*processor);
        if (c.switchClip)
            switchClip ("7c9e6679742540de944be07fc1f90ae7");
        processor->endWorkspaceEdit();

        ASSERT_EQ (edits(), c.kind.has_value() ? 1u : 0u);

        if (c.kind.has_value())
        {
            EXPECT_EQ (lastEdit()->kind, *c.kind);
            EXPECT_EQ (lastEdit()->label, c.label);
        }

        EXPECT_TRUE (processor->workspaceEditBefore.isVoid());
        EXPECT_TRUE (processor->workspaceEditClipId.isEmpty());
    }
}

TEST_F (WorkspaceEdits, APageGestureHoldsOneBracket)
{
    processor->workspaceWebEditGesture (true);
    processor->workspaceWebEditGesture (true);
    EXPECT_EQ (processor->workspaceEditDepth, 1);

    processor->cps = 9;
    processor->workspaceWebEditGesture (false);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    EXPECT_EQ (edits(), 1u);
    EXPECT_EQ (lastEdit()->label, "Change clip settings");
}

TEST_F (WorkspaceEdits, NoBracketOpensOnAWorkerOrWhileAnUndoIsApplied)
{
    auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, true);
    worker->beginWorkspaceEdit ("Change clip settings");
    EXPECT_EQ (worker->workspaceEditDepth, 0);

    processor->undoHistory->applying = true;
    processor->beginWorkspaceEdit ("Change clip settings");
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    processor->endWorkspaceEdit();
    EXPECT_EQ (edits(), 0u);
}

TEST_F (WorkspaceEdits, ATimelineEditRecordsOnlyTheIdsThatChanged)
{
    processor->recordTimelineEdit (juce::JSON::parse (R"(["A", "B"])"), juce::JSON::parse (R"(["B", "C"])"), "Record clip");

    ASSERT_EQ (edits(), 1u);
    EXPECT_EQ (lastEdit()->kind, Edit::visibility);
    EXPECT_EQ (lastEdit()->label, "Record clip");
    EXPECT_EQ (juce::JSON::toString (lastEdit()->before, true), "[\"A\"]");
    EXPECT_EQ (juce::JSON::toString (lastEdit()->after, true), "[\"C\"]");

    processor->recordTimelineEdit (juce::JSON::parse (R"(["A"])"), juce::JSON::parse (R"(["A"])"), "Record clip");
    EXPECT_EQ (edits(), 1u);
}

TEST_F (WorkspaceEdits, UndoFirstRecordsTheOpenBracketAndWaitsForTheTake)
{
    processor->beginWorkspaceEdit ("Change clip settings");
    processor->cps = 2;
    processor->recordData = true;

    processor->requestWorkspaceUndo (false);

    EXPECT_EQ (processor->workspaceEditDepth, 0);
    EXPECT_EQ (edits(), 1u);
    EXPECT_EQ (processor->undoHistory->cursorPosition(), 1u) << "refused while a take records";
    processor->recordData = false;
}

//==============================================================================
TEST_F (WorkspaceEdits, TheVocalLaneSettersClampRefuseAndRecordOneEdit)
{
    teqo::VocalLaneSettings eighthNote;
    eighthNote.noteIndex = 8;
    EXPECT_FALSE (processor->setStandaloneVocalLane (eighthNote));

    teqo::VocalLaneSettings slow;
    slow.tempo = 20.0f;
    const auto revision = processor->standaloneVocalLane.tempoRevision();
    EXPECT_TRUE (processor->setStandaloneVocalLane (slow));
    EXPECT_EQ (processor->standaloneVocalLane.load().tempo, 40.0f);
    EXPECT_EQ (processor->standaloneVocalLane.tempoRevision(), revision + 1);

    processor->setStandaloneSessionTempo (39.9f);
    EXPECT_EQ (processor->standaloneVocalLane.load().tempo, 40.0f);

    const auto before = edits();
    processor->setStandaloneSessionTempo (128.0f);
    EXPECT_EQ (processor->standaloneVocalLane.load().tempo, 128.0f);
    EXPECT_EQ (edits(), before + 1);
    EXPECT_EQ (lastEdit()->kind, Edit::vocalLane);
    EXPECT_EQ (lastEdit()->label, "Change vocal lane");
}

TEST_F (WorkspaceEdits, TheVocalLaneIsLeftAloneWhereEditsWait)
{
    struct Case
    {
        const char* name;
        Wrapper wrapper;
        std::function<void (AudioPluginAudioProcessor&)> arrange;
    };

    const Case cases[] {
        { "the plug-in", Wrapper::wrapperType_VST3, [] (auto&) {} },
        { "a take records", Wrapper::wrapperType_Standalone, [] (auto& p) { p.recordData = true; } },
        { "a take waits for the microphone", Wrapper::wrapperType_Standalone, [] (auto& p) { p.microphoneRequestPending = true; } },
        { "a replacement awaits review", Wrapper::wrapperType_Standalone,
          [] (auto& p) { p.workspace.stageReplacement ({}, {}, false, "prompt", "record", {}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto subject = teqo::test::makeProcessor (c.wrapper, false);
        c.arrange (*subject);
        teqo::VocalLaneSettings loud;
        loud.volume = 0.5f;

        EXPECT_FALSE (subject->setStandaloneVocalLane (loud));
        EXPECT_EQ (subject->standaloneVocalLane.load().volume, 1.0f);
        EXPECT_EQ (subject->undoHistory->size(), 0u);
        subject->recordData = false;
    }
}
} // namespace
