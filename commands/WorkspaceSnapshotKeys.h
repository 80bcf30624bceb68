#pragma once

#include "commands/WorkspaceSnapshot.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

class AudioPluginAudioProcessor;

// The parts of the state object, one builder per key or key group, for workspaceSnapshot() to
// place in its fixed order. Message thread.
namespace teqo::snapshot
{
// The kind of processor the object describes.
struct Roles
{
    bool standalone = false;   // the standalone program's wrapper
    bool araBound = false;
    bool main = false;         // neither a hidden worker nor a timeline worker
    bool knownWrapper = false; // made by a wrapper

    // The standalone program's main processor, which has the standalone-only keys.
    bool standaloneMain() const noexcept { return standalone && main && ! araBound; }
    // A main processor that keeps its takes in the capture timeline.
    bool multiClipCapture() const noexcept { return main && ! araBound && knownWrapper; }
};

Roles rolesOf (const AudioPluginAudioProcessor& processor);

// Sets one key of a part under construction.
inline void put (juce::DynamicObject& object, const juce::Identifier& key, const juce::var& value)
{
    object.setProperty (key, value);
}

// One call's inputs, and the values the control update after the last key reuses.
struct Context
{
    WorkspaceSnapshotEditor& editor;
    AudioPluginAudioProcessor& processor;
    Roles roles;
    juce::String account; // non-empty exactly while signed in with the processor's account
    juce::int64 nowMs = 0; // wall clock, milliseconds since 1970
    double counterMs = 0.0; // high-resolution counter, milliseconds

    bool signedIn() const noexcept { return account.isNotEmpty(); }
    // The processor's arm flag, or its standalone arm flag: a take waits to start.
    bool armed() const;
};

// The object under construction: keys in insertion order, each written once.
class KeyWriter
{
public:
    KeyWriter();

    void set (const juce::Identifier& key, const juce::var& value);
    juce::var object() const { return holder; }

private:
    juce::var holder;
    juce::DynamicObject* target;
};

// Writes the named capability flags, in the order given.
void addCapabilities (KeyWriter& keys, const Context& context, std::initializer_list<const char*> names);

// An independent copy of a stored value: nothing of the result is shared with it.
juce::var copyOf (const juce::var& value);

// The three microphone notices, which stop applying once the microphone may be used.
bool isMicrophoneNotice (const juce::String& text);

//==============================================================================
// Vocal preview, clone and processing access.
juce::var vocalPreviewState (Context& context);
juce::var cloneState (Context& context);

// Dirovi zoda, credit receipt, connection and environment.
juce::var editorLayout (const Context& context);
juce::var creditReceipt (const Context& context);
bool creditReceiptActive (const Context& context);
bool creditReceiptCovered (const Context& context);
juce::var diroviZodaState (const Context& context);
juce::var connectionState (const Context& context);
juce::String playbackMode (const Context& context);

// Account and its caches.
juce::var accountState (const Context& context);
juce::var accountTransactions (const Context& context);
juce::var audioRecovery (const Context& context);
juce::var accountProfile (const Context& context);
juce::var accountConnections (const Context& context);
juce::var privateVoices (const Context& context);
juce::var redemption (const Context& context);

// Notices and checkout. Removes the microphone notices from the editor notice and the parked
// presentation when the microphone may be used (always in a plug-in); returns whether it may
// (false in a plug-in), for the page's presentation too.
bool clearMicrophoneNotices (Context& context, MicrophoneAccess& microphone);
juce::var billingCheckout (const Context& context);
bool subscriptionVisible (const Context& context);

// The workspace state with its jobs annotated for the page; with `clearNotices`, a microphone
// notice in the page presentation is cleared, in the object and in the stored state.
juce::var workspaceState (Context& context, bool clearNotices);

// Recording policy, volume, the standalone keys and credits.
juce::var recordingLimit (const Context& context, bool takeLimit);
juce::var timelineExport (const Context& context);
juce::var sourceTuning (const Context& context);
juce::var vocalLane (const Context& context);
juce::var credits (const Context& context);

// The clip.
juce::var clipState (Context& context);

// Undo and preferences; whether audio may be imported.
juce::var preferences (const Context& context);
bool canImportAudio (const Context& context);
} // namespace teqo::snapshot
