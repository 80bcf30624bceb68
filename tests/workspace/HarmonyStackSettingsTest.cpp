#include "workspace/HarmonyStackSettings.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;

juce::var plainPart()
{
    return json (R"({"interval": 3, "takes": 1})");
}

juce::var partVoice()
{
    return json (R"({"voice": "Alto", "model_reference": {"id": 7, "revision": 2}, "transpose": -2, "microphone": "U87"})");
}

juce::var stackOf (const juce::Array<juce::var>& parts)
{
    return with (json (R"({"scale": "Amin", "parts": [], "width": 1})"), "parts", parts);
}

juce::var stackWithPart (const juce::var& part)
{
    return stackOf ({ part });
}

juce::var stackWithVoice (const juce::var& voice)
{
    return stackWithPart (with (plainPart(), "voice", voice));
}

// The expected output of a one-part stack in A minor with width 1, from the part's JSON text.
std::string outputWithPart (const juce::String& partJson)
{
    return (R"({"scale": "Amin", "parts": [)" + partJson + R"(], "width": 1})").toStdString();
}

std::string outputWithVoice (const juce::String& voiceJson)
{
    return outputWithPart (R"({"interval": 3, "takes": 1, "voice": )" + voiceJson + "}");
}

juce::String voiceJsonWith (const char* key, const juce::var& value)
{
    return juce::JSON::toString (with (partVoice(), key, value), true);
}

