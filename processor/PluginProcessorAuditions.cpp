// Auditions: a job's result, the vocal preview, a clone reference or a library demo played
// over the output in place of what it would otherwise carry.

#include "cloud/AudioFileReading.h"
#include "processor/PluginProcessor.h"

bool AudioPluginAudioProcessor::auditionWorkspaceJob (const juce::String& jobId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto blockers = auditionBlockers();

    if (! teqo::inStandaloneProgram (wrapperType) || isBoundToARA() || blockers.processing || blockers.recordData
        || blockers.standaloneRecordStarting || blockers.captureArmed || blockers.recordRequested)
        return false;

    const juce::File resultFile (workspaceJobClip (jobId)["resultPath"].toString());

    if (! juce::File::isAbsolutePath (resultFile.getFullPathName()) || ! resultFile.existsAsFile())
        return false;

    const auto deviceRate = clipPositionSampleRate;
    juce::AudioBuffer<float> audio;
    double durationSeconds = 0.0;

    if (teqo::readStandaloneAudioFile (formatManager, resultFile, deviceRate, audio, durationSeconds, -1.0, true, true,
                                       teqo::NeverCancel())
            .failed())
        return false;

    const std::scoped_lock hold (processorMutex);
    standaloneClipPlaying = false;
    outputResetPending.store (true);
    return auditions.startJob (jobId, std::move (audio), deviceRate);
}

bool AudioPluginAudioProcessor::startPreviewAudio (juce::AudioBuffer<float> audio, double sourceRate, const juce::String& id,
                                                   double startSeconds, bool play)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (captureBlocked.load())
        return false;

    auto prepared = auditions.preparePreview (audio, sourceRate, startSeconds, clipPositionSampleRate);

    if (! prepared.has_value())
        return false;

    const std::scoped_lock hold (processorMutex);
    standaloneClipPlaying = false;

    if (auditions.sharedBus() == nullptr)
        outputResetPending.store (true);

    return auditions.startPreview (std::move (*prepared), id, startSeconds, play, standalonePlaybackVolume.load());
}

void AudioPluginAudioProcessor::pauseWorkspaceJob()
{
    auditions.pauseAll();
}

void AudioPluginAudioProcessor::pauseReferenceClip()
{
    const std::scoped_lock hold (processorMutex);
    auditions.pauseMatching ("clone-reference");
}

void AudioPluginAudioProcessor::pauseLibraryDemo (const juce::String& demoId)
{
    const std::scoped_lock hold (processorMutex);
    auditions.pauseMatching ("library-demo:" + demoId);
}

juce::var AudioPluginAudioProcessor::workspaceJobAudition() const
{
    // Reading only; the lock keeps preparation from moving the audition meanwhile.
    const std::scoped_lock hold (const_cast<teqo::RecursivePriorityMutex&> (processorMutex));
    return auditions.status();
}

juce::var AudioPluginAudioProcessor::workspaceJobClip (const juce::String& jobId) const
{
    return jobId.isEmpty() ? juce::var() : workspace.localResult (jobId);
}

bool AudioPluginAudioProcessor::renderWorkspaceAuditionAudio (juce::AudioBuffer<float>& buffer, bool applyPlaybackVolume) noexcept
{
    return auditions.render (buffer, clipPositionSampleRate, auditionBlockers(), applyPlaybackVolume ? &playbackVolumeRamp : nullptr,
                             standalonePlaybackVolume.load(), outputResetPending);
}

teqo::AuditionBlockers AudioPluginAudioProcessor::auditionBlockers() const noexcept
{
    return { processing.load(), recordData.load(), standaloneRecordStarting.load(), captureArmed.load(),
             recordRequested.load(), isNonRealtime() };
}
