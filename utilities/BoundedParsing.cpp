#include "utilities/BoundedParsing.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace teqo
{
namespace
{
constexpr std::string_view largestInteger = "9223372036854775807";
constexpr std::size_t longestExponent = 9;

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Why a JSON text cannot be given to the framework's parser; empty when it can. The framework's
// parser gathers an integer's digits in a signed 64-bit value and an exponent's in a 32-bit one
// without a check, and recurses once per array or object. Strings may be quoted either way and
// hold escapes; nothing inside them counts.
juce::String jsonRefusal (std::string_view text)
{
    auto depth = 0;
    char quote = 0;
    auto escaped = false;
    char previous = 0, beforePrevious = 0;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return "The text nests arrays and objects deeper than " + juce::String (maxJsonNesting) + " levels.";
        }
        else if (c == ']' || c == '}')
        {
            // A close beyond the top ends the parser's value, so the count never goes below it.
            depth = std::max (0, depth - 1);
        }
        else if (c == '-')
        {
            // The framework's parser takes whatever follows a minus sign (after white space) as
            // the number's first digit, a letter or a quote too.
            auto next = i + 1;

            while (next < text.size() && (text[next] == ' ' || (text[next] >= 9 && text[next] <= 13)))
                ++next;

            if (next >= text.size() || ! isDigit (text[next]))
                return "The text holds a minus sign without a number.";
        }
        else if (isDigit (c) && ! isDigit (previous) && previous != '.')
        {
            const auto isExponent = previous == 'e' || previous == 'E'
                                 || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'));
            auto start = i;

            // Leading zeros add nothing to an exponent.
            if (isExponent)
                while (start < text.size() && text[start] == '0')
                    ++start;

            const auto longest = isExponent ? longestExponent : largestInteger.size();
            auto stop = start;

            while (stop < text.size() && isDigit (text[stop]) && stop - start <= longest)
                ++stop;

            const auto digits = text.substr (start, stop - start);

            if (digits.size() > longest || (! isExponent && digits.size() == longest && digits > largestInteger))
                return "The text holds a number too long to read.";
        }

        beforePrevious = previous;
        previous = c;
    }

    return {};
}

// "Start: detail." from a parser's terse error, or "Start." without one.
juce::String sentence (const juce::String& start, const juce::String& detail)
{
    const auto trimmed = detail.trim().trimCharactersAtEnd (".");
    return trimmed.isEmpty() ? start + "." : start + ": " + trimmed + ".";
}

// The text's bytes, counted without walking its characters (which trusts their encoding).
std::string_view bytesOf (const juce::String& text)
{
    return { text.toRawUTF8() };
}

constexpr auto notUtf8 = "The text is not UTF-8.";

//==============================================================================
// The walk of an XML text as the framework's XmlDocument reads it. Wherever the two could read
// the text differently the walk errs towards counting an element the parser would not open, or
// refuses the text, never the other way.
class XmlNestingWalk
{
public:
    XmlNestingWalk (std::string_view textToWalk, int deepest) : text (textToWalk), maxDepth (deepest) {}

    // Empty when the parser will open at most maxDepth nested elements; else why not.
    juce::String refusal()
    {
        // The walk cannot follow every way the parser recovers from a faulty tag (the rest of a
        // tag it gives up on becomes text, quotes and all), so an instruction anywhere past the
        // prologue may be one the parser meets inside an element, where it reads for ever.
        if (text.find ("<?", afterPrologue()) != end)
        {
            refuseInstruction();
            return why;
        }

        // For the same reason every entity is checked wherever it stands: a faulty one the parser
        // meets makes it read past the end of the text.
        for (auto found = text.find ('&'); found != end && why.isEmpty(); found = text.find ('&', found + 1))
        {
            position = found;
            skipEntity();
        }

        position = 0;

        while (position < text.size() && why.isEmpty())
        {
            const auto c = text[position];

            if (c == '&')
                skipEntity();
            else if (c == '<')
                markup();
            else
                ++position;
        }

        return why;
    }

private:
    static constexpr std::size_t end = std::string_view::npos;

    std::string_view text;
    int maxDepth;
    int depth = 0;
    std::size_t position = 0;
    juce::String why;

