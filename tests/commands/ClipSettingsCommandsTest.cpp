#include "commands/ClipSettingsCommands.h"

#include "commands/CommandNotices.h"
#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace teqo::test
{
namespace
{
// The processing access with a recorded-vocal policy: clean only at 1 credit, revision 1.
constexpr auto accessWithRecordedVocal = R"({"schema_version": 1, "source_cleanup": {"schema_version": 1,
    "modes": {"clean_only": {"denoise": true, "dereverb": true}, "enhance": {"denoise": true}},
    "enhance": {"enabled": true, "rate": {"credits_per_second": 3, "revision": 2}},
    "clean_only_rate": {"credits_per_second": 1, "revision": 1}}})";

constexpr auto harmonyGroupOfThree = R"({"mode": "harmony", "count": 3, "takes_per_singer": 1, "seed": 1, "timing_ms": 20,
    "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 4})";

constexpr auto plainVoice = R"({"voice": "Nova", "transpose": 3, "timing": 10, "cps": 7, "modelReference": {"id": 42, "revision": 3}})";

// A clone recipe at the fake processor's plain clone rate (30 credits, revision 4).
std::string cloneRecipe (const std::string& transpose, const std::string& extra = {})
{
    return R"({"voice": "Clone", "clone": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5},
               "transpose": )" + transpose + R"(, "timing": 0, "rateRevision": 4, "cps": 30)" + extra + "}";
}

std::string cleanOnlyRecipe (const std::string& extra = {})
{
    return R"({"processingMode": "clean_only", "voice": "ignored", "sourceCleanup": {"denoise": true, "dereverb": false},
               "rateRevision": 1, "cps": 1)" + extra + "}";
}

class ClipSettingsCommands : public ::testing::Test
{
protected:
    ClipSettingsCommands() { processor.access = json (accessWithRecordedVocal); }

    // Sends the action with version 1 and the current clip's id unless the recipe names one.
    void send (const char* action, const std::string& recipe)
    {
        auto command = value (recipe);
        auto* object = command.getDynamicObject();
        object->setProperty ("action", action);
        object->setProperty ("version", 1);

        if (! object->hasProperty ("clipId"))
            object->setProperty ("clipId", state.getClipId());

        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    // Everything the commands may change, as one text.
    juce::String everything() const
    {
        return jsonText (state.snapshot()) + "|" + processor.voiceName + "|" + juce::String (processor.cps) + "|"
               + editor.calls.joinIntoString (",") + "|" + editor.statusText + "|" + processor.cloneMessage;
    }

    FakeCommandEditor editor;
    FakeCommandProcessor& processor = editor.processor;
    PluginWorkspaceState& state = processor.state;
};

//==============================================================================
struct AppliedCase
{
    const char* name;
    std::string recipe;
    const char* voice;
    const char* controls;    // the transpose and timing controls set, in order
    const char* cloneTranspose; // JSON text of the stored clone's "transpose", "absent" without
    int cps;
    const char* mode;
};

void PrintTo (const AppliedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppliedRecipe : public ClipSettingsCommands, public ::testing::WithParamInterface<AppliedCase>
{
};

TEST_P (AppliedRecipe, StoresItAndPublishesOnce)
{
    const auto& c = GetParam();
    processor.voiceName = "Previous";
    send ("configureClip", c.recipe);

    EXPECT_EQ (editor.publishes, std::vector<bool> { true });
    EXPECT_EQ (processor.voiceName, c.voice);
    EXPECT_EQ (editor.calls.joinIntoString (","), juce::String (c.controls) + ",voice label " + c.voice);
    EXPECT_EQ (text (state.getClone()["transpose"]), c.cloneTranspose);
    EXPECT_EQ (processor.cps, c.cps);
    EXPECT_EQ (state.getProcessingMode(), c.mode);
    EXPECT_EQ (state.snapshot()["configured"], juce::var (true));
    EXPECT_EQ (processor.editsBegun(), 1);
    EXPECT_EQ (processor.editsEnded, 1);

    const auto sent = value (c.recipe);
    for (const auto* part : { "harmonyStack", "group" })
        EXPECT_EQ (state.snapshot()[part].isObject(), sent[part].isObject()) << part;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    AppliedRecipe,
    ::testing::Values (
        AppliedCase { "plainVoice", plainVoice, "Nova", "transpose 3,timing 10", "absent", 7, "" },
        AppliedCase { "plainVoiceClampedControls", R"({"voice": "Nova", "transpose": -30, "timing": 80, "cps": 20000})", "Nova",
                      "transpose -12,timing 50", "absent", 10000, "" },
        AppliedCase { "cloneBeyondTheParameter", cloneRecipe ("18"), "Clone", "transpose 12,timing 0", "18.0", 30, "" },
        AppliedCase { "cloneBeyondTheParameterDown", cloneRecipe ("-18"), "Clone", "transpose -12,timing 0", "-18.0", 30, "" },
        AppliedCase { "cloneWithinTheParameter", cloneRecipe ("7"), "Clone", "transpose 7,timing 0", "absent", 30, "" },
        AppliedCase { "cloneDropsAPageTranspose", cloneRecipe ("7", R"(, "clone": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e",
                      "name": "My voice", "duration": 7.5, "transpose": 20})"), "Clone", "transpose 7,timing 0", "absent", 30, "" },
        AppliedCase { "cleanOnly", cleanOnlyRecipe(), "Clean only", "transpose 0,timing 0", "absent", 1, "clean_only" },
        AppliedCase { "harmonyStackOfAHarmonyGroup", std::string (R"({"voice": "Nova", "cps": 4, "harmonyStack": {"scale": "Cmaj",
                      "parts": [{"interval": 4, "takes": 1}], "width": 0.5}, "group": )") + harmonyGroupOfThree + "}", "Nova",
                      "transpose 0,timing 0", "absent", 4, "" }));

