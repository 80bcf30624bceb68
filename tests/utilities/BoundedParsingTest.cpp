#include "utilities/BoundedParsing.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
using test::repeated;

// Arrays nested `levels` deep, closed again.
juce::String nestedArrays (int levels)
{
    return repeated ("[", levels) + repeated ("]", levels);
}

//==============================================================================
struct JsonCase
{
    const char* name;
    juce::String text;
    bool accepted;
    juce::String refusal; // the start of the message when refused
};

void PrintTo (const JsonCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoundedJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P (BoundedJson, RefusesWhatTheFrameworkCannotParseSafely)
{
    const auto& c = GetParam();
    juce::var parsed;
    const auto result = parseJson (c.text, parsed);

    EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();

    if (c.accepted)
    {
        EXPECT_FALSE (parsed.isVoid());
        EXPECT_EQ (parseJson (c.text).isVoid(), false);
    }
    else
    {
        EXPECT_TRUE (parsed.isVoid()) << "nothing is handed on";
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.refusal)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (".")) << "a full sentence";
        EXPECT_TRUE (parseJsonValue (c.text).isVoid() || c.refusal.startsWith ("The text is no JSON"));
    }
}

const auto tooDeepMessage = "The text nests arrays and objects deeper than 64 levels.";
const auto longNumber = "The text holds a number too long to read.";

