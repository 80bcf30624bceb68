// Arbitrary bytes as outside JSON and XML: the bounded parsers must refuse whatever the
// framework's recursive parsers could not take (nesting past the bound, numbers past 64 bits,
// entities that move the parser) before those see it, so nothing here may overflow a stack,
// crash or behave undefined, and what they accept is nested within the bound.
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
int depthOf (const juce::var& value)
{
    auto deepest = 0;

    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            deepest = std::max (deepest, depthOf (element));

    if (const auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = std::max (deepest, depthOf (property.value));

    return value.isArray() || value.isObject() ? deepest + 1 : 0;
}

int depthOf (const juce::XmlElement& element)
{
    auto deepest = 0;

    for (const auto* child : element.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));

    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Outside bytes become text only when they are well-formed UTF-8, and then unchanged.
    const auto text = teqo::textFromUtf8 (data, size);

    if (text.isNotEmpty() && (std::strlen (text.toRawUTF8()) != size || std::memcmp (text.toRawUTF8(), data, size) != 0))
        std::abort();

    for (const auto& parsed : { teqo::parseJson (text), teqo::parseJsonValue (text) })
    {
        if (depthOf (parsed) > teqo::maxJsonNesting)
            std::abort();

        [[maybe_unused]] const auto copy = teqo::copyThroughJson (parsed);
    }

    constexpr int xmlDepth = 32;

    if (const auto element = teqo::parseXml (text, xmlDepth))
        if (depthOf (*element) > xmlDepth)
            std::abort();

    return 0;
}
