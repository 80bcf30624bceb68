#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
class WorkspaceCommandTable;

// The job history, audition, export, download and drag operations that the page's job commands
// hand over to, and what "openJobClip" asks of the editor besides. The editor implements it over
// the processor's job services and its result transfer; tests use a recording fake. Message
// thread.
class JobCommandEditor
{
public:
    virtual ~JobCommandEditor() = default;

    // Asks for a page of the account's job history (refusals are silent).
    virtual void requestJobHistory (const juce::String& cursor, bool merge) = 0;
    // Plays the job's processed file on the audition bus; false when it cannot.
    virtual bool auditionWorkspaceJob (const juce::String& jobId) = 0;
    virtual void pauseWorkspaceJob() = 0;
    virtual void exportWorkspaceJobResult (const juce::String& jobId) = 0;
    virtual void downloadWorkspaceJobResult (const juce::String& jobId, bool automatic) = 0;
    virtual void dragWorkspaceJobResult (const juce::String& jobId) = 0;

    // Neither a worker nor a clip worker, with a known wrapper: the standalone program, and the
    // plug-in until an ARA host binds it.
    virtual bool multiClipCapture() const = 0;
    // The current clip holds source audio.
    virtual bool clipHasSource() const = 0;
    // Selects the current clip in the clip view and opens the page's clip setup on this job.
    virtual void selectClipForJob (const juce::String& jobId) = 0;
};

// The page's "jobHistory", "openJobClip", "jobAudition", "jobPause", "exportJobResult",
// "downloadJobResult" and "dragJobResult"; each ends with a forced publish.
void addJobCommands (WorkspaceCommandTable& table);
} // namespace teqo
