#include "account/VoiceModelRecords.h"
#include "tests/account/CatalogueTestSupport.h"
#include "tests/support/TestText.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::jsonLine;
using test::parsedJson;
using test::repeated;

// A valid 128 x 128 portrait whose noise makes its data URL about 20,000 characters long.
juce::String noisyPortrait()
{
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Random random (46);

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelAt (x, y, juce::Colour (random.nextInt (256) << 16 | random.nextInt (256) << 8 | random.nextInt (256)).withAlpha ((juce::uint8) 255));

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

// A JSON array text of `count` strings "a0", "a1", ...
juce::String stringArray (int count)
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add ("\"a" + juce::String (i) + "\"");
    return "[" + items.joinIntoString (",") + "]";
}

juce::String microphones (int count, const juce::String& extra = {})
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add (R"({"id": "m)" + juce::String (i) + R"(", "option": "mic"})");
    return "[" + items.joinIntoString (",") + extra + "]";
}

// The value at a dotted path of a record ("metadata.bestRange"); absent when a step is missing.
std::optional<juce::var> valueAt (const juce::var& record, const juce::String& path)
{
    auto value = record;

    for (const auto& key : juce::StringArray::fromTokens (path, ".", {}))
    {
        if (value.isArray() && key.containsOnly ("0123456789"))
        {
            if (key.getIntValue() >= value.size())
                return std::nullopt;
            value = value[key.getIntValue()];
            continue;
        }

        if (value.getDynamicObject() == nullptr || ! value.hasProperty (key))
            return std::nullopt;
        value = value[juce::Identifier (key)];
    }

    return value;
}

enum class Form
{
    strictPublic,
    strictPrivate,
    lenient
};

struct RecordCase
{
    const char* name;
    juce::String item;  // one element of "models"
    Form form;
    juce::String path;  // where to look in the only record; empty: the item is dropped
    juce::String expected;  // that value's JSON text; empty: the key is absent
};

juce::var recordsOf (const RecordCase& c)
{
    const auto reply = parsedJson ("{\"models\": [" + c.item + "]}");
    return c.form == Form::lenient ? personalWorkspaceModels (reply)
                                   : publicWorkspaceModels (reply, c.form == Form::strictPrivate, 100);
}

class VoiceModelRecordValues : public ::testing::TestWithParam<RecordCase> {};

TEST_P (VoiceModelRecordValues, FollowTheirForm)
{
    const auto& c = GetParam();
    const auto records = recordsOf (c);
    ASSERT_TRUE (records.isArray());

    if (c.path.isEmpty())
    {
        EXPECT_EQ (records.size(), 0) << "dropped";
        return;
    }

    ASSERT_EQ (records.size(), 1);
    const auto value = valueAt (records[0], c.path);

    if (c.expected.isEmpty())
        EXPECT_FALSE (value.has_value()) << "absent, got " << jsonLine (value.value_or (juce::var())).toStdString();
    else
        EXPECT_EQ (value.has_value() ? juce::JSON::toString (*value, true) : juce::String ("<absent>"), c.expected);
}

const juce::String modelNameMember = R"("modelName": "Alto")";
const juce::String privateNamed = R"("modelName": "Alto", "private": true)";

