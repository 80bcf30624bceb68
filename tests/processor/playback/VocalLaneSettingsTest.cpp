#include "processor/playback/VocalLaneSettings.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using teqo::VocalLaneSettings;
using teqo::test::parsedJson;

struct FromCase
{
    const char* name;
    juce::var state;
    VocalLaneSettings expected;
};

VocalLaneSettings with (std::function<void (VocalLaneSettings&)> change)
{
    VocalLaneSettings settings;
    change (settings);
    return settings;
}

TEST (VocalLaneSettings, AreReadFromTheirJsonForm)
{
    auto infiniteDelay = juce::var (new juce::DynamicObject());
    infiniteDelay.getDynamicObject()->setProperty ("delay", std::numeric_limits<double>::infinity());
    infiniteDelay.getDynamicObject()->setProperty ("note", "1/8T");
    infiniteDelay.getDynamicObject()->setProperty ("volume", 0.5);

    const std::vector<FromCase> cases {
        { "empty object", parsedJson ("{}"), {} },
        { "not an object", juce::var(), {} },
        { "tempo above range", parsedJson (R"({"tempo": 300})"), with ([] (auto& s) { s.tempo = 240.0f; }) },
        { "tempo below range", parsedJson (R"({"tempo": 12})"), with ([] (auto& s) { s.tempo = 40.0f; }) },
        { "feedback above range", parsedJson (R"({"feedback": 0.9})"), with ([] (auto& s) { s.feedback = 0.75f; }) },
        { "decay below range", parsedJson (R"({"decay": 0.1})"), with ([] (auto& s) { s.decay = 0.8f; }) },
        { "negative volume", parsedJson (R"({"volume": -1})"), with ([] (auto& s) { s.volume = 0.0f; }) },
        { "unknown note", parsedJson (R"({"note": "1/3", "reverb": 0.5})"), with ([] (auto& s) { s.reverb = 0.5f; }) },
        { "triplet note", parsedJson (R"({"note": "1/8T"})"), with ([] (auto& s) { s.noteIndex = 7; }) },
        { "note names are case-sensitive", parsedJson (R"({"note": "1/8t"})"), {} },
        { "infinite delay resets everything", infiniteDelay, {} },
        { "number too large for a float resets everything", parsedJson (R"({"tempo": 1e300, "volume": 0.2})"), {} },
        { "every field", parsedJson (R"({"volume": 0.8, "reverb": 0.3, "delay": 0.4, "tempo": 98, "note": "1/16", "feedback": 0.5, "decay": 3})"),
          with ([] (auto& s) { s = { 0.8f, 0.3f, 0.4f, 98.0f, 4, 0.5f, 3.0f }; }) },
    };

    for (const auto& c : cases)
    {
        const auto settings = VocalLaneSettings::from (c.state);
        EXPECT_EQ (settings, c.expected) << c.name;
    }
}

TEST (VocalLaneSettings, WriteTheirJsonFormInFieldOrder)
{
    const auto state = VocalLaneSettings {}.state();
    ASSERT_NE (state.getDynamicObject(), nullptr);

    juce::StringArray keys;
    for (const auto& property : state.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "volume,reverb,delay,tempo,note,feedback,decay");
    EXPECT_EQ ((double) state["volume"], 1.0);
    EXPECT_EQ ((double) state["tempo"], 120.0);
    EXPECT_EQ (state["note"].toString(), "1/4");
    EXPECT_EQ ((double) state["feedback"], (double) 0.28f) << "numbers keep float precision";
    EXPECT_EQ ((double) state["decay"], (double) 1.6f);

    const VocalLaneSettings custom { 0.5f, 0.25f, 0.75f, 90.0f, 6, 0.5f, 2.0f };
    EXPECT_EQ (VocalLaneSettings::from (custom.state()), custom);
}

TEST (VocalLaneSettings, NoteNamesAndIndices)
{
    const char* names[] { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8D", "1/8T" };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (VocalLaneSettings::noteId (i), names[i]);
        EXPECT_EQ (VocalLaneSettings::noteIndexOf (names[i]), i);
    }

    EXPECT_EQ (VocalLaneSettings::noteIndexOf ("1/64"), -1);
    EXPECT_EQ (VocalLaneSettings::noteIndexOf (""), -1);
    EXPECT_EQ (VocalLaneSettings::noteId (-3), "1/1");
    EXPECT_EQ (VocalLaneSettings::noteId (8), "1/8T");
}

TEST (VocalLaneSettings, ValidityAndClamping)
{
    EXPECT_TRUE (VocalLaneSettings {}.isValid());
    EXPECT_FALSE (with ([] (auto& s) { s.noteIndex = 8; }).isValid());
    EXPECT_FALSE (with ([] (auto& s) { s.decay = std::numeric_limits<float>::quiet_NaN(); }).isValid());

    const auto clamped = with ([] (auto& s) { s = { 2.0f, -1.0f, 3.0f, 20.0f, 9, 1.0f, 10.0f }; }).clamped();
    EXPECT_EQ (clamped, (VocalLaneSettings { 1.0f, 0.0f, 1.0f, 40.0f, 7, 0.75f, 8.0f }));
}

TEST (RealtimeVocalLane, StoresEverySettingAndCountsTempoChanges)
{
    teqo::RealtimeVocalLane lane;
    EXPECT_EQ (lane.load(), VocalLaneSettings {});
    EXPECT_EQ (lane.tempoRevision(), 0u);

    auto settings = with ([] (auto& s) { s.volume = 0.4f; s.noteIndex = 5; });
    EXPECT_FALSE (lane.store (settings));
    EXPECT_EQ (lane.load(), settings);
    EXPECT_EQ (lane.tempoRevision(), 0u);

    settings.tempo = 128.0f;
    EXPECT_TRUE (lane.store (settings));
    EXPECT_EQ (lane.tempoRevision(), 1u);
    EXPECT_FALSE (lane.store (settings));
    EXPECT_EQ (lane.tempoRevision(), 1u);
}
} // namespace
