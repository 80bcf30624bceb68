#pragma once

#include "cloud/SavedResultRecovery.h"
#include "processor/results/ResultRecoveryRecords.h"

#include <juce_core/juce_core.h>


class AudioPluginAudioProcessor;

namespace teqo
{
// The processor's recovery record: the job, clip, account and source audio that produced its
// processed file, so that a missing file can be fetched again. Guarded by the processor's
// cloudJobLock.
class ProcessedFileRecovery final : public ResultRecoveryRecords
{
public:
    explicit ProcessedFileRecovery (AudioPluginAudioProcessor& owner) : processor (owner) {}

    juce::var record() const override;

    // Records the processor's current processed file as the result of `jobId` when that job
    // is one of the workspace's own succeeded jobs for this clip; leaves an existing record of
    // this clip's same file alone. The job ran under the saved cloud job's account, or under the
    // signed-in one when that names none. Message thread or job thread.
    void rememberProcessedFile (const juce::String& jobId) override;

    // Replaces the record with the normalised `value` (void clears it). Any thread.
    void setRecord (const juce::var& value) override;

    void setSourceHash (const juce::String& hash) override;

private:
    AudioPluginAudioProcessor& processor;
    juce::var current;
};
} // namespace teqo