INSTANTIATE_TEST_SUITE_P (
    ModelRecords, VoiceModelRecordValues,
    ::testing::Values (
        RecordCase { "modelIdTextStrict", "{" + modelNameMember + R"(, "modelId": "42"})", Form::strictPublic, "modelId", "42" },
        RecordCase { "modelIdTextLenient", "{" + privateNamed + R"(, "modelId": "42"})", Form::lenient, "modelId", "\"42\"" },
        RecordCase { "modelIdAbsentStrict", "{" + modelNameMember + "}", Form::strictPublic, "modelId", "0" },
        RecordCase { "modelIdAbsentLenient", "{" + privateNamed + "}", Form::lenient, "modelId", "null" },
        RecordCase { "modelIdHugeNumberHeld", "{" + modelNameMember + R"(, "modelId": 1e300})", Form::strictPublic, "modelId", "2147483647" },
        RecordCase { "revisionKept", "{" + modelNameMember + R"(, "modelRevision": 3})", Form::strictPublic, "modelRevision", "3" },
        RecordCase { "revision64Bit", "{" + privateNamed + R"(, "modelRevision": 9000000000})", Form::lenient, "modelRevision", "9000000000" },
        RecordCase { "revisionZero", "{" + modelNameMember + R"(, "modelRevision": 0})", Form::strictPublic, "modelRevision", "" },
        RecordCase { "revisionNegative", "{" + privateNamed + R"(, "modelRevision": -1})", Form::lenient, "modelRevision", "" },
        RecordCase { "revisionWithFraction", "{" + modelNameMember + R"(, "modelRevision": 3.0})", Form::strictPublic, "modelRevision", "" },
        RecordCase { "revisionAsText", "{" + privateNamed + R"(, "modelRevision": "3"})", Form::lenient, "modelRevision", "" },
        RecordCase { "cpsIntegerBecomesNumber", "{" + modelNameMember + R"(, "cps": 2})", Form::strictPublic, "cps", "2.0" },
        RecordCase { "cpsAsGivenInLenient", "{" + privateNamed + R"(, "cps": 2})", Form::lenient, "cps", "2" },
        RecordCase { "scopeWritten", "{" + privateNamed + "}", Form::strictPrivate, "private", "true" },
        RecordCase { "noPrivateIsPublic", "{" + modelNameMember + "}", Form::strictPublic, "private", "false" },
        RecordCase { "noPrivateNeverPersonal", "{" + modelNameMember + "}", Form::lenient, "", "" },
        RecordCase { "noPrivateNotInPrivateScope", "{" + modelNameMember + "}", Form::strictPrivate, "", "" },
        RecordCase { "name256Kept", R"({"modelName": ")" + repeated ("n", 256) + "\"}", Form::strictPublic, "modelId", "0" },
        RecordCase { "name257Dropped", R"({"modelName": ")" + repeated ("n", 257) + "\"}", Form::strictPublic, "", "" },
        RecordCase { "emptyNameDropped", R"({"modelName": ""})", Form::strictPublic, "", "" },
        RecordCase { "emptyNameNotPersonal", R"({"modelName": "", "private": true})", Form::lenient, "", "" },
        RecordCase { "objectNameIsNoName", R"({"modelName": {"x": 1}})", Form::strictPublic, "", "" },
        RecordCase { "notAnObject", "[1, 2]", Form::strictPublic, "", "" },
        RecordCase { "description4000", "{" + modelNameMember + R"(, "metadata": {"description": ")" + repeated ("d", 5000) + "\"}}", Form::strictPublic,
                     "metadata.description", "\"" + repeated ("d", 4000) + "\"" },
        RecordCase { "descriptionWholeInLenient", "{" + privateNamed + R"(, "metadata": {"description": ")" + repeated ("d", 5000) + "\"}}",
                     Form::lenient, "metadata.description", "\"" + repeated ("d", 5000) + "\"" },
        RecordCase { "lenientAbsentMetadataIsNull", "{" + privateNamed + "}", Form::lenient, "metadata.image", "null" },
        RecordCase { "attributesStringsOnly", "{" + modelNameMember + R"(, "metadata": {"attributes": ["a", 7, "b"]}})", Form::strictPublic,
                     "metadata.attributes", R"(["a", "b"])" },
        RecordCase { "attributesAtMost50", "{" + modelNameMember + R"(, "metadata": {"attributes": )" + stringArray (60) + "}}", Form::strictPublic,
                     "metadata.attributes", jsonLine (parsedJson (stringArray (50))) },
        RecordCase { "optionsAlwaysPresent", "{" + modelNameMember + "}", Form::strictPublic, "metadata.premiumOpts", "[]" },
        RecordCase { "microphoneFifty", "{" + modelNameMember + R"(, "metadata": {"premiumOpts": ["mic"], "microphones": )" + microphones (60) + "}}",
                     Form::strictPublic, "metadata.microphones.49.id", "\"m49\"" },
        RecordCase { "microphonesAtMost50", "{" + modelNameMember + R"(, "metadata": {"premiumOpts": ["mic"], "microphones": )" + microphones (60) + "}}",
                     Form::strictPublic, "metadata.microphones.50", "" },
        RecordCase { "microphoneOfUnlistedOptionLeftOut",
                     "{" + modelNameMember + R"(, "metadata": {"premiumOpts": ["other"], "microphones": )" + microphones (1) + "}}", Form::strictPublic,
                     "metadata.microphones", "[]" },
        RecordCase { "microphonesWithoutOptions", "{" + privateNamed + R"(, "metadata": {"microphones": )" + microphones (2) + "}}",
                     Form::lenient, "metadata.microphones", "[]" },
        RecordCase { "microphoneNumberNameIsEmpty",
                     "{" + modelNameMember + R"(, "metadata": {"premiumOpts": ["mic"], "microphones": [{"option": "mic", "name": 5, "tags": ["t", 1, ")"
                         + repeated ("g", 70) + R"("]}]}})",
                     Form::strictPublic, "metadata.microphones",
                     R"([{"id": "", "option": "mic", "name": "", "image": "", "description": "", "tags": ["t", ")" + repeated ("g", 60) + "\"]}]" },
        RecordCase { "microphonesAbsentWithoutList", "{" + modelNameMember + R"(, "metadata": {"premiumOpts": ["mic"]}})", Form::strictPublic,
                     "metadata.microphones", "" },
        RecordCase { "bestRangeWidest", "{" + modelNameMember + R"(, "metadata": {"bestRange": {"low": 21, "high": 108}}})", Form::strictPublic,
                     "metadata.bestRange", R"({"low": 21, "high": 108})" },
        RecordCase { "bestRangeOneNote", "{" + privateNamed + R"(, "metadata": {"bestRange": {"low": 60, "high": 60}}})", Form::lenient,
                     "metadata.bestRange", R"({"low": 60, "high": 60})" },
        RecordCase { "bestRangeTooLow", "{" + modelNameMember + R"(, "metadata": {"bestRange": {"low": 20, "high": 60}}})", Form::strictPublic,
                     "metadata.bestRange", "" },
        RecordCase { "bestRangeTooHigh", "{" + modelNameMember + R"(, "metadata": {"bestRange": {"low": 60, "high": 109}}})", Form::strictPublic,
                     "metadata.bestRange", "" },
        RecordCase { "bestRangeReversed", "{" + modelNameMember + R"(, "metadata": {"bestRange": {"low": 70, "high": 60}}})", Form::strictPublic,
                     "metadata.bestRange", "" },
        RecordCase { "bestRangeWithFraction", "{" + modelNameMember + R"(, "metadata": {"bestRange": {"low": 48.0, "high": 60}}})", Form::strictPublic,
                     "metadata.bestRange", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ModelRecords, KeepTheirKeysInOrder)
{
    const auto item = parsedJson (R"({"models": [{"private": true, "cps": 3, "modelName": "Alto", "modelRevision": 2, "modelId": 7,
        "metadata": {"premiumOpts": ["mic"], "attributes": ["soft"], "bestRange": {"high": 70, "low": 50}, "image": "i", "demo": "d",
                     "description": "x", "microphones": [{"tags": [], "option": "mic", "id": "m"}]}}]})");

    EXPECT_EQ (jsonLine (publicWorkspaceModels (item, true, 10)[0]),
               R"({"modelName": "Alto", "modelId": 7, "modelRevision": 2, "cps": 3.0, "private": true, "metadata": {"image": "i", "demo": "d", )"
               R"("description": "x", "microphones": [{"id": "m", "option": "mic", "name": "", "image": "", "description": "", "tags": []}], )"
               R"("bestRange": {"low": 50, "high": 70}, "attributes": ["soft"], "premiumOpts": ["mic"]}})");

    EXPECT_EQ (jsonLine (personalWorkspaceModels (item)[0]),
               R"({"modelId": 7, "modelName": "Alto", "cps": 3, "private": true, "modelRevision": 2, "metadata": {"image": "i", "demo": "d", )"
               R"("description": "x", "attributes": ["soft"], "premiumOpts": ["mic"], "microphones": [{"id": "m", "option": "mic", "name": "", )"
               R"("image": "", "description": "", "tags": []}], "bestRange": {"low": 50, "high": 70}}})");
}

