#include "account/PublicMediaUrl.h"

namespace teqo
{
bool isCanonicalPublicMediaUrl (const juce::String& url)
{
    const juce::String scheme ("https://");

    if (! url.startsWith (scheme) || url.containsAnyOf ("?#%\\"))
        return false;

    for (auto character = url.getCharPointer(); ! character.isEmpty(); ++character)
        if (*character <= 0x20 || *character == 0x7f)
            return false;

    const auto afterScheme = url.substring (scheme.length());
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false);

    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;

    if (juce::URL (url).getDomain().isEmpty())
        return false;

    const auto path = afterScheme.fromFirstOccurrenceOf ("/", false, false);

    for (const auto& segment : juce::StringArray::fromTokens (path, "/", {}))
        if (segment == "." || segment == "..")
            return false;

    return true;
}
} // namespace teqo
