// The state object's "clip": the current clip's identity, audio paths, playback, register, recipe
// and length; and the page paths of its audio.

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceSnapshotKeys.h"
#include "processor/PluginProcessor.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
juce::String workspaceAudioPath (WorkspaceSnapshotEditor& editor, bool result)
{
    auto& processor = editor.snapshotProcessor();

    // Only the standalone program plays the clip on the page, and never while its audio changes.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone || processor.isBoundToARA()
        || processor.recordData.load() || processor.captureArmed.load() || processor.processing.load())
        return {};

    const auto samples = processor.recordBufferLen.load();
    juce::String path;

    if (result)
    {
        path = processor.processedRecordingFilePath;

        if (! processor.processedAvailable.load() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile()
            || processor.processedBuffer.getNumSamples() == 0)
            return {};
    }
    else
    {
        // The source is served from the recorded buffer, so its file need not exist.
        path = processor.userRecordingFilePath;

        if (samples == 0)
            return {};
    }

    const auto modified = juce::File::isAbsolutePath (path) ? juce::File (path).getLastModificationTime().toMilliseconds() : 0;
    const auto version = path + juce::String (modified) + juce::String (samples) + juce::String (editor.clipAudioRevision());
    return juce::String ("audio/") + (result ? "result-" : "source-") + juce::String::toHexString (version.hashCode64()) + ".wav";
}

namespace snapshot
{
namespace
{
// Whether the processed result covers the part of the source the timeline shows.
bool resultRangeComplete (const Context& context)
{
    if (context.roles.araBound)
        return context.processor.resultRangeComplete.load();

    // Elsewhere the half-sample tolerance at each end, and true wherever no part is shown.
    return context.editor.commandProcessor().resultCoversView();
}
} // namespace

juce::var clipState (Context& context)
{
    auto& editor = context.editor;
    auto& processor = context.processor;
    auto& workspace = processor.workspace;
    const auto& roles = context.roles;
    juce::DynamicObject::Ptr clip (new juce::DynamicObject());

    put (*clip, "id", workspace.getClipId());
    put (*clip, "imported", processor.workspaceImportedAudio.load());
    put (*clip, "selected", editor.clipSetupOpen());
    put (*clip, "resultAudio", workspaceAudioPath (editor, true));
    put (*clip, "sourceAudio", workspaceAudioPath (editor, false));

    const auto resultPresent = processor.processedAvailable.load();
    const auto blended = resultPresent && ! processor.blendSilent.load();
    const auto blend = juce::jlimit (0.0, 1.0, (double) processor.standaloneClipBlend.load());
    put (*clip, "playback", ! blended ? "original" : blend < 1.0 ? "blended" : "transformed");
    put (*clip, "blend", blended ? blend : 0.0);

    const auto nativePlayback = ! processor.referenceRecording.load() && roles.standalone && ! roles.araBound
                             && ! processor.processing.load() && ! processor.recordData.load()
                             && ! processor.microphoneRequestPending.load() && ! context.armed();
    const auto [first, end] = processor.standaloneSourceRange();
    const auto resultSamples = processor.processedBuffer.getNumSamples();

    auto sourcePlayable = nativePlayback && first != end && processor.recordBuffer.getNumChannels() > 0;
    if (sourcePlayable && roles.standaloneMain() && ! processor.sourceTuningBypass)
        sourcePlayable = processor.sourceTuningReady (true);

    put (*clip, "sourcePlayable", sourcePlayable);
    put (*clip, "resultPlayable", nativePlayback && resultPresent && resultSamples > 0 && processor.processedBuffer.getNumChannels() > 0);

    auto auditionPlaying = processor.standaloneClipPlaying.load();
    if (! auditionPlaying && roles.standaloneMain() && processor.captureTimeline != nullptr)
    {
        const std::scoped_lock hold (processor.processorMutex);
        auditionPlaying = editor.timeline().playbackPending();
    }
    put (*clip, "auditionPlaying", auditionPlaying);

    const auto processed = resultPresent && resultSamples > 0;
    put (*clip, "result", processed ? "processed" : "source");
    put (*clip, "sourceRegister", processor.sourceRegisterState());

    const auto sourcePath = processor.userRecordingFilePath.get();
    const auto sourceFile = juce::File::isAbsolutePath (sourcePath) ? juce::File (sourcePath) : juce::File();
    put (*clip, "name", sourceFile.existsAsFile() ? sourceFile.getFileNameWithoutExtension() : juce::String ("Performance 1"));

    const auto voice = processor.voice.get();
    put (*clip, "voice", voice);

    juce::var configured;
    {
        const std::scoped_lock hold (workspace.lock);
        put (*clip, "modelReference", copyOf (workspace.modelReference));
        put (*clip, "choir", copyOf (workspace.choir));
        put (*clip, "harmonyStack", copyOf (workspace.harmonyStack));
        put (*clip, "cleanup", copyOf (workspace.cleanup));
        workspace.publishSourceCleanup (*clip);
        copyProcessingQuality (*clip, workspace.qualitySelection);
        put (*clip, "group", copyOf (workspace.group));
        put (*clip, "clone", copyOf (workspace.clone));
        configured = workspace.configured;
    }

    put (*clip, "cps", processor.cps);
    // A flag the page stored wins, false included; only an unset one falls back to the voice.
    put (*clip, "configured", configured.isVoid() ? voice.isNotEmpty() : (bool) configured);

    const auto resultVoice = workspace.resultVoice();
    put (*clip, "resultVoice", resultVoice.isNotEmpty() ? resultVoice : voice);
    put (*clip, "resultSettings", workspace.resultSettings());
    put (*clip, "resultRangeComplete", resultRangeComplete (context));

    // Without a result there is no result voice to show, so a later result sets its portrait again.
    if (! processed)
        editor.dropResultPortrait();

    put (*clip, "transpose", processor.workspaceTranspose());
    put (*clip, "timing", editor.commandProcessor().timing());

    if (roles.standaloneMain())
        put (*clip, "sourceTuning", (double) processor.sourceTuningSettings().amount);

    const auto rate = processor.clipPositionSampleRate;
    put (*clip, "duration", (double) (end - first) / (rate > 1.0 ? rate : 1.0));
    return juce::var (clip.get());
}
} // namespace snapshot
} // namespace teqo
