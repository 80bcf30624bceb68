#include "commands/StandaloneCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
// Where a command runs.
enum class Instance
{
    standaloneMain,
    standaloneWorker,
    plugin
};

void place (FakeCommandEditor& editor, Instance instance)
{
    editor.processor.standaloneProgram = instance != Instance::plugin;
    editor.processor.standaloneMain = instance == Instance::standaloneMain;
}

// Sends a command of version 1 whose "clipId", when the text holds %CLIP%, is the current clip.
void sendCommandText (FakeCommandEditor& editor, const juce::String& commandText)
{
    auto command = json (commandText.replace ("%CLIP%", editor.processor.state.getClipId()).toRawUTF8());
    if (! command.hasProperty ("version"))
        command.getDynamicObject()->setProperty ("version", 1);
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}

struct StandaloneCommandCase
{
    const char* command;
    Instance instance;
    juce::StringArray calls;
    int publishes;
    std::function<void (FakeCommandEditor&)> scene = nullptr;
};

void run (const StandaloneCommandCase& c)
{
    FakeCommandEditor editor;
    place (editor, c.instance);
    editor.processor.processedResult = true;
    if (c.scene != nullptr)
        c.scene (editor);

    sendCommandText (editor, c.command);
    EXPECT_EQ (editor.standalone.calls, c.calls) << c.command << " in instance " << (int) c.instance;
    EXPECT_EQ (editor.forcedPublishes(), c.publishes) << c.command << " in instance " << (int) c.instance;
}

constexpr auto mainInstance = Instance::standaloneMain;
constexpr auto workerInstance = Instance::standaloneWorker;
constexpr auto pluginInstance = Instance::plugin;

TEST (StandaloneCommands, TheShortcutContextAndTransportActOnlyInTheMainInstance)
{
    for (const auto& c : std::vector<StandaloneCommandCase> {
             { R"({"action": "standaloneShortcutContext", "blocked": true})", mainInstance, { "blocked 1" }, 0 },
             { R"({"action": "standaloneShortcutContext", "blocked": "true"})", mainInstance, {}, 0 },
             { R"({"action": "standaloneShortcutContext", "blocked": true})", workerInstance, {}, 0 },
             { R"({"action": "standaloneShortcutContext", "blocked": true})", pluginInstance, {}, 0 },
             { R"({"action": "standaloneTransport", "command": "togglePlayback"})", mainInstance, { "key 32 0" }, 1 },
             { R"({"action": "standaloneTransport", "command": "togglePlayback", "version": 2})", mainInstance, {}, 0 },
             { R"({"action": "standaloneTransport", "command": "togglePlayback"})", pluginInstance, {}, 0 },
             { R"({"action": "standaloneTransport", "command": "stop"})", mainInstance, {}, 0 },
         })
        run (c);

    // Both need no sign-in.
    FakeCommandEditor signedOut;
    signedOut.isSignedIn = false;
    place (signedOut, mainInstance);
    sendCommandText (signedOut, R"({"action": "standaloneTransport", "command": "togglePlayback"})");
    EXPECT_EQ (signedOut.standalone.calls, juce::StringArray ("key 32 0"));
    EXPECT_TRUE (signedOut.calls.contains ("clip view"));
}

