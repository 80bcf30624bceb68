#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class AudioPluginAudioProcessor;

namespace teqo
{
// What the import of an audio file as a take uses of the editor. Message thread.
class StandaloneImportEditor
{
public:
    virtual ~StandaloneImportEditor() = default;

    // The clip view's test: no take, arm or take start runs, the processor may take a source now,
    // and the view has its file handler.
    virtual bool mayImportNow() const = 0;
    virtual void clearAudioImportWarning() = 0;
    // The editor's status message.
    virtual void setNotice (const juce::String& text) = 0;
    // The too-long warning: its counter moves on and it expires 8000 ms from now.
    virtual void raiseImportWarning() = 0;
    virtual void repaintClipView() = 0;
    // A new source is in front of the user: the page reads the clip audio again, the clip view
    // refreshes its playback bar, waveform, animation and frame clock, and the process button
    // follows the service and the chosen voice.
    virtual void sourceReplaced() = 0;
};

// Decodes a file as the import reads it: mono, at the processor's rate, within its recording
// limit. On failure the sentence for the user, and `audio` and `seconds` stay as they were.
// Message thread.
juce::Result decodeStandaloneImport (AudioPluginAudioProcessor& processor, const juce::File& file, juce::AudioBuffer<float>& audio,
                                     double& seconds);

// Imports the file as a new take at the end of the standalone timeline; the workspace clip id
// changes exactly when a take was made. The take is named after `name` without its extension
// (a dropped file's own name; its copy is named by a random id), else after the file. Refusals go
// to the editor's and the processor's status messages. Message thread.
void loadStandaloneAudioFile (AudioPluginAudioProcessor& processor, StandaloneImportEditor& editor, const juce::File& file,
                              const juce::String& name);
} // namespace teqo
