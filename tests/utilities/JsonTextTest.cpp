#include "utilities/JsonText.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using Spacing = juce::JSON::Spacing;
using Encoding = juce::JSON::Encoding;
using workspaceJson::object;

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Values that reach every branch of the writer: nesting, empty containers, every escape, text of
// one to four bytes a character, numbers whole and not, and the framework's odd cases.
std::vector<std::pair<const char*, juce::var>> values()
{
    juce::Array<juce::var> mixed { 1, juce::var(), juce::var (true), juce::var ("two"), juce::var (2.5) };
    return {
        { "null", juce::var() },
        { "undefined", juce::var::undefined() },
        { "booleans", juce::Array<juce::var> { true, false } },
        { "integers", juce::Array<juce::var> { 0, -7, juce::var ((juce::int64) 1 << 40), juce::var ((juce::int64) -3) } },
        { "doubles", juce::Array<juce::var> { 0.1, 1.0, -2.5e-7, 1.0e21, 3.14159265358979, 1.0 / 3.0 } },
        { "notFinite", juce::Array<juce::var> { std::numeric_limits<double>::infinity(), std::nan ("") } },
        { "emptyContainers", object ({ { "a", juce::Array<juce::var>() }, { "o", object ({}) }, { "s", "" } }) },
        { "escapes", juce::String ("quote \" backslash \\ b\b f\f t\t r\r n\n bell\a unit\x1f del\x7f slash /") },
        { "unicode", utf8 ("caf\xc3\xa9 \xe2\x80\x99 \xe6\xad\x8c \xf0\x9f\x8e\xa4 end") },
        { "unicodeKeys", object ({ { "k\xc3\xa9y", 1 }, { "plain", utf8 ("\xc3\xa9") } }) },
        { "nested", object ({ { "clip", object ({ { "id", "c-1" }, { "takes", juce::Array<juce::var> { mixed, object ({ { "x", mixed } }) } } }) },
                              { "list", mixed },
                              { "deep", juce::Array<juce::var> { juce::Array<juce::var> { juce::Array<juce::var> { 1 } } } } }) },
    };
}

TEST (JsonText, MatchesTheFrameworkByteForByte)
{
    for (const auto spacing : { Spacing::none, Spacing::singleLine, Spacing::multiLine })
        for (const auto encoding : { Encoding::utf8, Encoding::ascii })
            for (const auto decimals : { 15, 4 })
                for (const auto indent : { 0, 3 })
                {
                    const auto options = juce::JSON::FormatOptions {}
                                             .withSpacing (spacing)
                                             .withEncoding (encoding)
                                             .withMaxDecimalPlaces (decimals)
                                             .withIndentLevel (indent);
                    for (const auto& [name, value] : values())
                        EXPECT_EQ (jsonText (value, options), juce::JSON::toString (value, options))
                            << name << " spacing " << (int) spacing << " encoding " << (int) encoding << " decimals "
                            << decimals << " indent " << indent;
                }
}

TEST (JsonText, AsciiFormCarriesOnlyAscii)
{
    const auto options = juce::JSON::FormatOptions {}.withSpacing (Spacing::none).withEncoding (Encoding::ascii);
    const auto text = jsonText (utf8 ("\xf0\x9f\x8e\xa4\xc3\xa9"), options);
    EXPECT_EQ (text, "\"\\ud83c\\udfa4\\u00e9\"");
    EXPECT_EQ (juce::JSON::fromString (text).toString(), utf8 ("\xf0\x9f\x8e\xa4\xc3\xa9"));
}
} // namespace
} // namespace teqo
