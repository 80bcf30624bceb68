#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The enhanced-quality offers of a processing-access reply's "processing_quality" part:
// {"schema_version": 1, "modes": {...}} where "modes" holds only the enabled, valid entries of
// "clone", "clone_doubles" and "clone_harmony". Idempotent. Pure; any thread.
juce::var processingQualityPolicy (const juce::var& policy);

// The stored access object built from a parsed "/v1/processing-access" reply (void when the
// request failed): "schema_version" 1, "choir", and, for a schema 1 reply, "source_cleanup"
// (when its own schema is 1) and "processing_quality". Pure; any thread.
juce::var processingAccessFromReply (const juce::var& reply);
} // namespace teqo
