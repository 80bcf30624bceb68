#include "commands/OutsideJson.h"

#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr int maxNesting = 64;

// Walks the text as the framework's parser reads it: strings in double or single quotes with
// backslash escapes, arrays and objects opening a level each.
bool nestsWithinBound (const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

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
        else if ((c == '[' || c == '{') && ++depth > maxNesting)
        {
            return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return true;
}
} // namespace

juce::var parseOutsideJson (const juce::String& text)
{
    if (! nestsWithinBound (text) || ! workspaceJson::numbersFit (text))
        return {};

    return juce::JSON::fromString (text);
}
} // namespace teqo