TEST_F (ClipSettingsCommands, ACleanOnlyRecipeKeepsItsQuoteAndNoVoiceParts)
{
    state.setClone (validClone());
    state.setGroup (validGroup());
    send ("configureClip", cleanOnlyRecipe());

    EXPECT_EQ (jsonText (state.snapshot()["recordedVocalQuote"]), R"({"credits_per_second": 1, "revision": 1})");
    EXPECT_TRUE (state.getClone().isVoid());
    EXPECT_TRUE (state.getGroup().isVoid());
    EXPECT_EQ (jsonText (state.getSourceCleanup()), R"({"denoise": true, "dereverb": false})");
}

//==============================================================================
struct RefusedCase
{
    const char* name;
    std::string recipe;
    std::function<void (FakeCommandProcessor&)> setUp;
    const char* notice;
    const char* cloneMessage;
};

void PrintTo (const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedRecipe : public ClipSettingsCommands, public ::testing::WithParamInterface<RefusedCase>
{
};

// A refusal changes nothing but its message, publishes nothing and still closes its edit.
TEST_P (RefusedRecipe, ChangesNothingButItsMessage)
{
    const auto& c = GetParam();
    state.setClone (validClone());
    state.setChoir (validChoir());
    processor.voiceName = "Previous";
    processor.cps = 9;

    if (c.setUp != nullptr)
        c.setUp (processor);

    const auto before = everything();
    send ("configureClip", c.recipe);

    EXPECT_TRUE (editor.publishes.empty());
    EXPECT_EQ (editor.statusText, c.notice);
    EXPECT_EQ (processor.cloneMessage, c.cloneMessage);

    editor.statusText.clear();
    processor.cloneMessage.clear();
    EXPECT_EQ (everything(), before);
    EXPECT_EQ (processor.editsBegun(), 1);
    EXPECT_EQ (processor.editsEnded, 1);
}

const auto price = commandNotice::priceChanged;
const auto recordedVocal = commandNotice::recordedVocalChanged;

INSTANTIATE_TEST_SUITE_P (
    Cases,
    RefusedRecipe,
    ::testing::Values (
        RefusedCase { "foreignClip", R"({"voice": "Nova", "clipId": "0f8fad5b-d9cb-469f-a165-70867728950f"})", nullptr, "", "" },
        RefusedCase { "processing", plainVoice, [] (FakeCommandProcessor& p) { p.processing = true; }, "", "" },
        RefusedCase { "recording", plainVoice, [] (FakeCommandProcessor& p) { p.capturing = true; }, "", "" },
        RefusedCase { "armed", plainVoice, [] (FakeCommandProcessor& p) { p.armed = true; }, "", "" },
        RefusedCase { "waitingToArm", plainVoice, [] (FakeCommandProcessor& p) { p.recordRequested = true; }, "", "" },
        RefusedCase { "araSourceSyncing", plainVoice, [] (FakeCommandProcessor& p) { p.boundToAra = p.syncing = true; }, "", "" },
        RefusedCase { "voiceOf513Characters", R"({"voice": ")" + std::string (513, 'a') + "\"}", nullptr, "", "" },
        RefusedCase { "voiceWithALineBreak", R"({"voice": "No\rva"})", nullptr, "", "" },
        RefusedCase { "noVoice", R"({"transpose": 1})", nullptr, "", "" },
        RefusedCase { "sourceCleanupNotAnObject", R"({"voice": "Nova", "sourceCleanup": "denoise"})", nullptr, "", "" },
        RefusedCase { "cleanOnlyTransposed", cleanOnlyRecipe (R"(, "transpose": 1)"), nullptr, "", "" },
        RefusedCase { "cleanOnlyWithoutCleanup", cleanOnlyRecipe (R"(, "sourceCleanup": {"denoise": false, "dereverb": false})"), nullptr, "", "" },
        RefusedCase { "enhanceWithAGroup", R"({"processingMode": "enhance", "group": {}})", nullptr, "", "" },
        RefusedCase { "cleanOnlyPriceAsText", cleanOnlyRecipe (R"(, "cps": "1")"), nullptr, recordedVocal, "" },
        RefusedCase { "cleanOnlyOldRevision", cleanOnlyRecipe (R"(, "rateRevision": 0)"), nullptr, recordedVocal, "" },
        RefusedCase { "cleanOnlyWithoutPolicy", cleanOnlyRecipe(), [] (FakeCommandProcessor& p) { p.access = juce::var(); }, recordedVocal, "" },
        RefusedCase { "cloneHalfASemitone", cloneRecipe ("7.5"), nullptr, "", "" },
        RefusedCase { "cloneTransposeAsText", cloneRecipe (R"("7")"), nullptr, "", "" },
        RefusedCase { "cloneBeyondItsLimit", cloneRecipe ("18"), [] (FakeCommandProcessor& p) { p.clone.transposeLimit = 12; }, "", "" },
        RefusedCase { "cloneBeyond24", cloneRecipe ("25"), [] (FakeCommandProcessor& p) { p.clone.transposeLimit = 48; }, "", "" },
        RefusedCase { "cloneTransposedUnsupported", cloneRecipe ("2"), [] (FakeCommandProcessor& p) { p.clone.transposeSupported = false; }, "", "" },
        RefusedCase { "cloneTimed", cloneRecipe ("0", R"(, "timing": 1)"), nullptr, "", "" },
        RefusedCase { "cloneWithAChoir", cloneRecipe ("0", R"(, "choir": {})"), nullptr, "", "" },
        RefusedCase { "cloneUnderAnotherLabel", cloneRecipe ("0", R"(, "voice": "Nova")"), nullptr, "", "" },
        RefusedCase { "cloneNotGranted", cloneRecipe ("0"), [] (FakeCommandProcessor& p) { p.clone.granted = false; }, "", "" },
        RefusedCase { "cloneInvalid", R"({"voice": "Clone", "clone": {"id": "x"}, "transpose": 0})", nullptr, "", "" },
        RefusedCase { "cloneWrongPrice", cloneRecipe ("0", R"(, "cps": 31)"), nullptr, price, "" },
        RefusedCase { "cloneOldRevision", cloneRecipe ("0", R"(, "rateRevision": 3)"), nullptr, price, "" },
        RefusedCase { "cloneUnpriced", cloneRecipe ("0", R"(, "cps": -1)"), [] (FakeCommandProcessor& p) { p.clone.creditsPerSecond = -1; }, price, "" },
        RefusedCase { "cloneReferenceMissing", cloneRecipe ("0"), [] (FakeCommandProcessor& p) { p.referenceOnDisk = false; }, "",
                      commandNotice::locateReference },
        RefusedCase { "groupInvalid", R"({"voice": "Nova", "group": {"mode": "crowd"}})", nullptr, "", "" },
        RefusedCase { "harmonyStackWithoutAHarmonyGroup", R"({"voice": "Nova", "harmonyStack": {"scale": "Cmaj", "parts": [{"interval": 4, "takes": 1}], "width": 0.5}})",
                      nullptr, "", "" },
        RefusedCase { "qualityNotOffered", R"({"voice": "Nova", "quality": "hq", "qualityQuote": {"mode": "voice_conversion",
                      "additional_credits_per_second": 3, "rate_revision": 2}})", nullptr, commandNotice::qualityChanged, "" }));

