#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <optional>

class AudioPluginAudioProcessor;

namespace teqo
{
inline constexpr const char* bluetoothMonitoringNotice =
    "Live tuning is off over Bluetooth. Use wired headphones or an audio interface to hear yourself.";
inline constexpr const char* devicesChangedNotice = "Audio devices changed. Turn monitoring on again with headphones.";
inline constexpr const char* monitorRefusedNotice = "Choose an available microphone in Audio settings, then turn monitoring on again.";

// What the monitoring and record requests need of the editor.
class StandaloneRequestsEditor
{
public:
    virtual ~StandaloneRequestsEditor() = default;

    // The editor's sign-in state is signed in with the processor's account.
    virtual bool signedInWithProcessorAccount() = 0;
    // Recomputes the record controls, then sends the page state at once.
    virtual void syncAndPublish() = 0;
    // Recomputes the record controls only.
    virtual void syncRecordControls() = 0;
    virtual juce::String notice() = 0;
    virtual void setNotice (const juce::String& text) = 0;
    // Opens the headphones prompt (focus on "Cancel"); its result (1: "Enable") goes to answer.
    virtual void openHeadphonesPrompt (std::function<void (int result)> answer) = 0;
    virtual void closeHeadphonesPrompt() = 0;
    virtual bool headphonesPromptOpen() = 0;
    // A clone reference is being recorded through the editor.
    virtual bool recordingReference() = 0;
    // The take start that owns the overdub warning, the microphone request and the capture.
    virtual void beginStandaloneRecording (bool alternate, bool atCue, std::optional<std::int64_t> start) = 0;
};

// The standalone program's pieces these requests use, passed in by it: the microphone request
// and the route refresh. Both empty in the plug-in.
struct StandaloneMicrophoneLink
{
    std::function<void (AudioPluginAudioProcessor&, std::function<void (juce::Result)>)> requestInput;
    // Refreshes the processor's route flag from the holder's devices and returns it.
    std::function<bool (AudioPluginAudioProcessor&)> refreshRoute;
    // The microphone for a clone reference recording; the answer carries the holder's device
    // manager when the holder runs the processor.
    std::function<void (AudioPluginAudioProcessor&, std::function<bool()> stillWanted,
                        std::function<void (juce::Result, juce::AudioDeviceManager*)> onResult)> requestReferenceInput;
};

// Set once at start-up by the standalone program.
inline StandaloneMicrophoneLink& standaloneMicrophoneLink()
{
    static StandaloneMicrophoneLink link;
    return link;
}

// The editor's monitor toggle, route reaction and record request for the standalone main
// instance; the editor's members forward here. Message thread.
class StandaloneMonitoringRequests
{
public:
    StandaloneMonitoringRequests (AudioPluginAudioProcessor& processor, StandaloneRequestsEditor& editor,
                                  StandaloneMicrophoneLink link = standaloneMicrophoneLink());
    ~StandaloneMonitoringRequests();

    void requestStandaloneMonitoring (bool on, bool confirmed);
    void standaloneMonitoringRouteChanged();
    void requestStandaloneRecording (bool atCue);

private:
    void answerMicrophone (std::uint64_t generation, std::uint64_t deviceGeneration, const juce::String& error);
    bool routeIsBluetooth();

    AudioPluginAudioProcessor& processor;
    StandaloneRequestsEditor& editor;
    const StandaloneMicrophoneLink link;
    // Identifies the open prompt; a result of an older one is ignored.
    std::uint64_t promptSerial = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneMonitoringRequests)
};
} // namespace teqo
