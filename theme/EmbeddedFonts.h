#pragma once

#include <juce_graphics/juce_graphics.h>

namespace teqo
{
// Makes a typeface from the embedded font resource of that file name ("inter.ttf" and the
// like); null when the build carries no such resource. Creation is serialised, so callers that
// keep the result in a function-local constant may first ask from several threads at once.
juce::Typeface::Ptr embeddedTypeface (const char* resourceName);
} // namespace teqo
