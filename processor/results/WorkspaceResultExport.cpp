#include "processor/results/WorkspaceResultExport.h"

#include "processor/PluginProcessor.h"
#include "utilities/AtomicFile.h"

namespace teqo
{
namespace
{
constexpr int longestVoiceInFileName = 100;

bool exportsWith (AudioPluginAudioProcessor& processor, const EditorAccount& account)
{
    return account.signedIn && account.accessToken.isNotEmpty() && account.accessToken == processor.accountToken;
}
} // namespace

juce::String workspaceExportFileName (const juce::String& resultVoice)
{
    const auto voiceName = resultVoice.isEmpty() ? juce::String ("TEQO") : resultVoice.substring (0, longestVoiceInFileName);
    return juce::File::createLegalFileName (voiceName + " processed.wav");
}

juce::File workspaceExportProposal (AudioPluginAudioProcessor& processor, const juce::String& jobId)
{
    const auto clip = processor.workspace.jobClip (jobId, processor.currentLocalClip());
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (workspaceExportFileName (clip["resultVoice"].toString()));
}

std::optional<juce::String> workspaceExportRefusal (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                                    const juce::String& jobId)
{
    if (! exportsWith (processor, account))
        return std::nullopt;

    if (! workspaceHistoryResultFile (processor, account.userId, jobId).existsAsFile())
        return juce::String (resultUnavailableNotice);

    return juce::String();
}

juce::String finishWorkspaceExport (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                    const juce::String& jobId, const juce::File& chosen)
{
    if (! exportsWith (processor, account))
        return "Sign in to export this result.";

    const auto source = workspaceHistoryResultFile (processor, account.userId, jobId);

    if (! source.existsAsFile())
        return resultUnavailableNotice;

    if (! copyThroughTemporaryFile (source, chosen))
        return "Could not save this file. Choose a writable folder and try again.";

    processor.reportOutputHandoff (jobId, "save");
    return "Processed audio exported.";
}

bool copyThroughTemporaryFile (const juce::File& source, const juce::File& target)
{
    // The dialog chose the folder: one that is missing is not made here.
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    return copyFileAtomically (source, target).wasOk();
}

std::optional<juce::File> jobResultDragFile (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                             const juce::String& jobId, bool dragActive)
{
    // Drag-out of job results exists only in plug-in hosts.
    if (! exportsWith (processor, account) || dragActive || inStandaloneProgram (processor.wrapperType))
        return std::nullopt;

    const auto file = workspaceHistoryResultFile (processor, account.userId, jobId);

    if (! file.existsAsFile())
        return std::nullopt;

    return file;
}

void reportJobResultDragStarted (AudioPluginAudioProcessor& processor, const juce::String& jobId)
{
    processor.reportOutputHandoff (jobId, "drag");
    processor.reportCloudTransfer (jobId, "drag_started", false);
}
} // namespace teqo