    static bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    static bool isAscii (char c) noexcept
    {
        return (static_cast<unsigned char> (c) & 0x80) == 0;
    }

    // The framework's identifier characters; only asked of ASCII characters.
    static bool isIdentifier (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
    }

    bool at (std::size_t where, std::string_view token) const noexcept
    {
        return where <= text.size() && text.substr (where, token.size()) == token;
    }

    char charAt (std::size_t where) const noexcept
    {
        return where < text.size() ? text[where] : '\0';
    }

    // Moves past the token's end; the walk ends where the parser runs out of input.
    void skipPast (std::size_t from, std::string_view closing)
    {
        const auto found = text.find (closing, from);
        position = found == end ? text.size() : found + closing.size();
    }

    // White space and comments, as the parser skips them between an element's parts.
    std::size_t afterGaps (std::size_t where)
    {
        for (;;)
        {
            while (where < text.size() && isSpace (text[where]))
                ++where;

            if (at (where, "<?"))
            {
                refuseInstruction();
                return text.size();
            }

            if (! at (where, "<!--"))
                return where;

            const auto found = text.find ("-->", where + 4);
            where = found == end ? text.size() : found + 3;
        }
    }

    // Past the white space, comments and instructions before the first element.
    std::size_t afterPrologue() const
    {
        std::size_t where = 0;

        for (;;)
        {
            while (where < text.size() && isSpace (text[where]))
                ++where;

            const auto closing = at (where, "<!--") ? std::string_view ("-->") : at (where, "<?") ? std::string_view ("?>") : std::string_view();

            if (closing.empty())
                return where;

            const auto found = text.find (closing, where + 2);
            where = found == end ? text.size() : found + closing.size();
        }
    }

    // The parser reads a processing instruction inside an element, followed by text, for ever;
    // saved data holds none after its declaration.
    void refuseInstruction()
    {
        why = "The document holds a processing instruction, which saved data never does.";
    }

    void refuseNonAscii()
    {
        why = "The document holds markup that is not ASCII.";
    }

    // The five named entities and numeric references are fixed in length and hold no quote or
    // angle bracket. Every other form makes the parser search for the next ";" (over quotes and
    // tags) and parse what it skipped as elements, so it is refused.
    void skipEntity()
    {
        auto p = position + 1;

        for (const std::string_view name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (equalsIgnoringCase (text.substr (p, name.size()), name))
            {
                position = p + name.size();
                return;
            }
        }

        if (charAt (p) == '#')
        {
            const auto hex = charAt (p + 1) == 'x' || charAt (p + 1) == 'X';
            p += hex ? 2 : 1;
            juce::int64 code = 0;
            std::size_t digits = 0;

            for (; digits <= (hex ? 8u : 12u) && p < text.size() && text[p] != ';'; ++p, ++digits)
            {
                const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[p])
                                       : (isDigit (text[p]) ? text[p] - '0' : -1);

                if (value < 0)
                    break;

                code = code * (hex ? 16 : 10) + value;
            }

            if (charAt (p) == ';' && digits > 0 && digits <= (hex ? 8u : 12u) && code > 0 && code <= 0x10ffff
                && (code < 0xd800 || code > 0xdfff))
            {
                position = p + 1;
                return;
            }
        }

