#pragma once

#include "processor/results/WorkspaceHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
// The save dialog that exports a job's processed file.
struct ExportDialog
{
    juce::String title;
    juce::File initialFile;
    juce::String filter;
    int flags = 0;
    bool native = true;
};

// What a job-result export and drag need of the desktop: the save dialog, the mouse button at
// this moment and the system's file drag. The production form is JUCE's (juceDesktop()).
// Message thread.
class JobResultDesktop
{
public:
    virtual ~JobResultDesktop() = default;

    // Opens the chooser without waiting; `chosen` gets the file on the message thread when the
    // dialog closes, an empty file when it was cancelled. Destroying the chooser closes it
    // without calling `chosen`.
    virtual void launchChooser (juce::FileChooser& chooser, const ExportDialog& dialog,
                                std::function<void (const juce::File&)> chosen) = 0;

    // Whether the left mouse button is down now, read from the system rather than from events.
    virtual bool leftButtonDown() const = 0;

    // Starts the system's drag of one file from the component; the target gets a copy or a
    // reference, never a move. `ended` runs when the drag is over. False when it did not start.
    virtual bool startFileDrag (const juce::File& file, juce::Component& source, std::function<void()> ended) = 0;

    // JUCE's dialog, modifier state and external drag.
    static JobResultDesktop& juceDesktop();
};

// What the export and the drag use of the editor that owns them. Message thread.
class JobResultEditor
{
public:
    virtual ~JobResultEditor() = default;

    virtual AudioPluginAudioProcessor& resultProcessor() = 0;

    // The editor's account as it is now: read again when the dialog closes.
    virtual EditorAccount resultAccount() const = 0;

    // Replaces the notice text that the state object carries as "billingNotice".
    virtual void setNotice (const juce::String& notice) = 0;

    // After an export's outcome: refreshes the editor's account state and, when the editor has
    // its workspace page, publishes the state object, forced.
    virtual void refreshAfterExport() = 0;

    // The workspace page component when it exists and its page is presented, else nullptr.
    virtual juce::Component* presentedWorkspacePage() = 0;
};

// Takes a history job's processed file out of the system for the editor: "exportJobResult"
// copies it to a WAV file chosen in a save dialog, "dragJobResult" hands it to the host as a
// native file drag from the workspace page. The editor owns one and forwards the page's
// commands; everything runs on the message thread.
class JobResultTransfer
{
public:
    // The chooser slot is the editor's: it holds at most one open dialog and serves its other
    // file dialogs too.
    JobResultTransfer (JobResultEditor& editor, std::unique_ptr<juce::FileChooser>& chooserSlot,
                       JobResultDesktop& desktop = JobResultDesktop::juceDesktop());

    // Opens the export dialog for the job's file, or shows why it cannot. When the dialog
    // closes on a file, the file is written, the outcome shown as the notice and the page
    // republished. Message thread.
    void exportWorkspaceJobResult (const juce::String& jobId);

    // Starts a drag of the job's file from the workspace page when the account, the host, the
    // file, the page and the mouse button allow; silent otherwise. Message thread.
    void dragWorkspaceJobResult (const juce::String& jobId);

    // True from the start of a job-result drag until the system reports its end.
    bool jobResultDragActive = false;

    // The dialog the export opens for a proposed file.
    static ExportDialog exportDialog (const juce::File& initialFile);

private:
    void finishExport (const juce::String& jobId, const juce::File& chosen);

    JobResultEditor& editor;
    std::unique_ptr<juce::FileChooser>& chooserSlot;
    JobResultDesktop& desktop;

    // Tells a drag's end handler whether the flag is still its own.
    juce::uint32 dragSerial = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JobResultTransfer)
    JUCE_DECLARE_NON_COPYABLE (JobResultTransfer)
};
} // namespace teqo
