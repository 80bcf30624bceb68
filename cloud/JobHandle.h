#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The identity of one cloud job: the service's job id (empty until created), the request id
// sent as the idempotency key, and the fingerprint of the audio and settings it was made from.
struct JobHandle
{
    juce::String jobId;
    juce::String requestId;
    juce::String fingerprint;
};
} // namespace teqo
