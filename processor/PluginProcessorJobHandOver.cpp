// The hand-over of a processing request to a worker processor.

#include "processor/PluginProcessor.h"

// No worker processors are made for jobs yet: every processor runs its own start.
bool AudioPluginAudioProcessor::handOverCloudJob (const juce::String&, const juce::String&)
{
    return false;
}
