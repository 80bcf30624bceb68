#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// A processed-file recovery record in its one stored form: "jobId", "clipId", "account",
// "sourcePath", "resultPath", "sourceHash", "sourceRevision", "settingsRevision" as texts,
// then the optional "jobClipId", "araRenderStart" with "araRenderDuration" and
// "renderOutputChannels". Void when the value is not an object, names no recoverable job,
// clip, account or file, or holds a damaged optional value; a channel count other than the
// int 1 or 2 is dropped. Every reader of a stored or received record applies it. Pure; any
// thread.
juce::var savedResultRecovery (const juce::var& record);
} // namespace teqo
