#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <optional>

class AudioPluginAudioProcessor;

namespace teqo
{
// What the page's audio resources depend on besides the processor: whether the editor is
// signed in with the processor's account, its token, and the page paths of the clip's result
// and source (empty when the clip has none).
struct PageResourceContext
{
    bool accountGate = false;
    juce::String editorToken;
    juce::String resultPath;
    juce::String sourcePath;
};

// The page's audio under "/audio/" for `path`: the vocal preview of this clip and account, the
// clip's result file read whole, or the clip's source as a 16-bit WAV (never during a capture).
// Anything else, and any failed read, is no resource. Message thread.
std::optional<juce::WebBrowserComponent::Resource> workspacePageResource (AudioPluginAudioProcessor& processor,
                                                                          const PageResourceContext& context,
                                                                          const juce::String& path);

// Plays a section of a prepared clone reference: mono, 44100 Hz, 7 to 20 seconds, every sample
// finite, nothing under way that keeps auditions silent. False, doing nothing, otherwise.
// Message thread.
bool startReferencePreview (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>&& audio, double sampleRate);

// Plays a library demo through the host's audio; only in a plug-in whose setting allows it,
// with nothing under way. False, doing nothing, otherwise. Message thread.
bool startLibraryDemo (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>&& audio, double sampleRate,
                       const juce::String& demoId, double startSeconds, bool play);

// Moves the playing library demo `demoId` to `seconds` (clamped into it); a position that is
// not finite, or another audition, changes nothing. Message thread.
void seekLibraryDemo (AudioPluginAudioProcessor& processor, const juce::String& demoId, double seconds);

// The message a reference recording gets while something else must finish first.
inline constexpr const char* referenceRecordingBusyMessage = "Finish the current task before recording a reference.";

using ReferenceInputResult = std::function<void (juce::Result, juce::AudioDeviceManager*)>;
using ReferenceInputRequest =
    std::function<void (AudioPluginAudioProcessor&, std::function<bool()> stillWanted, ReferenceInputResult onResult)>;

// The page's reference recording asks for the microphone: refused at once while `allowed` is
// false; otherwise every other audio source falls silent and `request` asks for the input.
// Without a request (the plug-in) the answer is a refusal. Message thread.
void requestReferenceInput (AudioPluginAudioProcessor& processor, bool allowed, const ReferenceInputRequest& request,
                            std::function<bool()> stillWanted, ReferenceInputResult onResult);
} // namespace teqo
