#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// A voice model pinned to a revision as a new object ("id", "revision", optional
// "microphone_id"), or void when unacceptable. Pure; any thread.
juce::var modelReference (const juce::var& reference);
} // namespace teqo
