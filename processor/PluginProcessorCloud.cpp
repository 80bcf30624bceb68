// The processor's record of the service connection.

#include "processor/PluginProcessor.h"

void AudioPluginAudioProcessor::noteServiceConnection (bool reachable)
{
    serviceConnection.record (reachable);
}

void AudioPluginAudioProcessor::adoptServiceConnection (const AudioPluginAudioProcessor& owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    owner.serviceConnection.copyInto (serviceConnection);
}
