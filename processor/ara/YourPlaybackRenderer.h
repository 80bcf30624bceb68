#pragma once

#include "ara/AraArchivedClip.h"
#include "ara/AraModel.h"
#include "processor/capture/HostTimelineState.h"
#include "utilities/RealtimeAudioState.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace teqo
{
class YourDocumentController;

// The plug-in's ARA playback renderer: plays the published result of each of its regions in
// place of the region, original + blend × (processed − original), and publishes the host's
// transport for the timeline. The message thread builds what the audio thread plays whenever
// the controller sends a change message or the host changes the region list, and hands it over
// through a three-slot exchange; the audio thread never locks, allocates or frees.
class YourPlaybackRenderer final : public ara::PlaybackRenderer,
                                   private juce::ChangeListener,
                                   private juce::AsyncUpdater
{
public:
    // One region's published clip as the audio thread plays it.
    struct Entry
    {
        std::shared_ptr<AraArchivedClip> clip; // keeps the audio alive; read through `clip.get()`
        std::int64_t startSample = 0;          // host samples, the region's place
        std::int64_t endSample = 0;
        double clipSampleAtStart = 0.0;        // the clip's sample under startSample
        double clipSamplesPerSample = 1.0;     // > 1 plays a region squeezed by the host
    };

    struct RenderFrame
    {
        std::vector<Entry> entries;
        double sampleRate = 0.0;
    };

    // Glides of the blend (and regions played at once) the audio thread keeps track of.
    static constexpr int maxRegions = 64;
    // How long a blend change glides, in seconds.
    static constexpr double glideSeconds = 0.02;

    explicit YourPlaybackRenderer (YourDocumentController& controller);
    ~YourPlaybackRenderer() override;

    // The state the audio thread writes the host's transport into, shared with the processor
    // that owns this renderer; the controller keeps a weak reference for every processor's
    // timeline. Message thread, before rendering starts.
    void publishTransportInto (std::shared_ptr<HostTimelineState> state);

    // Any thread but the audio thread; the frame for the new rate is built on the message thread.
    void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels, bool alwaysNonRealtime) override;
    void releaseResources() override;

    // Audio thread.
    bool processBlock (juce::AudioBuffer<float>& buffer, bool realtime, const juce::AudioPlayHead::PositionInfo& position) noexcept override;

    // Rebuilds what the audio thread plays from the controller's published results, under the
    // read side of its results lock. Message thread.
    void reload();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { reload(); }
    void didChangePlaybackRegions() override { reload(); }
    void handleAsyncUpdate() override { reload(); }

    void writeTransport (const juce::AudioPlayHead::PositionInfo& position) noexcept;
    YourDocumentController& controller;
    std::atomic<double> rate { 0.0 };
    std::shared_ptr<HostTimelineState> transport;
    std::atomic<HostTimelineState*> transportTarget { nullptr };
    RealtimeAudioState<RenderFrame> frames;

    // Audio thread only: the blend each clip plays at now.
    struct Glide
    {
        const AraArchivedClip* clip = nullptr;
        float current = 0.0f; // at the start of the block
        float target = 0.0f;  // at its end
        float step = 0.0f;    // per sample
    };
    // Where the clip's blend starts this block and how it moves per sample; remembered for the
    // next block.
    Glide blendFor (AraArchivedClip& clip, int samples) noexcept;

    std::array<Glide, maxRegions> glides {};
    std::array<Glide, maxRegions> nextGlides {};

    JUCE_DECLARE_NON_COPYABLE (YourPlaybackRenderer)
};
} // namespace teqo
