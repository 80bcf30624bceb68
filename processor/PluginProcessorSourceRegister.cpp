// The register of the recorded vocal, as the page shows it.

#include "processor/PluginProcessor.h"

juce::var AudioPluginAudioProcessor::sourceRegisterState()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto samples = recordBufferLen.load();
    const auto recording = userRecordingFilePath.isNotEmpty() ? juce::File (userRecordingFilePath) : juce::File();
    const auto takeUnderWay = recordData.load() || captureArmed.load() || recordRequested.load() || standaloneRecordStarting.load();

    // Any change of clip, file, length or device rate makes a new key, and so a new analysis.
    juce::String key;

    if (samples > 0 && recording.existsAsFile() && ! takeUnderWay)
        key = juce::StringArray { workspace.getClipId(), recording.getFullPathName(), juce::String (samples),
                                  juce::String (getSampleRate()) }
                  .joinIntoString (":");

    return sourceRegister.request (key, key.isEmpty() ? juce::String() : recording.getFullPathName());
}
