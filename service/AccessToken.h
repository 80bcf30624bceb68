#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// An access token fit to go into an "Authorization: Bearer" header and into the stored session:
// 1 to 512 code points and no control character (C0, DEL or C1). Every token read from a reply
// or a file passes this before it is used or stored. Any thread.
bool validAccessToken (const juce::String& token);
} // namespace teqo