TEST (HarmonyStackSettings, NormalisesTheStack)
{
    const auto base = json (R"({"width": 0.5, "extra": "x", "parts": [{"takes": 1, "interval": 3},
        {"voice": {"microphone": "U87", "transpose": -2, "model_reference": {"revision": 2, "id": 7}, "voice": "Alto", "other": 1}, "takes": 2, "interval": -5}],
        "scale": "C#min"})");
    const auto label512 = test::repeated ("\xe2\x99\xaa", 511) + "a";
    const auto microphone128 = test::repeated ("\xc3\xa9", 128);

    juce::Array<juce::var> sevenDoubleParts;
    juce::StringArray sevenPartOutputs;

    for (int i = 0; i < 7; ++i)
    {
        sevenDoubleParts.add (json (R"({"interval": -24, "takes": 2})"));
        sevenPartOutputs.add (R"({"interval": -24, "takes": 2, "voice": null})");
    }

    auto eightParts = sevenDoubleParts;
    eightParts.add (plainPart());

    test::expectNormalises (harmonyStackSettings, {
        { "two parts, input order shuffled", base,
          R"({"scale": "C#min", "parts": [{"interval": 3, "takes": 1, "voice": null},
              {"interval": -5, "takes": 2, "voice": {"voice": "Alto", "model_reference": {"id": 7, "revision": 2}, "transpose": -2, "microphone": "U87"}}],
              "width": 0.5})" },

        { "scale Bbmaj", with (stackWithPart (plainPart()), "scale", "Bbmaj"), R"({"scale": "Bbmaj", "parts": [{"interval": 3, "takes": 1, "voice": null}], "width": 1})" },
        { "scale Emin", with (stackWithPart (plainPart()), "scale", "Emin"), R"({"scale": "Emin", "parts": [{"interval": 3, "takes": 1, "voice": null}], "width": 1})" },
        { "scale E#maj", with (stackWithPart (plainPart()), "scale", "E#maj"), R"({"scale": "E#maj", "parts": [{"interval": 3, "takes": 1, "voice": null}], "width": 1})" },
        { "scale Fbmin", with (stackWithPart (plainPart()), "scale", "Fbmin"), R"({"scale": "Fbmin", "parts": [{"interval": 3, "takes": 1, "voice": null}], "width": 1})" },
        { "lower-case root", with (base, "scale", "cmaj"), "absent" },
        { "root H", with (base, "scale", "Hmaj"), "absent" },
        { "double sharp", with (base, "scale", "C##maj"), "absent" },
        { "long suffix", with (base, "scale", "Cmajor"), "absent" },
        { "bare suffix", with (base, "scale", "maj"), "absent" },
        { "scale missing", without (base, "scale"), "absent" },

        { "seven parts of two takes", stackOf (sevenDoubleParts),
          outputWithPart (sevenPartOutputs.joinIntoString (", ")) },
        { "eight parts", stackOf (eightParts), "absent" },
        { "no parts", stackOf ({}), "absent" },
        { "parts not an array", with (base, "parts", plainPart()), "absent" },
        { "part that is no object", stackWithPart (3), "absent" },
        { "three takes", stackWithPart (with (plainPart(), "takes", 3)), "absent" },
        { "no takes", stackWithPart (with (plainPart(), "takes", 0)), "absent" },
        { "interval 25", stackWithPart (with (plainPart(), "interval", 25)), "absent" },
        { "interval written as 2.0", stackWithPart (with (plainPart(), "interval", 2.0)), "absent" },
        { "interval 24", stackWithPart (with (plainPart(), "interval", 24)), outputWithPart (R"({"interval": 24, "takes": 1, "voice": null})") },

        { "part voice null", stackWithVoice (juce::var()), outputWithPart (R"({"interval": 3, "takes": 1, "voice": null})") },
        { "part voice as text", stackWithVoice ("Alto"), "absent" },
        { "part voice without transpose", stackWithVoice (without (partVoice(), "transpose")), outputWithVoice (voiceJsonWith ("transpose", 0)) },
        { "part voice transpose 12", stackWithVoice (with (partVoice(), "transpose", 12)), outputWithVoice (voiceJsonWith ("transpose", 12)) },
        { "part voice transpose 13", stackWithVoice (with (partVoice(), "transpose", 13)), "absent" },
        { "part voice transpose 1.0", stackWithVoice (with (partVoice(), "transpose", 1.0)), "absent" },
        { "label of spaces", stackWithVoice (with (partVoice(), "voice", "   ")), "absent" },
        { "label with outer spaces", stackWithVoice (with (partVoice(), "voice", "  Alto ")), outputWithVoice (voiceJsonWith ("voice", "  Alto ")) },
        { "label of 512 multi-byte characters", stackWithVoice (with (partVoice(), "voice", label512)), outputWithVoice (voiceJsonWith ("voice", label512)) },
        { "label of 513 characters", stackWithVoice (with (partVoice(), "voice", label512 + "a")), "absent" },
        { "label counted untrimmed", stackWithVoice (with (partVoice(), "voice", " " + test::repeated ("a", 511) + " ")), "absent" },
        { "microphone missing", stackWithVoice (without (partVoice(), "microphone")), outputWithVoice (voiceJsonWith ("microphone", juce::var())) },
        { "microphone of spaces", stackWithVoice (with (partVoice(), "microphone", "  ")), "absent" },
        { "microphone of 128 multi-byte characters", stackWithVoice (with (partVoice(), "microphone", microphone128)),
          outputWithVoice (voiceJsonWith ("microphone", microphone128)) },
        { "microphone of 129 characters", stackWithVoice (with (partVoice(), "microphone", microphone128 + "a")), "absent" },
        { "microphone as number", stackWithVoice (with (partVoice(), "microphone", 87)), "absent" },
        { "model reference missing", stackWithVoice (without (partVoice(), "model_reference")), "absent" },
        { "model reference invalid", stackWithVoice (with (partVoice(), "model_reference", json (R"({"id": 7, "revision": 0})"))), "absent" },

        { "width 0", with (base, "width", 0), R"({"scale": "C#min", "parts": [{"interval": 3, "takes": 1, "voice": null},
              {"interval": -5, "takes": 2, "voice": {"voice": "Alto", "model_reference": {"id": 7, "revision": 2}, "transpose": -2, "microphone": "U87"}}],
              "width": 0})" },
        { "width 1.0", with (stackWithPart (plainPart()), "width", 1.0), R"({"scale": "Amin", "parts": [{"interval": 3, "takes": 1, "voice": null}], "width": 1.0})" },
        { "width below 0", with (base, "width", -0.01), "absent" },
        { "width above 1", with (base, "width", 1.01), "absent" },
        { "width missing", without (base, "width"), "absent" },
        { "width as text", with (base, "width", "0.5"), "absent" },

        { "absent input", juce::var(), "absent" },
        { "text input", juce::var ("Amin"), "absent" },
    });
}

TEST (HarmonyStackSettings, CountsTakes)
{
    juce::Array<juce::var> sevenDoubleParts;

    for (int i = 0; i < 7; ++i)
        sevenDoubleParts.add (json (R"({"interval": 12, "takes": 2})"));

    const struct
    {
        const char* name;
        juce::var stack;
        int takes;
    } cases[] = {
        { "one single part", stackWithPart (plainPart()), 1 },
        { "single and double part", stackOf ({ plainPart(), with (plainPart(), "takes", 2) }), 3 },
        { "seven double parts", stackOf (sevenDoubleParts), 14 },
        { "unacceptable stack", with (stackOf (sevenDoubleParts), "width", 2), 0 },
        { "absent", juce::var(), 0 },
    };

    for (const auto& row : cases)
        EXPECT_EQ (harmonyStackTakes (row.stack), row.takes) << row.name;
}
} // namespace
} // namespace teqo
