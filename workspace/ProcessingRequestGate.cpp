#include "workspace/ProcessingRequestGate.h"

#include "workspace/PluginWorkspaceState.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/QualityAccess.h"
#include "workspace/RecipePrices.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo
{
namespace json = workspaceJson;

namespace
{
double sourceSeconds (const ProcessingGateProcessor& processor)
{
    const auto [start, end] = processor.sourceRange();
    return static_cast<double> (end - start) / processor.clipPositionSampleRate();
}

// Steps that end a request without a word: the editor, the processor or the clip is not ready.
bool readyToProcess (ProcessingGateEditor& editor, ProcessingGateProcessor& processor)
{
    if (! processor.activateAraEditorSession())
        return false;

    const auto token = editor.signedInToken();

    if (! editor.signedIn() || token.isEmpty() || token != processor.accountToken())
        return false;

    if (! processor.serviceAvailable())
        return false;

    if (processor.isProcessing() || processor.isCapturing() || processor.isStandaloneRecordStarting())
        return false;

    if (processor.isBoundToAra() && processor.isSourceSyncing())
        return false;

    if (processor.isCaptureArmed() || processor.isRecordRequested())
        return false;

    const auto [start, end] = processor.sourceRange();
    return start != end && processor.voice().isNotEmpty() && processor.sourceTuningReady();
}

// The clone checks: access, transposition and price. Returns the refusal, or empty when the
// recipe may run (a clone's price then becomes the processor's cps).
juce::String cloneRefusal (ProcessingGateProcessor& processor, PluginWorkspaceState& state)
{
    const auto clone = state.getClone();

    if (! clone.isObject())
        return {};

    const auto access = processor.cloneAccess();

    if (! access.granted || access.rateRevision <= 0)
        return "Your account does not have access to Clone.";

    const auto transpose = processor.transpose();

    if (std::abs (transpose) > access.transposeLimit || (transpose != 0.0 && ! access.transposeSupported))
        return "Clone pitch adjustment is unavailable on this connection. Reset pitch to continue.";

    const auto rate = cloneRecipeRate (access.creditsPerSecond, access.stackQuotes, state.getGroup(), state.getHarmonyStack());

    if (rate < 0)
        return "The processing price changed. Review the new price.";

    processor.setCps (rate);
    return {};
}

// The loaded result already is what a run would produce.
bool resultMatchesRecipe (ProcessingGateProcessor& processor, PluginWorkspaceState& state)
{
    return processor.hasProcessedResult() && processor.resultCoversView()
        && (! processor.isBoundToAra() || processor.resultRangeComplete())
        && state.matchesResultSettings (processor.voice(),
                                        processor.transpose(),
                                        processor.timing(),
                                        processor.effectiveSourceTuning());
}
} // namespace

void requestWorkspaceProcessing (ProcessingGateEditor& editor, int scenario, bool confirmed)
{
    auto& processor = editor.gateProcessor();
    auto& state = processor.workspaceState();

    if (! readyToProcess (editor, processor))
        return;

    if (const auto refusal = cloneRefusal (processor, state); refusal.isNotEmpty())
    {
        editor.setStatusText (refusal);
        return;
    }

    // The page is already asking.
    if (! confirmed && ! state.replacement().isVoid())
        return;

    const bool nothingToReplace = ! processor.hasProcessedResult();

    if (resultMatchesRecipe (processor, state))
        return;

    processor.refreshRecordingLimit();

    auto selection = state.snapshot();
    selection.getDynamicObject()->setProperty ("voice", processor.voice());
    const auto access = processor.processingAccess();

    if (! processingQualityAllowed (access, selection))
    {
        editor.setStatusText ("High Quality access or pricing changed. Review the quality setting.");
        return;
    }

    const auto limit = processingQualityLimit (access, selection, processor.recordingLimitSeconds());
    const auto seconds = sourceSeconds (processor);

    // A thousandth of a second of slack, so that a clip cut at the limit is not refused.
    if (limit == 0 || ! std::isfinite (seconds) || seconds <= 0.0 || (limit > 0 && seconds > limit + 0.001))
    {
        editor.setStatusText (durationLabel (limit) + ". Use a shorter recording.");
        editor.publish (true);
        return;
    }

    processor.rememberLocalClip();

    if (! nothingToReplace && ! confirmed)
    {
        auto details = std::make_unique<juce::DynamicObject>();
        details->setProperty ("signature", workspaceProcessSignature (processor));
        details->setProperty ("scenario", scenario);
        state.stageReplacement ({}, {}, false, {}, "process", juce::var (details.release()));
        return;
    }

    if (const auto clone = state.getClone(); clone.isObject())
    {
        // The continuation runs the whole gate again once the reference is uploaded.
        const auto uploaded = editor.ensureCloneReference (clone, [scenario, confirmed] (ProcessingGateEditor& laterEditor)
                                                           { requestWorkspaceProcessing (laterEditor, scenario, confirmed); });

        if (! uploaded)
            return;
    }

    processor.stopStandaloneClip();
    editor.fireProcessAction();
}

juce::String workspaceProcessSignature (ProcessingGateProcessor& processor)
{
    // Processor values first: nothing else is taken while the workspace state's lock is held.
    const auto voice = processor.voice();
    const auto transpose = processor.transpose();
    const auto timing = processor.timing();
    const auto standaloneMain = processor.isStandaloneMainProcessor();
    const auto tuning = processor.effectiveSourceTuning();
    const auto sourceStart = processor.clipSourceStart();
    const auto sourceDuration = sourceSeconds (processor);
    const auto resultPath = processor.processedRecordingFilePath();

    auto& state = processor.workspaceState();
    auto signature = std::make_unique<juce::DynamicObject>();
    auto& out = *signature;
    {
        const std::scoped_lock sl (state.lock);
        out.setProperty ("voice", voice);
        out.setProperty ("modelReference", json::copy (state.modelReference));
        out.setProperty ("choir", json::copy (state.choir));
        out.setProperty ("harmonyStack", json::copy (state.harmonyStack));
        out.setProperty ("cleanup", json::copy (state.cleanup));
        state.publishSourceCleanup (out);
        copyProcessingQuality (out, state.qualitySelection);
        out.setProperty ("group", json::copy (state.group));
        out.setProperty ("clone", json::copy (state.clone));
        out.setProperty ("transpose", transpose);
        out.setProperty ("timing", timing);

        if (standaloneMain)
        {
            tuning.publishResult (out);
            out.setProperty ("sourceStart", sourceStart);
            out.setProperty ("sourceDuration", sourceDuration);
        }

        out.setProperty ("result", state.resultSettings());
        out.setProperty ("resultPath", resultPath);
    }

    return juce::JSON::toString (juce::var (signature.release()), true);
}
} // namespace teqo
