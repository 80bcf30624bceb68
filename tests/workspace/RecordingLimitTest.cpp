#include "workspace/RecordingLimit.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::value;

struct PolicyCase
{
    const char* policy;
    int limit;
};

TEST (RecordingLimit, OverallLimitBySchema)
{
    for (const auto& c : { PolicyCase { "null", 90 },
                           PolicyCase { "[1]", 90 },
                           PolicyCase { "{}", 90 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": 120})", 120 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": 1})", 1 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": 300})", 300 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": 0})", 90 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": 301})", 90 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": null})", 90 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": 90.5})", 90 },
                           PolicyCase { R"({"schema_version": 1, "max_recording_seconds": "120"})", 90 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": null})", -1 },
                           PolicyCase { R"({"schema_version": 2})", 90 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": 0})", 0 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": 600})", 600 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": 2147483647})", 2147483647 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": 2147483648})", 90 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": -1})", 90 },
                           PolicyCase { R"({"schema_version": 2, "max_recording_seconds": true})", 90 },
                           PolicyCase { R"({"schema_version": 3, "max_recording_seconds": 120})", 90 },
                           PolicyCase { R"({"schema_version": 2.0, "max_recording_seconds": null})", 90 },
                           PolicyCase { R"({"schema_version": "2", "max_recording_seconds": 120})", 90 },
                           PolicyCase { R"({"max_recording_seconds": 120})", 90 } })
        EXPECT_EQ (recordingLimit (value (c.policy)), c.limit) << c.policy;
}

TEST (RecordingLimit, ValidPolicyDuration)
{
    EXPECT_TRUE (validPolicyDuration (value (R"({"max_recording_seconds": null})")));
    EXPECT_TRUE (validPolicyDuration (value (R"({"max_recording_seconds": 0})")));
    EXPECT_TRUE (validPolicyDuration (value (R"({"max_recording_seconds": 2147483647})")));
    EXPECT_FALSE (validPolicyDuration (value (R"({"max_recording_seconds": 2147483648})")));
    EXPECT_FALSE (validPolicyDuration (value (R"({"max_recording_seconds": -1})")));
    EXPECT_FALSE (validPolicyDuration (value (R"({"max_recording_seconds": 180.5})")));
    EXPECT_FALSE (validPolicyDuration (value (R"({"voice": "Ava"})")));
    EXPECT_FALSE (validPolicyDuration (value ("[1]")));
    EXPECT_FALSE (validPolicyDuration ({}));
}

constexpr auto voicesPolicy = R"J({"schema_version": 2, "max_recording_seconds": 600, "voices": [
    {"model_id": 11, "voice": "Ava", "max_recording_seconds": 180},
    {"model_id": 12, "voice": "Bo", "max_recording_seconds": null},
    {"model_id": 13, "voice": "Cy", "max_recording_seconds": 45.5},
    {"model_id": 13, "voice": "Cy", "max_recording_seconds": 30},
    {"model_id": 14, "voice": "Di", "max_recording_seconds": 0}]})J";

struct VoiceCase
{
    const char* name;
    const char* policy;
    const char* modelReference;
    const char* voiceName;
    int limit;
};

TEST (RecordingLimit, VoiceLimits)
{
    const auto schemaOne = R"({"schema_version": 1, "max_recording_seconds": 120, "voices": [{"model_id": 11, "max_recording_seconds": 30}]})";
    const auto unlimited = R"({"schema_version": 2, "max_recording_seconds": null, "voices": [{"model_id": 11, "max_recording_seconds": 180}]})";
    const auto disabled = R"({"schema_version": 2, "max_recording_seconds": 0, "voices": [{"model_id": 11, "max_recording_seconds": 180}]})";
    const auto finite = R"({"schema_version": 2, "max_recording_seconds": 60, "voices": [{"model_id": 11, "max_recording_seconds": 180}, {"model_id": 12, "max_recording_seconds": 90}]})";

    for (const auto& c : { VoiceCase { "byModel", voicesPolicy, R"({"id": 11, "revision": 2})", "", 180 },
                           VoiceCase { "modelWinsOverName", voicesPolicy, R"({"id": 11, "revision": 2})", "Bo", 180 },
                           VoiceCase { "otherModel", voicesPolicy, R"({"id": 99, "revision": 2})", "Ava", 600 },
                           VoiceCase { "unlimitedVoice", voicesPolicy, R"({"id": 12, "revision": 2})", "", -1 },
                           VoiceCase { "invalidEntrySkipped", voicesPolicy, R"({"id": 13, "revision": 2})", "", 30 },
                           VoiceCase { "disabledVoice", voicesPolicy, R"({"id": 14, "revision": 2})", "", 0 },
                           VoiceCase { "byName", voicesPolicy, "null", "Ava", 180 },
                           VoiceCase { "harmonyNameMatchesBase", voicesPolicy, "null", "Ava - (Cmaj +3)", 180 },
                           VoiceCase { "nameIsExact", voicesPolicy, "null", "ava", 600 },
                           VoiceCase { "schemaOneIgnoresVoices", schemaOne, R"({"id": 11, "revision": 2})", "", 120 },
                           VoiceCase { "noVoiceTakesLargest", finite, "null", "", 180 },
                           VoiceCase { "noVoiceUnlimitedEntry", voicesPolicy, "null", "", -1 },
                           VoiceCase { "noVoiceUnlimitedOverall", unlimited, "null", "", -1 },
                           VoiceCase { "noVoiceDisabledOverall", disabled, "null", "", 0 },
                           VoiceCase { "disabledOverallWinsForVoice", disabled, R"({"id": 11, "revision": 2})", "", 0 },
                           VoiceCase { "noVoiceNoEntries", R"({"schema_version": 2, "max_recording_seconds": 600})", "null", "", 600 },
                           VoiceCase { "noPolicy", "null", R"({"id": 11, "revision": 2})", "Ava", 90 } })
        EXPECT_EQ (voiceRecordingLimit (value (c.policy), value (c.modelReference), c.voiceName), c.limit) << c.name;
}

