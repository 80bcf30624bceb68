#pragma once

#include "editor/StandaloneMonitoringRequests.h"
#include "editor/StandaloneOverdubWarningDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AudioPluginAudioProcessor;

namespace teqo
{
inline constexpr const char* backingLoadingNotice = "Wait for the backing track to finish loading before recording.";
inline constexpr const char* captureStartFailedNotice = "Finish the current capture or processing before recording again.";
inline constexpr const char* timelineChangedNotice = "The timeline changed. Press Record again to use its current position.";

// The clips a take at a position would overwrite with Overdub on, and a fingerprint of the
// timeline as this check saw it (empty when no check applies).
struct OverdubRisk
{
    std::int32_t processed = 0;
    std::int32_t unprocessed = 0;
    juce::String signature;
};

// Every visible clip that reaches past the position (samples; none: the playhead) counts, by
// whether it holds a processed result. Only the standalone main processor with Overdub on
// checks. Message thread.
OverdubRisk standaloneOverdubRisk (AudioPluginAudioProcessor& processor, std::optional<std::int64_t> position);

// What the take start needs of the editor.
class TakeStartEditor
{
public:
    virtual ~TakeStartEditor() = default;

    virtual bool signedInWithProcessorAccount() = 0;
    // The editor's status message, which the page shows.
    virtual void setNotice (const juce::String& text) = 0;
    // Sends the page state at once.
    virtual void publishNow() = 0;
    // The warn-before-overdub preference, and switching it off for good.
    virtual bool warnBeforeOverdub() = 0;
    virtual void stopWarningBeforeOverdub() = 0;
    // The component the warning belongs to and is sized after.
    virtual juce::Component& warningOwner() = 0;
};

// The editor's road from a record request to a running standalone take: the gates, the
// overdub warning, the microphone request and the capture start. The editor forwards its
// beginStandaloneRecording here and owns this object, so the open warning goes with it.
// Message thread.
class StandaloneTakeStart
{
public:
    StandaloneTakeStart (AudioPluginAudioProcessor& processor, TakeStartEditor& editor,
                         StandaloneMicrophoneLink link = standaloneMicrophoneLink());
    ~StandaloneTakeStart();

    void beginStandaloneRecording (bool skipOverdubWarning, bool withPlayback, std::optional<std::int64_t> position);

    // Closes an open warning without an answer: nothing starts.
    void closeWarning() { warning.reset(); }

    // The open warning, or null.
    StandaloneOverdubWarningDialog* openWarning() const noexcept { return warning.get(); }

private:
    void answerWarning (int result, const juce::String& signature, bool withPlayback, std::optional<std::int64_t> position);
    void requestMicrophone (bool withPlayback, std::optional<std::int64_t> position);

    AudioPluginAudioProcessor& processor;
    TakeStartEditor& editor;
    const StandaloneMicrophoneLink link;
    std::unique_ptr<StandaloneOverdubWarningDialog> warning;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneTakeStart)
};
} // namespace teqo
