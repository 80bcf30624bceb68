#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The one parse of outside JSON text in the page commands (the page's tag lists, the service's
// support replies): any JSON value may stand at the top. Text nested deeper than 64 arrays and
// objects, or holding a number the framework's parser would overflow on, never reaches the
// framework's recursive parser. Void when refused or no JSON. Any thread.
juce::var parseOutsideJson (const juce::String& text);
} // namespace teqo
