#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace teqo
{
// A shared, copy-on-write float audio buffer. Copies share the samples; a writer that
// needs to change them gets a private copy first, so samples that a hand-over slot or
// another holder still points at are never modified in place.
//
// Not thread-safe itself: each holder is used from one thread at a time, and samples cross
// threads only as immutable shared pointers (sharedSamples()).
class SharedAudioBuffer
{
public:
    SharedAudioBuffer() = default;

    // Takes over the given buffer's samples; any thread that owns this holder.
    SharedAudioBuffer& operator= (juce::AudioBuffer<float>&& samples);

    // The samples, or the process-wide empty buffer when there are none.
    const juce::AudioBuffer<float>& read() const noexcept;

    // Samples that nobody else shares, copied first when they are shared. Allocates.
    juce::AudioBuffer<float>& write();

    // The samples as an immutable shared pointer (empty when there are none), for handing
    // them to a hand-over slot or another holder.
    std::shared_ptr<const juce::AudioBuffer<float>> sharedSamples() const noexcept { return buffer; }

    // True when there are no samples.
    bool isEmpty() const noexcept { return buffer == nullptr; }

    // The one empty buffer that reads of an empty holder return (no channels, no samples).
    static const juce::AudioBuffer<float>& empty();

private:
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
};
} // namespace teqo