TEST (StandaloneCommands, ClipPlaybackChoosesExactlyOneSideOfTheCurrentClip)
{
    const auto processing = [] (FakeCommandEditor& e) { e.processor.processing = true; };
    const auto recording = [] (FakeCommandEditor& e) { e.processor.capturing = true; };
    const auto noResult = [] (FakeCommandEditor& e) { e.processor.processedResult = false; };

    for (const auto& c : std::vector<StandaloneCommandCase> {
             { R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": true})", mainInstance, { "blend 0", "refresh" }, 1 },
             { R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": false})", pluginInstance, { "blend 1", "refresh" }, 1 },
             { R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": "true"})", mainInstance, { "blend 1", "refresh" }, 1 },
             { R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": true})", mainInstance, {}, 0, processing },
             { R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": true})", mainInstance, {}, 0, recording },
             { R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": true})", mainInstance, {}, 0, noResult },
             { R"({"action": "clipPlayback", "clipId": "another", "original": true})", mainInstance, {}, 0 },
             { R"({"action": "clipPause", "clipId": "%CLIP%"})", mainInstance, { "playing 00" }, 1 },
             { R"({"action": "clipPause", "clipId": "another"})", mainInstance, {}, 1 },
         })
        run (c);

    // The playback commands run inside one edit of the clip's settings.
    FakeCommandEditor editor;
    editor.processor.processedResult = true;
    sendCommandText (editor, R"({"action": "clipPlayback", "clipId": "%CLIP%", "original": true})");
    EXPECT_EQ (editor.processor.editLabels, juce::StringArray ("Change clip settings"));
}

TEST (StandaloneCommands, AnAuditionKeepsOrChoosesTheBlendAndStartsAtTheSelectedTake)
{
    const auto selected = [] (FakeCommandEditor& e) { e.standalone.selectedStart = 12.5; };
    const auto refused = [] (FakeCommandEditor& e) { e.standalone.auditionAllowed = false; };

    for (const auto& c : std::vector<StandaloneCommandCase> {
             { R"({"action": "clipAudition", "clipId": "%CLIP%", "useBlend": true})", mainInstance, { "can audition 0", "seek 12.5", "playing 10" }, 1, selected },
             { R"({"action": "clipAudition", "clipId": "%CLIP%", "original": true})", mainInstance, { "can audition 1", "blend 0", "refresh", "playing 10" }, 1 },
             { R"({"action": "clipAudition", "clipId": "%CLIP%", "useBlend": true})", workerInstance, { "can audition 0", "playing 10" }, 1, selected },
             { R"({"action": "clipAudition", "clipId": "%CLIP%"})", mainInstance, { "can audition 0" }, 0, refused },
             { R"({"action": "clipAudition", "clipId": "another"})", mainInstance, {}, 0 },
         })
        run (c);
}

TEST (StandaloneCommands, VolumeTempoAndLibraryRouting)
{
    for (const auto& c : std::vector<StandaloneCommandCase> {
             { R"({"action": "masterVolume", "value": 1.7})", pluginInstance, { "volume 1.7" }, 1 },
             { R"({"action": "masterVolume", "value": -3})", mainInstance, { "volume -3" }, 1 },
             { R"({"action": "masterVolume", "value": "0.5"})", mainInstance, {}, 1 },
             { R"({"action": "sessionTempo", "value": 39.9})", mainInstance, { "session tempo 39.9" }, 1 },
             { R"({"action": "sessionTempo", "value": 240})", mainInstance, { "session tempo 240" }, 1 },
             { R"({"action": "sessionTempo", "value": "120"})", mainInstance, {}, 1 },
             { R"({"action": "sessionTempo", "value": 120})", workerInstance, {}, 1 },
             { R"({"action": "libraryPreviewThroughDaw", "enabled": true})", pluginInstance, { "pause demo []", "through daw 1" }, 1 },
             { R"({"action": "libraryPreviewThroughDaw", "enabled": true})", mainInstance, {}, 1 },
         })
        run (c);

    FakeCommandEditor editor;
    sendCommandText (editor, R"({"action": "selectClip"})");
    EXPECT_EQ (editor.calls, juce::StringArray ("fit 11"));
    EXPECT_EQ (editor.layout.calls, juce::StringArray ("selected 1"));
    EXPECT_EQ (editor.forcedPublishes(), 1);
}

