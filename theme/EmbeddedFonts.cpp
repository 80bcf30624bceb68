#include "theme/EmbeddedFonts.h"

#include <TeqoFonts.h>

#include <mutex>

namespace teqo
{
juce::Typeface::Ptr embeddedTypeface (const char* resourceName)
{
    // The font engine's face list is shared, so faces are made one at a time.
    static std::mutex creation;
    const std::scoped_lock lock (creation);

    for (int i = 0; i < TeqoFonts::namedResourceListSize; ++i)
    {
        if (juce::String (TeqoFonts::originalFilenames[i]) != resourceName)
            continue;

        int size = 0;
        const auto* data = TeqoFonts::getNamedResource (TeqoFonts::namedResourceList[i], size);
        if (data != nullptr && size > 0)
            return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    jassertfalse; // the build embeds every face the code asks for
    return nullptr;
}
} // namespace teqo
