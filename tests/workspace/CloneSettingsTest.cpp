#include "workspace/CloneSettings.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;
using test::minimalClone;
using test::sampleLocalCopyId;
using test::sampleReferenceId;


constexpr auto minimalOutput = R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5, "expires_at": ""})";

// The minimal output with one key's value replaced, as JSON text.
std::string minimalOutputWith (const char* key, const juce::var& value)
{
    return test::text (with (json (minimalOutput), key, value));
}

juce::var readyRegister()
{
    return json (R"({"status": "ready", "register": "lower", "medianHz": 120, "confidence": 0.9, "voicedFraction": 0.8, "lowHz": 90, "highHz": 180})");
}

TEST (CloneSettings, NormalisesTheClonePart)
{
    const auto base = minimalClone();
    const auto name256 = test::repeated ("a", 256);
    const auto wideName256 = test::repeated ("\xf0\x9f\x8e\xa4", 128) + test::repeated ("\xc3\xa9", 128);

    test::expectNormalises (cloneSettings, {
        { "every key, input order shuffled",
          json (R"({"transpose": 13, "sourceRegister": {"highHz": 180, "lowHz": 90, "voicedFraction": 0.8, "confidence": 0.9, "medianHz": 120, "register": "lower", "status": "ready"},
                   "expires_at": "2026-12-21T10:00:00Z", "localId": "7c9e6679-7425-40de-944b-e07fc1f90ae7", "duration": 7.5, "name": "My voice",
                   "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "extra": true})"),
          R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5, "localId": "7c9e6679-7425-40de-944b-e07fc1f90ae7",
              "expires_at": "2026-12-21T10:00:00Z", "sourceRegister": {"status": "ready", "register": "lower", "medianHz": 120.0, "confidence": 0.9,
              "voicedFraction": 0.8, "lowHz": 90, "highHz": 180}, "transpose": 13})" },
        { "minimal part gets an empty expiry", base, minimalOutput },

        { "duration 2 is written as a double", with (base, "duration", 2), minimalOutputWith ("duration", 2.0) },
        { "duration 20", with (base, "duration", 20.0), minimalOutputWith ("duration", 20.0) },
        { "duration below 2", with (base, "duration", 1.999), "absent" },
        { "duration above 20", with (base, "duration", 20.001), "absent" },
        { "duration missing", without (base, "duration"), "absent" },
        { "duration as text is read as a number", with (base, "duration", "5"), minimalOutputWith ("duration", 5.0) },
        { "duration text that is no number", with (base, "duration", "long"), "absent" },

        { "name of 256 characters", with (base, "name", name256), minimalOutputWith ("name", name256) },
        { "name of 257 characters", with (base, "name", name256 + "a"), "absent" },
        { "name of 256 multi-byte characters", with (base, "name", wideName256), minimalOutputWith ("name", wideName256) },
        { "name of 257 multi-byte characters", with (base, "name", wideName256 + juce::String::fromUTF8 ("\xc3\xa9")), "absent" },
        { "empty name", with (base, "name", ""), "absent" },
        { "missing name", without (base, "name"), "absent" },
        { "name with a slash", with (base, "name", "My/voice"), "absent" },
        { "name with a backslash", with (base, "name", "My\\voice"), "absent" },
        { "name with a line feed", with (base, "name", "My\nvoice"), "absent" },
        { "name with a carriage return", with (base, "name", "My\rvoice"), "absent" },
        { "name with a tab and outer spaces is kept as it is", with (base, "name", " My\tvoice "), minimalOutputWith ("name", " My\tvoice ") },

        { "null UUID as id", with (base, "id", "00000000-0000-0000-0000-000000000000"), "absent" },
        { "id with its hyphens elsewhere", with (base, "id", "0f8fad5bd-9cb469f-a16570867-728950e-"),
          minimalOutputWith ("id", "0f8fad5bd-9cb469f-a16570867-728950e-") },
        { "id of 35 characters", with (base, "id", juce::String (sampleReferenceId).dropLastCharacters (1)), "absent" },
        { "id of 37 characters", with (base, "id", juce::String (sampleReferenceId) + "0"), "absent" },
        { "id missing", without (base, "id"), "absent" },

        { "local id of 35 characters is dropped", with (base, "localId", juce::String (sampleLocalCopyId).dropLastCharacters (1)), minimalOutput },
        { "null local id is dropped", with (base, "localId", "00000000-0000-0000-0000-000000000000"), minimalOutput },

        { "expiry cut to 64 characters", with (base, "expires_at", test::repeated ("9", 100)), minimalOutputWith ("expires_at", test::repeated ("9", 64)) },
        { "multi-byte expiry cut to 64 characters", with (base, "expires_at", test::repeated ("\xc3\xa9", 70)),
          minimalOutputWith ("expires_at", test::repeated ("\xc3\xa9", 64)) },

        { "transpose 12 is dropped", with (base, "transpose", 12), minimalOutput },
        { "transpose -12 is dropped", with (base, "transpose", -12), minimalOutput },
        { "transpose 0 is dropped", with (base, "transpose", 0), minimalOutput },
        { "transpose 13", with (base, "transpose", 13), test::text (with (json (minimalOutput), "transpose", 13)) },
        { "transpose -13", with (base, "transpose", -13), test::text (with (json (minimalOutput), "transpose", -13)) },
        { "transpose 24", with (base, "transpose", 24), test::text (with (json (minimalOutput), "transpose", 24)) },
        { "transpose -24", with (base, "transpose", -24), test::text (with (json (minimalOutput), "transpose", -24)) },
        { "transpose 24.0 stays a double", with (base, "transpose", 24.0), test::text (with (json (minimalOutput), "transpose", 24.0)) },
        { "fractional transpose is dropped", with (base, "transpose", 13.5), minimalOutput },
        { "transpose 25 is dropped", with (base, "transpose", 25), minimalOutput },
        { "transpose -25 is dropped", with (base, "transpose", -25), minimalOutput },
        { "transpose as text is dropped", with (base, "transpose", "13"), minimalOutput },

        { "register with a capitalised status is dropped",
          with (base, "sourceRegister", with (readyRegister(), "status", "Ready")), minimalOutput },
        { "register with lowHz 60 loses its pitch range",
          with (base, "sourceRegister", with (readyRegister(), "lowHz", 60)),
          test::text (with (json (minimalOutput), "sourceRegister",
                            json (R"({"status": "ready", "register": "lower", "medianHz": 120.0, "confidence": 0.9, "voicedFraction": 0.8})"))) },

        { "absent input", juce::var(), "absent" },
        { "text input", juce::var ("clone"), "absent" },
        { "array input", json ("[1, 2]"), "absent" },
        { "number input", juce::var (5), "absent" },
    });
}

