#include "utilities/PageEventScript.h"

#include "utilities/JsonText.h"

namespace teqo
{
juce::String pageEventScript (const juce::String& event, const juce::var& payload)
{
    const auto ascii = juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none).withEncoding (juce::JSON::Encoding::ascii);
    const auto payloadText = jsonText (payload, ascii);
    return "window.__JUCE__.backend.emitByBackend(" + jsonText (juce::var (event), ascii) + "," + jsonText (juce::var (payloadText), ascii)
         + ");";
}
} // namespace teqo
