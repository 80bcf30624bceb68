// An audio file becoming a take: decoded as a take is read, appended after the last clip of the
// standalone timeline, and stored there as an import.

#include "editor/StandaloneAudioFileImport.h"

#include "cloud/AudioFileReading.h"
#include "cloud/SessionAudio.h"
#include "editor/WarmResume.h"
#include "processor/PluginProcessor.h"
#include "processor/timeline/CapturedClipTimeline.h"

namespace teqo
{
namespace
{
void clearPlayingMark (juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.hasValue())
        return;

    auto info = *position;
    info.setIsPlaying (false);
    position = info;
}

// The decoded audio becomes the processor's source: a new clip with no result, reading its
// audio from `file` from now on.
void takeSource (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>& audio, double seconds, const juce::File& file)
{
    const std::scoped_lock hold (processor.processorMutex);

    processor.rememberLocalClip();
    processor.beginWorkspaceSource (true, processor.isStandaloneMainProcessor());
    processor.workspaceImportedAudio = true;

    const auto samples = audio.getNumSamples();
    juce::AudioBuffer<float> noResult;

    {
        const AudioThreadGate::Replacement replacing (processor.clipAudioGate);
        std::swap (processor.recordBuffer, audio);
        processor.recordBufferStorage.free();
        processor.recordBufferLen.store (samples);
        std::swap (processor.processedBuffer, noResult);
        processor.processedGeneration.fetch_add (1);
        processor.processedAvailable.store (false);
        processor.processedPlaced = false;
        processor.startPos.change (clearPlayingMark);
        clearPlayingMark (processor.endPos);
    }

    processor.standaloneClipDuration = seconds;
    processor.processedRecordingFilePath = juce::String();
    processor.userRecordingFilePath = file.getFullPathName();
    processor.placeStandaloneClipAtEnd();

    // A refusal of an earlier try (a full timeline, a file that did not decode) no longer holds.
    processor.processingNotice.clear();
    processor.statusMessage.clear();
}
} // namespace

juce::Result decodeStandaloneImport (AudioPluginAudioProcessor& processor, const juce::File& file, juce::AudioBuffer<float>& audio,
                                     double& seconds)
{
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0;
    const auto limit = processor.recordingLimitSeconds.load();

    // The take reads this very file from now on and a session saves it as it is.
    if (const auto holdable = sessionAudio::check (processor.formatManager, file); holdable.failed())
        return holdable;

    // Mono, so at most 128 MiB of float samples whatever the file holds.
    return readStandaloneAudioFile (processor.formatManager, file, rate, audio, seconds, limit < 0 ? -1.0 : (double) limit, false, true,
                                    [] { return true; });
}

void loadStandaloneAudioFile (AudioPluginAudioProcessor& processor, StandaloneImportEditor& editor, const juce::File& file,
                              const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! editor.mayImportNow())
        return;

    editor.clearAudioImportWarning();

    juce::AudioBuffer<float> audio;
    double seconds = 0.0;

    if (const auto decoded = decodeStandaloneImport (processor, file, audio, seconds); decoded.failed())
    {
        const auto message = decoded.getErrorMessage();
        editor.setNotice (message);

        if (warmResume::isTooLongFileNotice (message))
            editor.raiseImportWarning();

        processor.processingNotice = message;
        editor.repaintClipView();
        return;
    }

    if (! processor.canAppendStandaloneClip())
    {
        editor.setNotice (processor.statusMessage);
        return;
    }

    takeSource (processor, audio, seconds, file);
    processor.retainCapturedClip();

    if (auto* timeline = dynamic_cast<CapturedClipTimeline*> (processor.captureTimeline.get()); timeline != nullptr && name.isNotEmpty())
        if (auto* take = timeline->activeClip(); take != nullptr && take->id == processor.workspace.getClipId())
            take->name = juce::File::createFileWithoutCheckingPath (name).getFileNameWithoutExtension();

    editor.sourceReplaced();
}
} // namespace teqo
