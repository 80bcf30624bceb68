#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class AudioPluginAudioProcessor;

namespace teqo
{
// The editor of a processor. The editor layer, above this one, defines it; the processor's
// createEditor hands out what it makes. Message thread.
juce::AudioProcessorEditor* createProcessorEditor (AudioPluginAudioProcessor& processor);

// The open editor's notice, the one text of editor actions that the page shows as
// "billingNotice", as the job start and the job threads set it. The editor implements it; the
// processor reaches it through its active editor. Message thread.
class EditorNoticeLink
{
public:
    virtual ~EditorNoticeLink() = default;

    virtual juce::String editorNotice() const = 0;
    virtual void setEditorNotice (const juce::String& notice) = 0;
};

// The processor's active editor as a notice link; null while no editor of ours is open.
// Message thread.
inline EditorNoticeLink* editorNoticeOf (juce::AudioProcessor& processor)
{
    return dynamic_cast<EditorNoticeLink*> (processor.getActiveEditor());
}

// The open editor's older processing panel as a job's handlers keep it in step. The editor
// implements it; the processor reaches it through its registered take view, the newest open
// editor. Message thread.
class JobPanelLink
{
public:
    virtual ~JobPanelLink() = default;

    // The process button's caption and enabled state in a job phase; each changes only where it
    // differs, and a button that becomes disabled drops its hover and press values.
    virtual void showJobProcessButton (const juce::String& caption, bool enabled) = 0;

    // A job started: the panel's controls are disabled while it runs.
    virtual void jobPanelBusy() = 0;

    // A job ended: the panel's controls come back and the clip view is refreshed. After a placed
    // result the Mute button shows too, and the account and its recovery setting are read again.
    virtual void jobPanelIdle (bool resultPlaced) = 0;
};

// What the capture timeline asks of the open editor once a clip worker's job has ended: the
// account information and the cloud audio recovery setting are read again. The editor
// implements it. Message thread.
class AccountRefreshLink
{
public:
    virtual ~AccountRefreshLink() = default;
    virtual void refreshAccountAfterJob() = 0;
};

inline AccountRefreshLink* accountRefreshOf (juce::AudioProcessor& processor)
{
    return dynamic_cast<AccountRefreshLink*> (processor.getActiveEditor());
}

// What the standalone transport keys need of the open editor. The editor implements it.
// Message thread.
class TransportEditorLink
{
public:
    virtual ~TransportEditorLink() = default;

    // Whether the editor lets the transport keys act now (no drawer, dialog or payment page).
    virtual bool standaloneTransportShortcutsAvailable() const = 0;
    // Whether keyboard focus is inside a web view, whose own keys R must not take.
    virtual bool webViewHasFocus() const = 0;
    virtual void requestStandaloneRecording (bool atCue) = 0;
    virtual void setNotArmedUiState() = 0;
};

inline TransportEditorLink* transportEditorOf (juce::AudioProcessor& processor)
{
    return dynamic_cast<TransportEditorLink*> (processor.getActiveEditor());
}

// A recovery storage notice for the editor: a text replaces the notice, no text clears only an
// earlier recovery storage notice (other notices stay). Message thread.
inline void showRecoveryStorageNotice (EditorNoticeLink& editor, const juce::String& notice)
{
    if (notice.isNotEmpty())
        editor.setEditorNotice (notice);
    else if (editor.editorNotice().startsWith ("Recovery storage is "))
        editor.setEditorNotice ({});
}
} // namespace teqo