        why = "The document holds an entity that saved data never holds.";
    }

    void markup()
    {
        if (at (position, "<!--"))
            skipPast (position + 4, "-->");
        else if (at (position, "<?"))
        {
            if (depth > 0)
                return refuseInstruction();

            skipPast (position + 2, "?>");
        }
        else if (at (position, "<![CDATA["))
            skipPast (position + 9, "]]>");
        else if (at (position, "</"))
        {
            depth = std::max (0, depth - 1);
            skipPast (position + 2, ">");
        }
        else
            startTag();
    }

    void startTag()
    {
        auto p = position + 1;

        if (! isIdentifier (charAt (p)))
        {
            if (! isAscii (charAt (p)))
                return refuseNonAscii();

            p = afterGaps (p);

            if (why.isNotEmpty())
                return;

            if (! isAscii (charAt (p)))
                return refuseNonAscii();

            // No name: the parser ends the enclosing element here. Counting it open still is safe.
            if (! isIdentifier (charAt (p)))
            {
                ++position;
                return;
            }
        }

        while (isIdentifier (charAt (p)))
            ++p;

        for (;;)
        {
            p = afterGaps (p);
            const auto c = charAt (p);

            if (why.isNotEmpty())
                return;

            if (p >= text.size())
            {
                position = text.size();
                return;
            }

            if (c == '/' && charAt (p + 1) == '>')
            {
                position = p + 2;
                return;
            }

            if (c == '>')
            {
                position = p + 1;

                if (++depth > maxDepth)
                    why = "The document nests elements deeper than " + juce::String (maxDepth) + " levels.";

                return;
            }

            if (! isAscii (c))
                return refuseNonAscii();

            // Anything else ends the element's markup without children; the parser goes on
            // reading the enclosing element's content from here.
            if (! isIdentifier (c))
            {
                position = p;
                return;
            }

            while (isIdentifier (charAt (p)))
                ++p;

            p = afterGaps (p);

            if (why.isNotEmpty())
                return;

            if (! isAscii (charAt (p)))
                return refuseNonAscii();

            if (charAt (p) != '=')
            {
                position = p;
                return;
            }

            p = afterGaps (p + 1);
            const auto quote = charAt (p);

            if (why.isNotEmpty())
                return;

            if (! isAscii (quote))
                return refuseNonAscii();

            if (quote != '"' && quote != '\'')
            {
                position = p;
                return;
            }

            for (++p; p < text.size() && text[p] != quote;)
            {
                if (text[p] != '&')
                {
                    ++p;
                    continue;
                }

                position = p;
                skipEntity();

                if (why.isNotEmpty())
                    return;

                p = position;
            }

            // An open quote at the end: the parser runs out of input inside it.
            if (p >= text.size())
            {
                position = text.size();
                return;
            }

            ++p;
        }
    }
};
} // namespace

juce::Result checkJsonText (const juce::String& text)
{
    const auto bytes = bytesOf (text);

    if (! isWellFormedUtf8 (bytes.data(), bytes.size()))
        return juce::Result::fail (notUtf8);

    const auto why = jsonRefusal (bytes);
    return why.isEmpty() ? juce::Result::ok() : juce::Result::fail (why);
}

bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept
{
    const auto* text = static_cast<const juce::uint8*> (data);

    for (std::size_t i = 0; i < size;)
    {
        const auto lead = text[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const std::size_t extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;

        if (extra == 0 || lead > 0xf4 || extra >= size - i)
            return false;

        juce::uint32 code = lead & (0x3fu >> extra);

        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (text[i + k] & 0x3fu);
        }

        constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

juce::String textFromUtf8 (const void* bytes, std::size_t size)
{
    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (bytes, size))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (bytes), (int) size);
}

juce::Result parseJson (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (const auto checked = checkJsonText (text); checked.failed())
        return checked;

    juce::var parsed;
    const auto outcome = juce::JSON::parse (text, parsed);

    if (outcome.failed())
        return juce::Result::fail (sentence ("The text is no JSON", outcome.getErrorMessage()));

    result = std::move (parsed);
    return juce::Result::ok();
}

juce::var parseJson (const juce::String& text)
{
    juce::var result;
    parseJson (text, result);
    return result;
}

juce::var parseJsonValue (const juce::String& text)
{
    if (checkJsonText (text).failed())
        return {};

    return juce::JSON::fromString (text);
}

juce::var copyThroughJson (const juce::var& value)
{
    if (value.isVoid())
        return {};

    return parseJsonValue (juce::JSON::toString (value, true));
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, int maxDepth, juce::String* error)
{
    const auto refuse = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;

        return std::unique_ptr<juce::XmlElement>();
    };

    if (const auto bytes = bytesOf (text); ! isWellFormedUtf8 (bytes.data(), bytes.size()))
        return refuse (notUtf8);

    // Outside data never needs a document type: one can only be there to define entities.
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return refuse ("The document declares a document type, which saved data never does.");

    if (const auto why = XmlNestingWalk (bytesOf (text), maxDepth).refusal(); why.isNotEmpty())
        return refuse (why);

    juce::XmlDocument document (text);
    auto parsed = document.getDocumentElement();

    if (parsed == nullptr)
        return refuse (sentence ("The document is no XML", document.getLastParseError()));

    return parsed;
}
} // namespace teqo