TEST (StandaloneCommands, TheVocalLaneChangesOneFieldAtATime)
{
    struct LaneCase
    {
        const char* payload;
        bool applied;
        std::function<bool (const VocalLaneSettings&)> check;
    };

    const VocalLaneSettings defaults;

    for (const auto& c : std::vector<LaneCase> {
             { R"("field": "note", "value": "1/8T")", true, [] (auto& l) { return l.noteIndex == 7; } },
             { R"("field": "feedback", "value": 0.9)", true, [] (auto& l) { return l.feedback == 0.75f; } },
             { R"("field": "decay", "value": 0.5)", true, [] (auto& l) { return l.decay == 0.8f; } },
             { R"("field": "decay", "value": 12)", true, [] (auto& l) { return l.decay == 8.0f; } },
             { R"("field": "tempo", "value": 300)", true, [] (auto& l) { return l.tempo == 240.0f; } },
             { R"("field": "volume", "value": 0.5)", true, [&] (auto& l) { return l.volume == 0.5f && l.noteIndex == defaults.noteIndex; } },
             { R"("field": "note", "value": "1/3")", false, nullptr },
             { R"("field": "note", "value": 3)", false, nullptr },
             { R"("field": "volume", "value": "0.5")", false, nullptr },
             { R"("field": "pan", "value": 0.5)", false, nullptr },
         })
    {
        FakeCommandEditor editor;
        place (editor, mainInstance);
        editor.standalone.lane.reverb = 0.4f; // kept by every change
        sendCommandText (editor, juce::String (R"({"action": "vocalLane", )") + c.payload + "}");

        EXPECT_EQ (editor.standalone.calls.contains ("lane"), c.applied) << c.payload;
        EXPECT_EQ (editor.forcedPublishes(), c.applied ? 1 : 0) << c.payload;
        EXPECT_EQ (editor.standalone.lane.reverb, 0.4f) << c.payload;
        EXPECT_TRUE (c.check == nullptr || c.check (editor.standalone.lane)) << c.payload;
    }

    for (const auto instance : { workerInstance, pluginInstance })
        run ({ R"({"action": "vocalLane", "field": "volume", "value": 0.5})", instance, {}, 1 });
}

TEST (StandaloneCommands, BackingAndTuningHandOverTheirValuesWhenTheyHaveTheirTypes)
{
    for (const auto& c : std::vector<StandaloneCommandCase> {
             { R"({"action": "backingVolume", "value": 1.5})", mainInstance, { "backing volume 1.5" }, 1 },
             { R"({"action": "backingVolume", "value": "1"})", mainInstance, {}, 1 },
             { R"({"action": "backingKey", "id": "b1", "apply": true})", mainInstance, { "backing key b1 1" }, 1 },
             { R"({"action": "backingKey", "id": "b1", "apply": "true"})", mainInstance, { "backing key b1 0" }, 1 },
             { R"({"action": "backingTempo", "id": "b1"})", mainInstance, { "backing tempo b1" }, 1 },
             { R"({"action": "removeBacking"})", mainInstance, { "remove backing" }, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "scope": "global", "key": 3})", mainInstance, { "tuning 0.5 1 3 []" }, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "scope": "global", "key": 3.5})", mainInstance, {}, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "scope": "global", "key": 12})", mainInstance, {}, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "scope": "global", "key": -2})", mainInstance, {}, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "clipId": "%CLIP%", "key": -1, "scale": "maj"})", mainInstance, { "tuning 0.5 0 -1 [maj]" }, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "clipId": "%CLIP%"})", mainInstance, { "tuning 0.5 0 -1 []" }, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "scope": "clip", "clipId": "another"})", mainInstance, {}, 1 },
             { R"({"action": "sourceTuning", "value": 0.5, "scope": "global", "scale": 5})", mainInstance, {}, 1 },
             { R"({"action": "sourceTuning", "value": "0.5", "scope": "global"})", mainInstance, {}, 1 },
             { R"({"action": "sourceTuningOriginal", "value": true})", mainInstance, { "tuning bypass 1" }, 1 },
             { R"({"action": "sourceTuningOriginal", "value": true})", pluginInstance, {}, 1 },
         })
        run (c);
}
} // namespace
} // namespace teqo::test
