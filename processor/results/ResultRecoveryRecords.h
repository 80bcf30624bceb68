#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The processor's processed-file recovery record, as the clip records see it: the record
// that lets a missing processed file be fetched again, and the operation that records a
// placed result in it. ProcessedFileRecovery implements it; tests put fakes in its place.
class ResultRecoveryRecords
{
public:
    virtual ~ResultRecoveryRecords() = default;

    // The processor's recovery record, normalised; void when there is none. Message thread
    // or job thread.
    virtual juce::var record() const = 0;

    // Records the processor's current result file as the result of `jobId` when that job
    // may be recovered. Message thread or job thread.
    virtual void rememberProcessedFile (const juce::String& jobId) = 0;

    // Replaces the record with a saved one, normalised (void clears it). Any thread.
    virtual void setRecord (const juce::var& value) = 0;

    // Sets the held record's "sourceHash" (the source file's SHA-256) once the result's file
    // is written; nothing when no record is held. Job thread or message thread.
    virtual void setSourceHash (const juce::String& hash) = 0;
};
} // namespace teqo