//==============================================================================
TEST_F (ClipSettingsCommands, AVoiceClearsTheRecipeAndTheConfiguredFlagOnlyWhenItChanges)
{
    fillState (state);
    processor.voiceName = "Nova";
    send ("voice", R"({"voice": "Nova", "modelReference": {"id": 7, "revision": 1}, "cps": 12})");

    EXPECT_EQ (editor.publishes, std::vector<bool> { true });
    EXPECT_EQ (state.snapshot()["configured"], juce::var (true)) << "the same voice keeps the flag";
    for (const auto* part : { "clone", "choir", "group", "harmonyStack", "cleanup", "sourceCleanup" })
        EXPECT_TRUE (state.snapshot()[part].isVoid()) << part;
    EXPECT_TRUE (state.getProcessingQuality()["quality"].isVoid()) << "standard quality";
    EXPECT_EQ (state.getProcessingMode(), "");
    EXPECT_EQ (jsonText (state.snapshot()["modelReference"]), R"({"id": 7, "revision": 1})");
    EXPECT_EQ (processor.cps, 12);
    EXPECT_EQ (editor.calls, juce::StringArray ("voice label Nova"));

    send ("voice", R"({"voice": "Aria"})");
    EXPECT_EQ (state.snapshot()["configured"], juce::var (false));
    EXPECT_EQ (processor.voiceName, "Aria");
    EXPECT_EQ (processor.cps, 1) << "an absent price reads 1";
}