TEST (CloneSettings, NormalisesTheRegisterProfile)
{
    const auto base = readyRegister();
    constexpr auto mainKeys = R"({"status": "ready", "register": "lower", "medianHz": 120.0, "confidence": 0.9, "voicedFraction": 0.8})";

    test::expectNormalises (cloneRegister, {
        { "full profile, input order shuffled",
          json (R"({"highHz": 180, "lowHz": 90, "voicedFraction": 0.8, "confidence": 0.9, "medianHz": 120, "register": "lower", "status": "ready", "other": 1})"),
          R"({"status": "ready", "register": "lower", "medianHz": 120.0, "confidence": 0.9, "voicedFraction": 0.8, "lowHz": 90, "highHz": 180})" },
        { "uncertain and unknown", json (R"({"status": "uncertain", "register": "unknown"})"),
          R"({"status": "uncertain", "register": "unknown", "medianHz": 0.0, "confidence": 0.0, "voicedFraction": 0.0})" },
        { "higher register with text numbers", json (R"({"status": "ready", "register": "higher", "medianHz": "200", "confidence": 1, "voicedFraction": 0})"),
          R"({"status": "ready", "register": "higher", "medianHz": 200.0, "confidence": 1.0, "voicedFraction": 0.0})" },

        { "capitalised status", with (base, "status", "Ready"), "absent" },
        { "other status", with (base, "status", "done"), "absent" },
        { "capitalised register", with (base, "register", "Lower"), "absent" },
        { "missing register", without (base, "register"), "absent" },
        { "median 670", with (base, "medianHz", 670), test::text (with (base, "medianHz", 670.0)) },
        { "median above 670", with (base, "medianHz", 670.5), "absent" },
        { "negative median", with (base, "medianHz", -1), "absent" },
        { "confidence above 1", with (base, "confidence", 1.01), "absent" },
        { "negative voiced fraction", with (base, "voicedFraction", -0.01), "absent" },
        { "voiced fraction above 1", with (base, "voicedFraction", 1.5), "absent" },

        { "pitch range at its limits", with (with (base, "lowHz", 65), "highHz", 670.0),
          R"({"status": "ready", "register": "lower", "medianHz": 120.0, "confidence": 0.9, "voicedFraction": 0.8, "lowHz": 65, "highHz": 670.0})" },
        { "equal low and high", with (with (base, "lowHz", 100), "highHz", 100),
          R"({"status": "ready", "register": "lower", "medianHz": 120.0, "confidence": 0.9, "voicedFraction": 0.8, "lowHz": 100, "highHz": 100})" },
        { "low below 65", with (base, "lowHz", 60), mainKeys },
        { "low just below 65", with (base, "lowHz", 64.9), mainKeys },
        { "high above 670", with (base, "highHz", 670.1), mainKeys },
        { "high below low", with (with (base, "lowHz", 200), "highHz", 150), mainKeys },
        { "only low", without (base, "highHz"), mainKeys },
        { "low as text", with (base, "lowHz", "90"), mainKeys },

        { "absent input", juce::var(), "absent" },
        { "text input", juce::var ("ready"), "absent" },
        { "array input", json ("[]"), "absent" },
    });
}
} // namespace
} // namespace teqo
