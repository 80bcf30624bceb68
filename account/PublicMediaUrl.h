#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// True when the URL is an acceptable public media address: "https://" in lower case, none of
// "?#%\", no space, control character or DEL, a non-empty authority without "@" whose
// domain the framework's URL parser finds, and no "." or ".." path segment. No host is
// singled out. Pure; any thread.
bool isCanonicalPublicMediaUrl (const juce::String& url);
} // namespace teqo
