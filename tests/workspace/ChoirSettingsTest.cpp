#include "workspace/ChoirSettings.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;

juce::var tenor()
{
    return json (R"({"voice": "Tenor", "model_reference": {"id": 1, "revision": 1}, "transpose": 0})");
}

juce::var soprano()
{
    return json (R"({"voice": "Soprano", "model_reference": {"id": 2, "revision": 4}, "transpose": 12, "microphone": "C414"})");
}

constexpr auto tenorOut = R"({"voice": "Tenor", "model_reference": {"id": 1, "revision": 1}, "transpose": 0, "microphone": null})";
constexpr auto sopranoOut = R"({"voice": "Soprano", "model_reference": {"id": 2, "revision": 4}, "transpose": 12, "microphone": "C414"})";

juce::var choirOf (const juce::Array<juce::var>& voices)
{
    return with (json (R"({"ensemble": "mixed", "width": 0.8, "seed": 12345, "voices": []})"), "voices", voices);
}

// A choir of the given first singer and the soprano.
juce::var choirWithSinger (const juce::var& singer)
{
    return choirOf ({ singer, soprano() });
}

std::string outputWithVoices (const juce::String& voicesJson, const juce::String& tail = {})
{
    return (R"({"ensemble": "mixed", "width": 0.8, "seed": 12345, "voices": [)" + voicesJson + "]" + tail + R"(, "octaves": "auto"})").toStdString();
}

std::string outputWithSinger (const juce::var& singerOut)
{
    return outputWithVoices (juce::JSON::toString (singerOut, true) + ", " + sopranoOut);
}

juce::var tenorOutWith (const char* key, const juce::var& value)
{
    return with (json (tenorOut), key, value);
}

