#pragma once

#include "ara/AraModel.h"

#include <atomic>
#include <memory>

namespace teqo
{
class WorkspaceAuditionBus;

// The plug-in's ARA editor renderer: while prepared for real-time playback it plays the
// document's shared audition bus and counts itself on it, so that the processors' own
// callbacks leave that audition to it.
class YourEditorRenderer final : public ara::EditorRenderer
{
public:
    explicit YourEditorRenderer (std::shared_ptr<WorkspaceAuditionBus> bus);
    ~YourEditorRenderer() override;

    // Not on the audio thread.
    void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels, bool alwaysNonRealtime) override;
    void releaseResources() override;

    // Audio thread: no lock, allocation or free.
    bool processBlock (juce::AudioBuffer<float>& buffer, bool realtime, const juce::AudioPlayHead::PositionInfo& position) noexcept override;

private:
    std::shared_ptr<WorkspaceAuditionBus> bus;
    std::atomic<double> rate { 0.0 };
    std::atomic<bool> countedOnBus { false };

    JUCE_DECLARE_NON_COPYABLE (YourEditorRenderer)
};
} // namespace teqo
