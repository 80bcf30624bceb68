#include "utilities/PageEventScript.h"

namespace teqo
{
juce::String pageEventScript (const juce::String& event, const juce::var& payload)
{
    const auto ascii = juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none).withEncoding (juce::JSON::Encoding::ascii);
    const auto payloadText = juce::JSON::toString (payload, ascii);
    return "window.__JUCE__.backend.emitByBackend(" + juce::JSON::toString (juce::var (event), ascii) + ","
         + juce::JSON::toString (juce::var (payloadText), ascii) + ");";
}
} // namespace teqo