TEST (ModelRecords, KeepAValidPortraitWholeOnlyInThePrivateScope)
{
    const auto portrait = noisyPortrait();
    ASSERT_GT (portrait.length(), 19000) << "a portrait of about 20,000 characters";
    const auto reply = [] (const juce::String& image, bool isPrivate)
    {
        auto item = parsedJson (R"({"modelName": "Alto"})");
        item.getDynamicObject()->setProperty ("private", isPrivate);
        item.getDynamicObject()->setProperty ("metadata", parsedJson ("{}"));
        item["metadata"].getDynamicObject()->setProperty ("image", image);
        return parsedJson ("{\"models\": [" + jsonLine (item) + "]}");
    };
    const auto imageOf = [] (const juce::var& records) { return records[0]["metadata"]["image"].toString(); };

    EXPECT_EQ (imageOf (publicWorkspaceModels (reply (portrait, true), true, 1)), portrait);
    EXPECT_EQ (imageOf (publicWorkspaceModels (reply (portrait, false), false, 1)), portrait.substring (0, 2048));

    // The same length of text that is no 128 x 128 picture.
    const auto other = "data:image/png;base64," + repeated ("A", 2978);
    EXPECT_EQ (imageOf (publicWorkspaceModels (reply (other, true), true, 1)).length(), 2048);
}

