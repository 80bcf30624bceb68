#pragma once

#include "commands/WorkspaceSnapshotEditor.h"
#include "platform/PlatformQueries.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// The one state object the workspace page renders, built whole at every publish (10 Hz while
// the page shows) and whenever a change is published. Building it has effects: first every
// per-account cache of another account is emptied, the account's loads that have not run are
// started, the vocal preview of another clip is dropped and the current clip is recorded; at the
// end the record and process controls are brought in step. The object shares no node with
// stored state, and the same state gives the same JSON text. Message thread.
juce::var workspaceSnapshot (WorkspaceSnapshotEditor& editor, MicrophoneAccess& microphone = systemMicrophoneAccess());

// The state provider of the workspace page: the state object while the editor is signed in with
// the processor's account, else void (the page then gets nothing). The drawer's provider calls
// workspaceSnapshot() unconditionally, so its resets also run signed out. Message thread.
juce::var workspacePageState (WorkspaceSnapshotEditor& editor, MicrophoneAccess& microphone = systemMicrophoneAccess());

// The page path of the current clip's processed (true) or source (false) audio, "audio/result-"
// or "audio/source-" with a hash that changes whenever the file is rewritten, the source length
// changes or the clip's audio is replaced; empty when the page may not fetch it (outside the
// standalone program, during a take or a job, or when there is no such audio). The resource
// provider answers exactly these paths. Message thread.
juce::String workspaceAudioPath (WorkspaceSnapshotEditor& editor, bool result);

// The snapshot's account: the editor's access token while the editor is signed in with the
// processor's account, else empty. Message thread.
juce::String snapshotAccount (WorkspaceSnapshotEditor& editor);

// What the record and process controls depend on.
struct NativeControlInputs
{
    bool processing = false;
    int jobPhase = 0;
    bool online = false;
    bool recording = false;
    bool armed = false;
    bool microphonePending = false;
    bool sourceSyncing = false;
    bool sourcePresent = false;
    bool voiceSet = false;
    bool referenceRecording = false;
    bool replacementStaged = false;
    bool multiClipCapture = false;
    bool boundToAra = false;
};

// The states of the record and process controls for these inputs. Pure; any thread.
NativeControlStates nativeControlStates (const NativeControlInputs& inputs);
} // namespace teqo
