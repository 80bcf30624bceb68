#pragma once

#include "cloud/JobHandle.h"

namespace teqo
{
// The cloud job a processor runs or last ran, as its saved state carries it so that a reload
// can resume the job instead of creating it twice. Guarded by the processor's cloudJobLock.
struct SavedCloudJob
{
    JobHandle handle;
    bool transportFlac = false;
    juce::var settings;   // the settings selection, without account secrets; void when none
    juce::String clipId;  // workspace clip the job belongs to
    juce::String account; // user name that started it
    juce::int64 startedAt = 0; // milliseconds since 1970-01-01 UTC, 0 when none
};
} // namespace teqo
