#include "commands/JobResultTransfer.h"

#include "processor/PluginProcessor.h"
#include "processor/results/WorkspaceResultExport.h"

namespace teqo
{
namespace
{
class JuceJobResultDesktop final : public JobResultDesktop
{
public:
    void launchChooser (juce::FileChooser& chooser, const ExportDialog& dialog,
                        std::function<void (const juce::File&)> chosen) override
    {
        chooser.launchAsync (dialog.flags, [chosen = std::move (chosen)] (const juce::FileChooser& closed) { chosen (closed.getResult()); });
    }

    bool leftButtonDown() const override { return juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown(); }

    bool startFileDrag (const juce::File& file, juce::Component& source, std::function<void()> ended) override
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &source,
                                                                           std::move (ended));
    }
};
} // namespace

JobResultDesktop& JobResultDesktop::juceDesktop()
{
    static JuceJobResultDesktop desktop;
    return desktop;
}

JobResultTransfer::JobResultTransfer (JobResultEditor& owner, std::unique_ptr<juce::FileChooser>& slot, JobResultDesktop& system)
    : editor (owner), chooserSlot (slot), desktop (system)
{
}

ExportDialog JobResultTransfer::exportDialog (const juce::File& initialFile)
{
    return { "Export processed audio",
             initialFile,
             "*.wav",
             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                 | juce::FileBrowserComponent::warnAboutOverwriting,
             true };
}

void JobResultTransfer::exportWorkspaceJobResult (const juce::String& jobId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& processor = editor.resultProcessor();
    const auto refusal = workspaceExportRefusal (processor, editor.resultAccount(), jobId);

    if (! refusal.has_value())
        return;

    if (refusal->isNotEmpty())
    {
        editor.setNotice (*refusal);
        return;
    }

    const auto dialog = exportDialog (workspaceExportProposal (processor, jobId));
    chooserSlot = std::make_unique<juce::FileChooser> (dialog.title, dialog.initialFile, dialog.filter, dialog.native);

    // The editor may close while the dialog is open; its chooser goes with it.
    desktop.launchChooser (*chooserSlot, dialog, [owner = juce::WeakReference<JobResultTransfer> (this), jobId] (const juce::File& chosen) {
        if (auto* transfer = owner.get(); transfer != nullptr && chosen != juce::File())
            transfer->finishExport (jobId, chosen);
    });
}

void JobResultTransfer::finishExport (const juce::String& jobId, const juce::File& chosen)
{
    JUCE_ASSERT_MESSAGE_THREAD
    editor.setNotice (finishWorkspaceExport (editor.resultProcessor(), editor.resultAccount(), jobId, chosen));
    editor.refreshAfterExport();
}

void JobResultTransfer::dragWorkspaceJobResult (const juce::String& jobId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& processor = editor.resultProcessor();
    const auto file = jobResultDragFile (processor, editor.resultAccount(), jobId, jobResultDragActive);

    if (! file.has_value())
        return;

    auto* page = editor.presentedWorkspacePage();

    // A command that arrives after the button was released must not start a drag.
    if (page == nullptr || ! page->isShowing() || ! desktop.leftButtonDown())
        return;

    jobResultDragActive = true;
    const auto serial = ++dragSerial;

    const bool started = desktop.startFileDrag (*file, *page, [owner = juce::WeakReference<JobResultTransfer> (this), serial] {
        if (auto* transfer = owner.get(); transfer != nullptr && transfer->dragSerial == serial)
            transfer->jobResultDragActive = false;
    });

    if (! started)
    {
        jobResultDragActive = false;
        return;
    }

    reportJobResultDragStarted (processor, jobId);
}
} // namespace teqo