TEST (ModelRecords, StopAtTheLimitInTheServicesOrderWithRepeatsKept)
{
    juce::StringArray items;
    for (int i = 0; i < 150; ++i)
        items.add (R"({"modelName": "m", "modelId": )" + juce::String (i % 149) + "}");
    const auto reply = parsedJson ("{\"models\": [" + items.joinIntoString (",") + "]}");

    const auto limited = publicWorkspaceModels (reply, false, 100);
    ASSERT_EQ (limited.size(), 100);
    EXPECT_EQ ((int) limited[0]["modelId"], 0);
    EXPECT_EQ ((int) limited[99]["modelId"], 99);

    const auto all = publicWorkspaceModels (reply, false, 1000);
    ASSERT_EQ (all.size(), 150);
    EXPECT_EQ ((int) all[149]["modelId"], 0) << "the same id twice is kept twice";
}

TEST (ModelRecords, AReplyWithoutAModelListGivesAnEmptyList)
{
    for (const auto* text : { "[]", R"({"models": {"modelName": "x"}})", R"({"models": "x"})" })
    {
        EXPECT_EQ (jsonLine (publicWorkspaceModels (parsedJson (text), false, 10)), "[]") << text;
        EXPECT_EQ (jsonLine (personalWorkspaceModels (parsedJson (text))), "[]") << text;
    }
}

TEST (CatalogueValues, ReadOutsideNumbersWithoutOverflow)
{
    EXPECT_EQ (catalogueValue::integer ("-2147483648"), -2147483647 - 1);
    EXPECT_EQ (catalogueValue::integer ("4294967338"), 42) << "wraps as the framework's reader does";
    EXPECT_EQ (catalogueValue::integer (juce::var (-1e300)), -2147483647 - 1);
    EXPECT_EQ (catalogueValue::integer (juce::var (std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ (catalogueValue::largeInteger ("-9223372036854775808"), std::numeric_limits<juce::int64>::lowest());
    EXPECT_EQ (catalogueValue::largeInteger (juce::var (1e19)), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (catalogueValue::integer (parsedJson ("[1]")), 0);
    EXPECT_EQ (catalogueValue::text (parsedJson (R"({"a": 1})")), "");
}

juce::var parseText (const juce::String& text)
{
    return parseCatalogueJson (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

TEST (CatalogueJson, RefusesWhatTheParserCannotReadSafely)
{
    EXPECT_TRUE (parseText (R"({"a": ["[", {"b": "}}}"}]})").getDynamicObject() != nullptr);
    EXPECT_TRUE (parseText (repeated ("[", 64) + repeated ("]", 64)).isArray());
    EXPECT_TRUE (parseText (repeated ("[", 65) + repeated ("]", 65)).isVoid()) << "nested too deep";
    EXPECT_TRUE (parseText ("[123456789012345678901234567890]").isVoid()) << "a number the parser cannot hold";
    EXPECT_TRUE (parseText ("").isVoid());
    EXPECT_TRUE (parseText ("\"text\"").isVoid());

    for (const auto& bytes : { std::string ("[\"a\xe4\", 1]"), std::string ("[\"\xe0\x80\x80\"]"), std::string ("[\"\xed\xa0\x80\"]"),
                               std::string ("[\"a\"]\0", 6), std::string ("[\"\xf4\x90\x80\x80\"]"), std::string ("[\"\xe2\x82") })
        EXPECT_TRUE (parseCatalogueJson (bytes.data(), bytes.size()).isVoid()) << "no well-formed UTF-8";

    const std::string accented ("[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa4\"]");
    EXPECT_EQ (parseCatalogueJson (accented.data(), accented.size())[0].toString(), juce::String::fromUTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa4"));
}
} // namespace
} // namespace teqo
