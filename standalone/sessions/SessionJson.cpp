#include "standalone/sessions/SessionJson.h"

#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

namespace teqo::sessionJson
{
int nesting (const juce::String& text)
{
    int depth = 0, deepest = 0;
    juce::juce_wchar quote = 0;
    auto escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (! escaped && c == quote)
                quote = 0;

            escaped = ! escaped && c == '\\';
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return deepest;
}

Read parse (const juce::String& text, juce::var& value)
{
    value = juce::var();

    if (nesting (text) > maxNesting)
        return Read::tooDeep;

    if (! workspaceJson::numbersFit (text))
        return Read::unreadable;

    // Any single value, as a saved property may hold one; text that is no JSON reads as void.
    const auto parsed = parseJsonValue (text);

    if (parsed.isVoid() && text.trim() != "null")
        return Read::unreadable;

    value = parsed;
    return Read::ok;
}

juce::String write (const juce::var& value)
{
    return juce::JSON::toString (value, false);
}
} // namespace teqo::sessionJson
