#pragma once

#include "commands/WorkspaceSnapshotSources.h"
#include "processor/results/WorkspaceHistory.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class AudioPluginAudioProcessor;

namespace teqo
{
class CommandProcessor;

// The states the record and process controls take after a snapshot.
struct NativeControlStates
{
    bool processEnabled = false;
    bool recordEnabled = false;
    bool visualiserEnabled = false;
    juce::String recordCaption;
    bool recordBlinking = false;
    bool recordingMark = false;
    juce::String hint;

    bool operator== (const NativeControlStates&) const = default;
};

// The editor's native controls as the snapshot brings them in step. Each control changes, and
// repaints, only where it differs; a button that becomes disabled drops its hover and press
// state; a record button whose blink stops starts its next blink from the beginning. Message
// thread.
class SnapshotControls
{
public:
    virtual ~SnapshotControls() = default;

    // The enablement of the process button, the record button and the clip view, and the record
    // button's caption, blink and recording mark.
    virtual void showControlStates (const NativeControlStates& states) = 0;
    // The record mode switch follows the processor's record mode.
    virtual void syncRecordMode() = 0;
    // The hint under the record button.
    virtual void showHint (const juce::String& hint) = 0;
    virtual void updateWorkspaceTimelineLayout() = 0;
    virtual void repaintClipView() = 0;
};

// The editor's preferences as the page shows them.
struct SnapshotPreferences
{
    bool advancedMode = false;
    bool reduceMotion = false;
    bool warnBeforeOverdub = true;
    juce::String updateNotice;
    int sizeId = 2;
};

// What the state object reads of the editor. The editor implements it beside
// WorkspaceCommandEditor (the same `commandProcessor` and `account` serve both) and returns
// workspaceSnapshot() from the providers of its page and drawer. Message thread.
class WorkspaceSnapshotEditor
{
public:
    virtual ~WorkspaceSnapshotEditor() = default;

    virtual AudioPluginAudioProcessor& snapshotProcessor() = 0;
    // The page commands' view of the same processor.
    virtual CommandProcessor& commandProcessor() = 0;

    // The editor's sign-in flag, access token and user id, its user name and premium flag.
    virtual EditorAccount account() const = 0;
    virtual juce::String userName() const = 0;
    virtual bool premium() const = 0;

    virtual SnapshotAccount& accountCaches() = 0;
    virtual SnapshotBilling& billing() = 0;
    virtual SnapshotVoices& voices() = 0;
    virtual SnapshotTimeline& timeline() = 0;
    virtual SnapshotControls& nativeControls() = 0;

    virtual int editorWidth() const = 0;
    virtual int editorHeight() const = 0;

    // The editor notice ("billingNotice"), the import warning's revision and expiry (on the
    // high-resolution counter, 0 when none), and the warning's end: notice cleared, expiry 0,
    // revision + 1.
    virtual juce::String notice() const = 0;
    virtual void setNotice (const juce::String& text) = 0;
    virtual std::int64_t importWarningRevision() const = 0;
    virtual double importWarningExpiry() const = 0;
    virtual void clearAudioImportWarning() = 0;

    // The application is in front, and no restore of the editor presentation after a sign-in
    // waits.
    virtual bool isForeground() const = 0;
    virtual bool presentationRestorePending() const = 0;

    // Ends a clone reference transfer from the page: its id emptied, its bytes freed.
    virtual void abandonCloneReferenceTransfer() = 0;

    // The clip-setup panel is open; the clip audio revision grows whenever the clip's audio is
    // replaced.
    virtual bool clipSetupOpen() const = 0;
    virtual std::uint64_t clipAudioRevision() const = 0;
    // Forgets the result's portrait; the clip view drops its result voice name and image.
    virtual void dropResultPortrait() = 0;

    virtual bool clipViewVisible() const = 0;
    virtual bool drawerVisible() const = 0;
    // The clip view's audio import hook is installed.
    virtual bool audioImportHookInstalled() const = 0;

    virtual SnapshotPreferences preferences() const = 0;
};
} // namespace teqo
