#pragma once

#include "standalone/sessions/SessionHost.h"

class AudioPluginAudioProcessor;

namespace teqo
{
// The session controller's view of the real processor. Message thread.
//
// The takes are the ones the capture timeline counts and every take's worker is asked whether it
// still works; the backing state is the one the page sees, with the loader's message.
class ProcessorSessionHost final : public SessionHost
{
public:
    explicit ProcessorSessionHost (AudioPluginAudioProcessor& processorToUse) noexcept : processor (processorToUse) {}

    void addListener (juce::AudioProcessorListener& listener) override;
    void removeListener (juce::AudioProcessorListener& listener) override;
    juce::MemoryBlock saveState() override;
    void loadState (const juce::MemoryBlock& state) override;
    juce::Identifier stateType() override;
    std::vector<std::pair<juce::String, float>> parameterDefaults() override;
    bool editOpen() override;
    void closeOpenEdit() override;
    bool recording() override;
    bool capturing() override;
    void finishCapture() override;
    bool replacementStaged() override;
    bool processing() override;
    bool hasClipSource() override;
    void stopPlayback() override;
    Timeline timeline() override;
    bool exportRunning() override;
    bool backingLoading() override;
    bool backingImporting() override;
    void pollBacking() override;
    juce::var backingSnapshot() override;
    void setSessionCommandHandler (std::function<void (const juce::var&)> handler) override;
    void setSessionDocument (const juce::var& document) override;
    juce::var sessionDocument() override;

private:
    AudioPluginAudioProcessor& processor;
};
} // namespace teqo
