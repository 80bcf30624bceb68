#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace teqo
{
// True when the desktop asks for reduced motion (GNOME's "enable-animations" switched off);
// false when the desktop has no such setting. Message thread.
bool systemPrefersReducedMotion();

//==============================================================================
// Tells automatic key repeats from new presses. The X11 peer hides the release events of
// an automatic repeat, so a press is a repeat exactly when its key has not been released
// since its last press. Message thread.
class KeyRepeatTracker final
{
public:
    // Notes a key press; true when it repeats a press whose key is still held.
    bool notePress (int keyCode);

    // Notes that the key was released.
    void noteRelease (int keyCode);

    // Forgets every held key that the keyboard no longer reports as down.
    void forgetReleasedKeys (const std::function<bool (int keyCode)>& isKeyDown);

private:
    std::vector<int> heldKeys;
};

// True when the key press being handled is an automatic repeat. Call it from keyPressed
// with the key, and call noteNativeKeyStateChanged from keyStateChanged of the same
// component, so that releases are seen. Message thread.
bool currentNativeKeyPressIsRepeat (const juce::KeyPress& key);

// Lets the process-wide key tracker see released keys. Message thread.
void noteNativeKeyStateChanged();

//==============================================================================
// What the system has decided about the program's use of the microphone.
enum class MicrophoneAuthorisation
{
    noPermissionSystem, // the platform asks nobody: capture devices are simply open
    notDetermined,
    restricted,
    denied,
    authorised
};

// The system's microphone permission service.
class MicrophoneAccess
{
public:
    virtual ~MicrophoneAccess() = default;

    virtual MicrophoneAuthorisation authorisation() = 0;

    // Asks the user; the answer may arrive on any thread.
    virtual void requestAccess (std::function<void (bool granted)> answer) = 0;
};

// This platform's service: Linux has no microphone permission, so it never prompts.
MicrophoneAccess& systemMicrophoneAccess();

// Asks whether the program may use the microphone, prompting only when the system has not
// decided yet. The completion runs on the message thread, at once when nobody is asked;
// an answer that arrives while the message loop is gone or quitting is dropped.
// Message thread.
void requestComputerMicrophonePermission (std::function<void (bool allowed)> completion);
void requestComputerMicrophonePermission (MicrophoneAccess& access, std::function<void (bool allowed)> completion);

// The address of the system's microphone privacy settings; empty on Linux, which has none,
// and callers open nothing for an empty address.
juce::String computerMicrophoneSettingsUrl();
} // namespace teqo