struct LimitSelectionCase
{
    const char* name;
    const char* policy;
    const char* modelReference = "null";
    const char* voiceName = "";
    const char* clone = "null";
    const char* choir = "null";
    const char* group = "null";
    const char* harmonyStack = "null";
    int limit = 0;
};

void PrintTo (const LimitSelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionRecordingLimit : public ::testing::TestWithParam<LimitSelectionCase>
{
};

TEST_P (SelectionRecordingLimit, LowersToEveryLimitTheRecipeMeets)
{
    const auto& c = GetParam();
    const RecordingSelection selection { value (c.modelReference), c.voiceName, value (c.clone),
                                         value (c.choir), value (c.group), value (c.harmonyStack) };
    EXPECT_EQ (selectionRecordingLimit (value (c.policy), selection), c.limit);
}

constexpr auto limitsPolicy = R"J({"schema_version": 2, "max_recording_seconds": 600,
    "clone_max_recording_seconds": 45, "harmony_max_recording_seconds": 60, "voices": [
    {"model_id": 11, "voice": "Ava", "max_recording_seconds": 180},
    {"model_id": 12, "voice": "Bo", "max_recording_seconds": 30},
    {"model_id": 13, "voice": "Cy", "max_recording_seconds": null}]})J";

constexpr auto unlimitedClonePolicy = R"({"schema_version": 2, "max_recording_seconds": null, "clone_max_recording_seconds": 45})";
constexpr auto unlimitedPolicy = R"({"schema_version": 2, "max_recording_seconds": null, "voices": [{"model_id": 11, "max_recording_seconds": 180}]})";
constexpr auto schemaOnePolicy = R"({"schema_version": 1, "max_recording_seconds": 120, "clone_max_recording_seconds": 45, "harmony_max_recording_seconds": 60})";
constexpr auto aClone = R"({"id": "x"})";
constexpr auto ava = R"({"id": 11, "revision": 1})";

LimitSelectionCase selection (const char* name, const char* policy, int limit)
{
    LimitSelectionCase c;
    c.name = name;
    c.policy = policy;
    c.limit = limit;
    return c;
}

LimitSelectionCase withVoice (LimitSelectionCase c, const char* modelReference, const char* voiceName)
{
    c.modelReference = modelReference;
    c.voiceName = voiceName;
    return c;
}