TEST_F (ClipSettingsCommands, AnUnusableVoiceNameIsRefusedQuietly)
{
    fillState (state);
    processor.voiceName = "Nova";
    const auto before = everything();

    for (const auto& voice : { std::string (513, 'x'), std::string ("A\nB"), std::string() })
    {
        auto command = json (R"({"action": "voice", "version": 1})");
        command.getDynamicObject()->setProperty ("voice", juce::String (voice));
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    send ("voice", R"({"voice": {"name": "Nova"}})");
    EXPECT_TRUE (editor.publishes.empty());
    EXPECT_EQ (everything(), before);

    send ("voice", R"({"voice": ")" + std::string (512, 'x') + "\"}");
    EXPECT_EQ (processor.voiceName.length(), 512);
}

struct ClipParameterCase
{
    const char* name;
    const char* command;
    const char* control; // "" for none
    int publishes;
};

TEST_F (ClipSettingsCommands, AParameterTakesOnlyAFiniteJsonNumber)
{
    const ClipParameterCase cases[] {
        { "transposeClamped", R"({"name": "transpose", "value": 30})", "transpose 12", 1 },
        { "transposeDown", R"({"name": "transpose", "value": -4.5})", "transpose -4.5", 1 },
        { "timingClamped", R"({"name": "timing", "value": -1})", "timing 0", 1 },
        { "timingAsText", R"({"name": "timing", "value": "5"})", "", 0 },
        { "valueAsBoolean", R"({"name": "timing", "value": true})", "", 0 },
        { "valueAbsent", R"({"name": "transpose"})", "", 0 },
        { "unknownName", R"({"name": "blend", "value": 0.5})", "", 1 },
    };

    for (const auto& c : cases)
    {
        FakeCommandEditor fresh;
        auto command = json (c.command);
        command.getDynamicObject()->setProperty ("action", "parameter");
        command.getDynamicObject()->setProperty ("version", 1);
        handleWorkspaceCommand (fresh, command, workspaceCommandTable());

        EXPECT_EQ (fresh.calls.joinIntoString (","), c.control) << c.name;
        EXPECT_EQ (fresh.forcedPublishes(), c.publishes) << c.name;
        EXPECT_EQ (fresh.processor.editsEnded, 1) << c.name;
    }
}
} // namespace
} // namespace teqo::test