TEST (ChoirSettings, NormalisesTheChoir)
{
    const auto base = choirOf ({ tenor(), soprano() });
    const auto baseOut = outputWithVoices (juce::String (tenorOut) + ", " + sopranoOut);
    const auto label512 = test::repeated ("\xc3\xa9", 512);
    const auto microphone128 = test::repeated ("\xe2\x99\xaa", 128);

    juce::Array<juce::var> sevenSingers, eightSingers;
    juce::StringArray sevenOutputs;

    for (int id = 1; id <= 8; ++id)
    {
        const auto singer = with (tenor(), "model_reference", with (json (R"({"id": 0, "revision": 1})"), "id", id));

        if (id <= 7)
        {
            sevenSingers.add (singer);
            sevenOutputs.add (test::text (with (json (tenorOut), "model_reference", with (json (R"({"id": 0, "revision": 1})"), "id", id))));
        }

        eightSingers.add (singer);
    }

    test::expectNormalises (choirSettings, {
        { "two singers", base, baseOut },
        { "every key, input order shuffled",
          json (R"({"octaves": "spread", "preset": "studio", "performance": {"dynamics_db": 3, "pitch_spread_cents": 35, "timing_spread_ms": 45, "x": 1},
                   "scale": "Amin", "extra": true,
                   "voices": [{"interval": 7, "microphone": "SM7", "transpose": -24, "model_reference": {"revision": 1, "id": 1}, "voice": "Tenor"},
                              {"transpose": 24, "voice": "Soprano", "model_reference": {"id": 2, "revision": 4}}],
                   "seed": 0, "width": 0, "ensemble": "women"})"),
          R"({"ensemble": "women", "width": 0, "seed": 0,
              "voices": [{"voice": "Tenor", "model_reference": {"id": 1, "revision": 1}, "transpose": -24, "microphone": "SM7", "interval": 7},
                         {"voice": "Soprano", "model_reference": {"id": 2, "revision": 4}, "transpose": 24, "microphone": null}],
              "scale": "Amin", "performance": {"timing_spread_ms": 45, "pitch_spread_cents": 35, "dynamics_db": 3}, "preset": "studio", "octaves": "spread"})" },

        { "one singer", choirOf ({ tenor() }), "absent" },
        { "seven singers", choirOf (sevenSingers), outputWithVoices (sevenOutputs.joinIntoString (", ")) },
        { "eight singers", choirOf (eightSingers), "absent" },
        { "voices not an array", with (base, "voices", tenor()), "absent" },
        { "same model, other revision", choirWithSinger (with (tenor(), "model_reference", json (R"({"id": 2, "revision": 1})"))), "absent" },
        { "singer that is no object", choirWithSinger (5), "absent" },

        { "singer without transpose", choirWithSinger (without (tenor(), "transpose")), "absent" },
        { "transpose 24", choirWithSinger (with (tenor(), "transpose", 24)), outputWithSinger (tenorOutWith ("transpose", 24)) },
        { "transpose 25", choirWithSinger (with (tenor(), "transpose", 25)), "absent" },
        { "transpose -25", choirWithSinger (with (tenor(), "transpose", -25)), "absent" },
        { "transpose 1.0", choirWithSinger (with (tenor(), "transpose", 1.0)), "absent" },

        { "label with a line feed", choirWithSinger (with (tenor(), "voice", "Ten\nor")), "absent" },
        { "label with a carriage return", choirWithSinger (with (tenor(), "voice", "Ten\ror")), "absent" },
        { "label of spaces is kept", choirWithSinger (with (tenor(), "voice", "   ")), outputWithSinger (tenorOutWith ("voice", "   ")) },
        { "empty label", choirWithSinger (with (tenor(), "voice", "")), "absent" },
        { "label of 512 multi-byte characters", choirWithSinger (with (tenor(), "voice", label512)), outputWithSinger (tenorOutWith ("voice", label512)) },
        { "label of 513 characters", choirWithSinger (with (tenor(), "voice", label512 + "a")), "absent" },
        { "model reference missing", choirWithSinger (without (tenor(), "model_reference")), "absent" },

        { "microphone of spaces", choirWithSinger (with (tenor(), "microphone", "  ")), outputWithSinger (tenorOutWith ("microphone", "  ")) },
        { "empty microphone", choirWithSinger (with (tenor(), "microphone", "")), "absent" },
        { "microphone of 128 multi-byte characters", choirWithSinger (with (tenor(), "microphone", microphone128)),
          outputWithSinger (tenorOutWith ("microphone", microphone128)) },
        { "microphone of 129 characters", choirWithSinger (with (tenor(), "microphone", microphone128 + "a")), "absent" },
        { "microphone as number", choirWithSinger (with (tenor(), "microphone", 414)), "absent" },

        { "interval 7 without scale", choirWithSinger (with (tenor(), "interval", 7)), "absent" },
        { "interval 7 with scale", with (choirWithSinger (with (tenor(), "interval", 7)), "scale", "Amin"),
          outputWithVoices (test::text (tenorOutWith ("interval", 7)) + ", " + sopranoOut, R"(, "scale": "Amin")") },
        { "interval 0 needs no scale", choirWithSinger (with (tenor(), "interval", 0)), outputWithSinger (tenorOutWith ("interval", 0)) },
        { "interval 25 with scale", with (choirWithSinger (with (tenor(), "interval", 25)), "scale", "Amin"), "absent" },
        { "interval written as 7.0", with (choirWithSinger (with (tenor(), "interval", 7.0)), "scale", "Amin"), "absent" },
        { "interval as text", with (choirWithSinger (with (tenor(), "interval", "7")), "scale", "Amin"), "absent" },
        { "scale with a lower-case root", with (base, "scale", "amin"), "absent" },
        { "scale as number", with (base, "scale", 5), "absent" },

        { "largest seed", with (base, "seed", (juce::int64) 4294967295LL), test::text (with (json (baseOut.c_str()), "seed", (juce::int64) 4294967295LL)) },
        { "seed 2^32", with (base, "seed", (juce::int64) 4294967296LL), "absent" },
        { "negative seed", with (base, "seed", -1), "absent" },
        { "seed written as 1.0", with (base, "seed", 1.0), "absent" },
        { "seed missing", without (base, "seed"), "absent" },

        { "width 1", with (base, "width", 1), test::text (with (json (baseOut.c_str()), "width", 1)) },
        { "width above 1", with (base, "width", 1.5), "absent" },
        { "width as text", with (base, "width", "0.5"), "absent" },

        { "ensemble men", with (base, "ensemble", "men"), test::text (with (json (baseOut.c_str()), "ensemble", "men")) },
        { "ensemble with a capital letter", with (base, "ensemble", "Mixed"), "absent" },

        { "performance of fractions", with (base, "performance", json (R"({"timing_spread_ms": 12.5, "pitch_spread_cents": 0, "dynamics_db": 2.5})")),
          outputWithVoices (juce::String (tenorOut) + ", " + sopranoOut, R"(, "performance": {"timing_spread_ms": 12.5, "pitch_spread_cents": 0, "dynamics_db": 2.5})") },
        { "dynamics 3.5", with (base, "performance", json (R"({"timing_spread_ms": 1, "pitch_spread_cents": 1, "dynamics_db": 3.5})")), "absent" },
        { "timing 45.1", with (base, "performance", json (R"({"timing_spread_ms": 45.1, "pitch_spread_cents": 1, "dynamics_db": 1})")), "absent" },
        { "negative pitch spread", with (base, "performance", json (R"({"timing_spread_ms": 1, "pitch_spread_cents": -1, "dynamics_db": 1})")), "absent" },
        { "pitch spread missing", with (base, "performance", json (R"({"timing_spread_ms": 1, "dynamics_db": 1})")), "absent" },
        { "performance as text", with (base, "performance", "tight"), "absent" },
        { "performance null is skipped", with (base, "performance", juce::var()), baseOut },

        { "preset outside its values", with (base, "preset", "arena"), baseOut },
        { "preset with a capital letter", with (base, "preset", "Natural"), baseOut },
        { "preset stadium", with (base, "preset", "stadium"), outputWithVoices (juce::String (tenorOut) + ", " + sopranoOut, R"(, "preset": "stadium")") },
        { "octaves outside its values", with (base, "octaves", "wide"), baseOut },
        { "octaves unison", with (base, "octaves", "unison"), test::text (with (json (baseOut.c_str()), "octaves", "unison")) },
        { "octaves custom", with (base, "octaves", "custom"), test::text (with (json (baseOut.c_str()), "octaves", "custom")) },

        { "absent input", juce::var(), "absent" },
        { "array input", json ("[]"), "absent" },
    });
}
} // namespace
} // namespace teqo