INSTANTIATE_TEST_SUITE_P (
    Texts, BoundedJson,
    ::testing::Values (
        JsonCase { "sixtyFourLevels", nestedArrays (64), true, {} },
        JsonCase { "sixtyFiveLevels", nestedArrays (65), false, tooDeepMessage },
        // A service reply of two megabytes of brackets would overflow the parser's stack.
        JsonCase { "twoMegabytesOfBrackets", repeated ("[", 2 * 1024 * 1024), false, tooDeepMessage },
        JsonCase { "objectsCountToo", repeated ("{\"a\":", 65) + "1" + repeated ("}", 65), false, tooDeepMessage },
        JsonCase { "mixedNesting", repeated ("{\"a\":[", 33) + repeated ("]}", 33), false, tooDeepMessage },
        JsonCase { "bracketsInAStringDoNotCount", "[\"" + repeated ("[", 1000) + "\"]", true, {} },
        JsonCase { "anEscapedQuoteDoesNotEndTheString", "[\"\\\"" + repeated ("[", 1000) + "\"]", true, {} },
        JsonCase { "singleQuotedStringsToo", "['" + repeated ("{", 1000) + "\"']", true, {} },
        JsonCase { "anEscapedBackslashEndsTheString", "[\"\\\\\"" + repeated ("[", 65), false, tooDeepMessage },
        JsonCase { "closesBeforeTheStartDoNotLowerTheCount", repeated ("]", 100) + repeated ("[", 65), false, tooDeepMessage },
        JsonCase { "closedLevelsAreFreedAgain", "[" + repeated (nestedArrays (60) + ",", 100) + "1]", true, {} },
        JsonCase { "largestInteger", "[9223372036854775807, -9223372036854775807]", true, {} },
        JsonCase { "integerBeyondSixtyFourBits", "[9223372036854775808]", false, longNumber },
        JsonCase { "twentyDigitsBeforeAFraction", "[12345678901234567890.5]", false, longNumber },
        JsonCase { "longFractionsAreFine", "[0." + repeated ("9", 400) + "]", true, {} },
        JsonCase { "nineDigitExponent", "[1e123456789]", true, {} },
        JsonCase { "tenDigitExponent", "[1e+1234567890]", false, longNumber },
        JsonCase { "zerosBeforeALongExponent", "[1e" + repeated ("0", 30) + "1234567890]", false, longNumber },
        JsonCase { "zerosBeforeAShortExponent", "[1e" + repeated ("0", 30) + "12]", true, {} },
        JsonCase { "digitsInStringsAreText", "[\"" + repeated ("9", 40) + "\"]", true, {} },
        JsonCase { "aLetterAfterAMinusSign", "[-g9223372036854775807]", false, "The text holds a minus sign without a number." },
        JsonCase { "aSpacedNegativeNumber", "[- 12, 1e-5]", true, {} },
        JsonCase { "aMinusSignInAText", R"(["-]99999999999999999999"])", true, {} },
        JsonCase { "aDoubleQuoteInSingleQuotes", R"(['"', 99999999999999999999])", false, longNumber },
        JsonCase { "notJson", "{not json", false, "The text is no JSON" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (BoundedJson, CopiesAreDeepAndAnyValueParses)
{
    const auto original = parseJson (R"({"a": {"b": [1, 2]}, "c": "text"})");
    auto copy = copyThroughJson (original);
    copy.getDynamicObject()->getProperty ("a").getDynamicObject()->setProperty ("b", 3);

    EXPECT_EQ (juce::JSON::toString (original["a"]["b"], true), "[1, 2]") << "the copy shares nothing";
    EXPECT_EQ (copyThroughJson ("text").toString(), "text");
    EXPECT_EQ ((int) parseJsonValue ("42"), 42);
    EXPECT_TRUE (parseJson ("42").isVoid()) << "the top level of an outside document is an object or an array";
}

TEST (BoundedText, OutsideBytesBecomeTextOnlyAsWellFormedUtf8)
{
    const struct
    {
        const char* name;
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "ASCII", "{\"a\": 1}", true },
        { "two-, three- and four-byte sequences", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { "a lone continuation byte", "[\xb2\xb2]", false },
        { "a sequence cut at the end", "[\"\xe2\x82", false },
        { "an overlong slash", "\xc0\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a zero byte", std::string ("a\0b", 3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed);

        const auto text = textFromUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), c.wellFormed ? c.bytes : std::string());
    }
}

//==============================================================================
struct XmlCase
{
    const char* name;
    juce::String text;
    bool accepted;
    juce::String refusal;
};

void PrintTo (const XmlCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoundedXml : public ::testing::TestWithParam<XmlCase> {};

constexpr int xmlDepth = 8;

TEST_P (BoundedXml, CountsElementsAsTheParserOpensThem)
{
    const auto& c = GetParam();
    juce::String error;
    const auto parsed = parseXml (c.text, xmlDepth, &error);

    EXPECT_EQ (parsed != nullptr, c.accepted) << error;

    if (! c.accepted)
    {
        EXPECT_TRUE (error.startsWith (c.refusal)) << error;
        EXPECT_TRUE (error.endsWith (".")) << "a full sentence";
    }
}

juce::String nestedElements (int levels, const juce::String& open = "<a>")
{
    return "<r>" + repeated (open, levels - 1) + repeated ("</a>", levels - 1) + "</r>";
}

const auto tooDeep = "The document nests elements deeper than 8 levels.";

INSTANTIATE_TEST_SUITE_P (
    Documents, BoundedXml,
    ::testing::Values (
        XmlCase { "atTheLimit", "<?xml version=\"1.0\"?>\n" + nestedElements (8), true, {} },
        XmlCase { "oneLevelTooDeep", nestedElements (9), false, tooDeep },
        // Enough levels to overflow the parser's stack if it ever saw them.
        XmlCase { "twoHundredThousandLevels", nestedElements (200000), false, tooDeep },
        XmlCase { "slashAngleInTextClosesNothing", "<r>" + repeated ("<a>/>", 10) + "</r>", false, tooDeep },
        XmlCase { "slashAngleInAttributesClosesNothing", "<r>" + repeated ("<a v=\"/>\">", 10) + "</r>", false, tooDeep },
        XmlCase { "selfClosingElementsOpenNothing", "<r>" + repeated ("<a v='1'/>", 100) + "</r>", true, {} },
        XmlCase { "commentsOpenNothing", "<r><!--" + repeated ("<a>", 100) + "--></r>", true, {} },
        XmlCase { "characterDataOpensNothing", "<r><![CDATA[" + repeated ("<a>", 100) + "]]></r>", true, {} },
        XmlCase { "attributeValuesOpenNothing", "<r v=\"" + repeated ("<a>", 100) + "\"/>", true, {} },
        XmlCase { "anUnquotedValueEndsTheTagButNotTheCount", "<r><a b\"c>" + repeated ("<a>", 10) + "\"</r>", false, tooDeep },
        XmlCase { "aNamelessTagCountsItsElements", "<r>< " + repeated ("<a>", 10) + "</r>", false, tooDeep },
        XmlCase { "aCommentBeforeTheNameIsSkipped", "<r>" + repeated ("<<!-- x -->a>", 10) + "</r>", false, tooDeep },
        XmlCase { "predefinedEntitiesAndReferences", "<r v=\"&quot;&amp;&lt;&#65;&#x42;\">&gt;&apos;</r>", true, {} },
        XmlCase { "anEntityThatSkipsQuotes", "<r v=\"&x\" w='; \" >" + repeated ("<a>", 10) + "'/>", false,
                  "The document holds an entity" },
        XmlCase { "anEntityParsedAsElements", "<r>&<a><a>;</r>", false, "The document holds an entity" },
        XmlCase { "aNullCharacterReference", "<r>&#0;</r>", false, "The document holds an entity" },
        // The framework's parser reads this for ever.
        XmlCase { "anInstructionInsideAnElement", "<r><?x?>text</r>", false, "The document holds a processing instruction" },
        // A tag the parser gives up on half-way leaves its rest as text: the quoted instruction is in it.
        XmlCase { "anInstructionInAFaultyTag", "<r><a n </l=\"<?x?>y\"/></r>", false, "The document holds a processing instruction" },
        // The parser steps over the end of the text after the unfinished reference.
        XmlCase { "anUnfinishedReferenceInAFaultyTag", "<r><a n </l=\"&#x", false, "The document holds an entity" },
        XmlCase { "anInstructionAfterTheRoot", "<r/><?x?>text", false, "The document holds a processing instruction" },
        XmlCase { "anInstructionBeforeTheRoot", "<?xml version=\"1.0\"?><?other?><r/>", true, {} },
        XmlCase { "aDocumentType", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>", false, "The document declares" },
        XmlCase { "markupThatIsNotAscii", juce::String::fromUTF8 ("<r>\xc2\xa0</r><r\xc2\xa0v=\"1\">"), false,
                  "The document holds markup that is not ASCII." },
        XmlCase { "textThatIsNotAscii", juce::String::fromUTF8 ("<r v=\"\xc3\xa9\">\xc3\xa9</r>"), true, {} },
        XmlCase { "notXml", "text without markup", false, "The document is no XML" }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
} // namespace teqo