LimitSelectionCase withParts (LimitSelectionCase c, const char* clone, const char* choir, const char* group, const char* harmonyStack)
{
    c.clone = clone;
    c.choir = choir;
    c.group = group;
    c.harmonyStack = harmonyStack;
    return c;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    SelectionRecordingLimit,
    ::testing::Values (
        withVoice (selection ("plainVoice", limitsPolicy, 180), ava, "Ava"),
        withVoice (selection ("otherVoice", limitsPolicy, 600), R"({"id": 77, "revision": 1})", "Zed"),
        withVoice (selection ("unlimitedVoice", limitsPolicy, -1), R"({"id": 13, "revision": 1})", "Cy"),
        selection ("noVoiceUnlimitedEntry", limitsPolicy, -1),
        withParts (selection ("clone", limitsPolicy, 45), aClone, "null", "null", "null"),
        withParts (selection ("cloneUnlimitedOverall", unlimitedClonePolicy, 45), aClone, "null", "null", "null"),
        withParts (selection ("cloneWithSchema1", schemaOnePolicy, 120), aClone, "null", "null", "null"),
        withParts (selection ("doublesGroup", limitsPolicy, 45), "null", "null", R"({"mode": "doubles"})", "null"),
        withVoice (selection ("harmonyVoice", limitsPolicy, 60), "null", "Ava - (Cmaj +3)"),
        withVoice (selection ("harmonyVoiceOfShortVoice", limitsPolicy, 30), "null", "Bo - (Cmaj -2)"),
        withVoice (selection ("harmonyOffsetZero", limitsPolicy, 180), "null", "Ava - (Cmaj +0)"),
        withVoice (selection ("harmonyNoScale", limitsPolicy, 180), "null", "Ava - (C +3)"),
        withParts (withVoice (selection ("harmonyGroup", limitsPolicy, 60), ava, "Ava"), "null", "null", R"({"mode": "harmony"})", "null"),
        withParts (withVoice (selection ("choirVoices", limitsPolicy, 30), ava, "Ava"), "null",
                   R"({"voices": [{"voice": "Ava", "model_reference": {"id": 11, "revision": 1}},
                                  {"voice": "Bo", "model_reference": {"id": 12, "revision": 1}}]})", "null", "null"),
        withParts (selection ("choirUnlimitedVoices", unlimitedPolicy, -1), "null",
                   R"({"voices": [{"voice": "Cy", "model_reference": {"id": 13, "revision": 1}}]})", "null", "null"),
        withParts (selection ("choirEmpty", limitsPolicy, 600), aClone, R"({"voices": []})", "null", "null"),
        withParts (selection ("stackWithVoices", limitsPolicy, 60), "null", "null", "null",
                   R"({"parts": [{"voice": {"voice": "Ava", "model_reference": {"id": 11, "revision": 1}}},
                                 {"voice": {"voice": "Cy", "model_reference": {"id": 13, "revision": 1}}}]})"),
        withParts (selection ("stackShortVoice", limitsPolicy, 30), "null", "null", "null",
                   R"({"parts": [{"voice": {"voice": "Bo", "model_reference": {"id": 12, "revision": 1}}}]})"),
        withParts (selection ("stackClonePart", limitsPolicy, 45), aClone, "null", "null", R"({"parts": [{"voice": null}]})"),
        withParts (selection ("stackClonePartUnlimited", unlimitedPolicy, -1), aClone, "null", "null", R"({"parts": [{"takes": 1}]})"),
        withParts (selection ("stackWinsOverChoir", limitsPolicy, 60), "null", R"({"voices": [{"voice": "Bo", "model_reference": {"id": 12, "revision": 1}}]})", "null",
                   R"({"parts": [{"voice": {"voice": "Ava", "model_reference": {"id": 11, "revision": 1}}}]})"),
        withParts (selection ("stackEmpty", limitsPolicy, 600), aClone, "null", "null", R"({"parts": []})"),
        withParts (selection ("stackWithoutParts", limitsPolicy, 45), aClone, "null", "null", R"({"width": 1})"),
        withVoice (selection ("disabledOverall", R"({"schema_version": 2, "max_recording_seconds": 0, "clone_max_recording_seconds": 45})", 0), ava, "Ava"),
        withParts (selection ("disabledOverallClone", R"({"schema_version": 2, "max_recording_seconds": 0, "clone_max_recording_seconds": 45})", 0),
                   aClone, "null", "null", "null"),
        withParts (selection ("cloneKeyOutOfRange", R"({"schema_version": 2, "max_recording_seconds": 600, "clone_max_recording_seconds": 0})", 600),
                   aClone, "null", "null", "null"),
        withParts (selection ("cloneKeyFraction", R"({"schema_version": 2, "max_recording_seconds": 600, "clone_max_recording_seconds": 44.5})", 600),
                   aClone, "null", "null", "null")));

TEST (RecordingLimit, RefreshKeepsStoredLimitWithoutPolicy)
{
    RecordingSelection selection;
    selection.voiceName = "Ava";

    EXPECT_EQ (refreshedRecordingLimit ({}, 90, selection), 90);
    EXPECT_EQ (refreshedRecordingLimit ({}, 42, selection), 42);
    EXPECT_EQ (refreshedRecordingLimit (value ("[1]"), 42, selection), 42);
    EXPECT_EQ (refreshedRecordingLimit (value (R"({"schema_version": 1, "max_recording_seconds": 120})"), 42, selection), 120);
    EXPECT_EQ (refreshedRecordingLimit (value ("{}"), 42, selection), 90);
}
} // namespace
} // namespace teqo
