#include "commands/JobCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
constexpr auto commandJobId = "6fa459ea-ee8a-3ca4-894e-db77e160355e";
constexpr auto copySettingsText = "Use Copy settings to edit the selected clip with this run's recipe.";
constexpr auto unavailableText = "This processed audio is unavailable. Load its original to try another pass.";

// A workspace job of the editor's current clip.
void addJob (FakeCommandEditor& editor, const juce::String& clipId)
{
    auto* job = new juce::DynamicObject();
    job->setProperty ("id", commandJobId);
    job->setProperty ("clipId", clipId);
    job->setProperty ("revision", 1);
    job->setProperty ("status", "succeeded");
    job->setProperty ("created_at", "2026-01-01T00:00:00Z");
    editor.processor.state.remember (juce::var (job));
}

TEST (JobCommands, EachOperationGetsItsTypedKeysAndEveryCommandPublishes)
{
    struct Case
    {
        const char* action;
        const char* payload;
        const char* call;
    };

    for (const auto& c : { Case { "jobHistory", "", "history [] 0" },
                           Case { "jobHistory", R"(, "cursor": "c2", "merge": true)", "history [c2] 1" },
                           Case { "jobHistory", R"(, "cursor": 5, "merge": "true")", "history [] 0" },
                           Case { "jobPause", "", "pause" },
                           Case { "exportJobResult", R"(, "id": "j1")", "export j1" },
                           Case { "exportJobResult", R"(, "id": 7)", "export " },
                           Case { "downloadJobResult", R"(, "id": "j1", "automatic": true)", "download j1 1" },
                           Case { "downloadJobResult", R"(, "id": "j1", "automatic": "true")", "download j1 0" },
                           Case { "dragJobResult", R"(, "id": "j1")", "drag j1" } })
    {
        FakeCommandEditor editor;
        sendAction (editor, c.action, c.payload);
        EXPECT_EQ (editor.jobs.calls, juce::StringArray (c.call)) << c.action << c.payload;
        EXPECT_EQ (editor.forcedPublishes(), 1) << c.action << c.payload;
    }
}

TEST (JobCommands, AnAuditionThatCannotStartSaysSoAndAPromptHoldsItBack)
{
    FakeCommandEditor editor;
    sendAction (editor, "jobAudition", R"(, "id": "j1")");
    EXPECT_EQ (editor.jobs.calls, juce::StringArray ("audition j1"));
    EXPECT_EQ (editor.statusText, "");

    editor.jobs.auditionStarts = false;
    sendAction (editor, "jobAudition", R"(, "id": "j1")");
    EXPECT_EQ (editor.statusText, unavailableText);

    FakeCommandEditor prompted;
    prompted.processor.state.stageReplacement ("", {}, false, "Take", "record", {});
    sendAction (prompted, "jobAudition", R"(, "id": "j1")");
    EXPECT_TRUE (prompted.jobs.calls.isEmpty());
    EXPECT_EQ (prompted.statusText, "");
    EXPECT_EQ (prompted.forcedPublishes(), 1);
}

TEST (JobCommands, OpeningAJobsClipDependsOnWhereAndWhatRuns)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeCommandEditor&)> scene;
        juce::StringArray jobCalls, editorCalls;
        juce::String notice;
        bool prompt;
    };

    const auto opened = juce::String ("open ") + "%CLIP% " + commandJobId;

    for (const auto& c : std::vector<Case> {
             { "multi-clip capture", [] (auto& e) { e.jobs.multiClip = true; }, {}, {}, copySettingsText, false },
             { "bound to ARA", [] (auto& e) { e.processor.boundToAra = true; }, {}, {}, copySettingsText, false },
             { "over a clip with source", [] (auto&) {}, {}, {}, "", true },
             { "over an empty clip", [] (auto& e) { e.jobs.hasSource = false; }, {}, { opened }, "", false },
             { "while processing its clip", [] (auto& e) { e.processor.processing = true; }, { juce::String ("select ") + commandJobId }, {}, "", false },
         })
    {
        FakeCommandEditor editor;
        const auto clipId = editor.processor.state.getClipId();
        addJob (editor, clipId);
        c.scene (editor);

        sendAction (editor, "openJobClip", (juce::String (R"(, "id": ")") + commandJobId + "\"").toRawUTF8());

        juce::StringArray expectedEditorCalls;
        for (const auto& call : c.editorCalls)
            expectedEditorCalls.add (call.replace ("%CLIP%", clipId));

        EXPECT_EQ (editor.jobs.calls, c.jobCalls) << c.name;
        EXPECT_EQ (editor.calls, expectedEditorCalls) << c.name;
        EXPECT_EQ (editor.statusText, c.notice) << c.name;
        EXPECT_EQ (editor.forcedPublishes(), 1) << c.name;

        const auto replacement = editor.processor.state.replacement();
        EXPECT_EQ (replacement.isObject(), c.prompt) << c.name;
        EXPECT_EQ (replacement["kind"].toString(), c.prompt ? "job" : "") << c.name;
    }
}

TEST (JobCommands, OpeningAJobsClipIsRefusedQuietlyWhileRecordingAndForAnUnknownJob)
{
    for (const auto* scene : { "recording", "armed", "unknown job", "processing another clip" })
    {
        FakeCommandEditor editor;
        addJob (editor, juce::String (scene) == "processing another clip" ? "another clip" : editor.processor.state.getClipId());
        const juce::String name (scene);
        editor.processor.capturing = name == "recording";
        editor.processor.armed = name == "armed";
        editor.processor.processing = name == "processing another clip";

        sendAction (editor, "openJobClip", name == "unknown job" ? R"(, "id": "0f8fad5b-d9cb-469f-a165-70867728950e")"
                                                           : (juce::String (R"(, "id": ")") + commandJobId + "\"").toRawUTF8());

        EXPECT_TRUE (editor.jobs.calls.isEmpty()) << scene;
        EXPECT_TRUE (editor.calls.isEmpty()) << scene;
        EXPECT_EQ (editor.statusText, "") << scene;
        EXPECT_FALSE (editor.processor.state.replacement().isObject()) << scene;
        EXPECT_EQ (editor.forcedPublishes(), 1) << scene;
    }
}
} // namespace
} // namespace teqo::test
