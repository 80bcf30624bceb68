#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 // The VST3 interfaces are released through their reference count, never deleted, so they
 // have no virtual destructor, and one would break their published slot layout.
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
 // The framework's copy of the VST3 interfaces is not written for our warning set.
 #pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <pluginterfaces/base/funknown.h>

namespace teqo::reaper
{
// The host-application interface one host publishes beside the VST3 host application: after
// the three reference-counted operations, one returns the host's API function of a name and
// one returns a host object of a kind number.
class HostApplication : public Steinberg::FUnknown
{
public:
    virtual void* PLUGIN_API getApiFunction (const char* name) = 0;
    virtual void* PLUGIN_API getHostObject (Steinberg::uint32 kind) = 0;
};

// The interface's published identifier, 79655E36-77EE4267-A573FEF7-4912C27C, as its 16 bytes.
inline constexpr std::array<unsigned char, 16> hostId { 0x79, 0x65, 0x5E, 0x36, 0x77, 0xEE, 0x42, 0x67,
                                                        0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };
} // namespace teqo::reaper

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

namespace teqo
{
// The VST3 client extension of the processor: when the host publishes the transport
// functions above, the ARA clip synchroniser reads the play and cursor positions from them.
class ReaperTimeline final : public juce::VST3ClientExtensions
{
public:
    using PositionFunction = double (*) (void* project);
    using PlayStateFunction = int (*) (void* project);

    // The host interface and its three functions, all present or all absent.
    struct Functions
    {
        std::shared_ptr<reaper::HostApplication> host;
        PositionFunction getPlayPositionEx = nullptr;
        PositionFunction getCursorPositionEx = nullptr;
        PlayStateFunction getPlayStateEx = nullptr;

        bool available() const noexcept { return host != nullptr; }
    };

    // The wrapper hands over the host's application object (or null); any thread. A host
    // without the interface or without one of the three functions leaves no functions.
    void setIHostApplication (Steinberg::FUnknown* host) override;

    // A copy of the current functions, to call outside the lock; any thread but the audio thread.
    Functions functions() const;

private:
    mutable std::mutex lock;
    Functions current;
};
} // namespace teqo
