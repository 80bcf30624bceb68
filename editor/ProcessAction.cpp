#include "editor/ProcessAction.h"

#include "account/DiroviZodaStatus.h"
#include "cloud/JobAccessChecks.h"
#include "cloud/UploadThread.h"
#include "editor/NativeButtons.h"
#include "processor/PluginProcessor.h"
#include "service/ServiceConfig.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/RecipePrices.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo
{
namespace
{
namespace json = workspaceJson;

// A copy of one workspace member taken under the state's lock.
juce::var copyUnderLock (const PluginWorkspaceState& workspace, const juce::var PluginWorkspaceState::*member)
{
    const std::scoped_lock hold (workspace.lock);
    return json::copy (workspace.*member);
}

void addWhenObject (juce::DynamicObject& selection, const char* key, const juce::var& value)
{
    if (value.isObject())
        selection.setProperty (key, value);
}

// The job that is starting or running is called off; false when there is none to call off here.
bool cancelRunningJob (ProcessActionEditor& editor, AudioPluginAudioProcessor& processor)
{
    if (processor.processing.load() && processor.cancelAraPeerJob())
        return true;

    if (processor.cancelCloudJobStartup())
        return true;

    if (! processor.processing.load())
        return false;

    processor.cloudJobCancelPending.store (true);

    if (processor.uploadThread != nullptr)
        processor.uploadThread->notify();

    auto& button = editor.processButton();
    button.setEnabled (false);
    button.setLabel (processActionText::cancelling);
    return true;
}

// The processing refused before any job starts.
void refuseForDiroviZoda (ProcessActionEditor& editor, AudioPluginAudioProcessor& processor)
{
    editor.requestDiroviZoda ({}, false, false);
    processor.statusMessage = processActionText::refreshDiroviZoda;
    processor.processing.store (false);
    processor.cloudJobPhase.store (0);
}
} // namespace

juce::String selectionKey (double transpose)
{
    // Halves away from zero; 0.5 itself would carry 0.49999999999999994 over to 1.
    const auto rounded = std::trunc (transpose + std::copysign (0.49999999999999994, transpose));
    return juce::String ((juce::int64) rounded);
}

juce::DynamicObject::Ptr settingsSelection (const SelectionInputs& in, const PluginWorkspaceState& workspace)
{
    juce::DynamicObject::Ptr selection (new juce::DynamicObject());
    auto& out = *selection;

    out.setProperty ("key", selectionKey (in.transpose));
    out.setProperty ("voice", in.voice);
    addWhenObject (out, "modelReference", copyUnderLock (workspace, &PluginWorkspaceState::modelReference));
    addWhenObject (out, "choir", copyUnderLock (workspace, &PluginWorkspaceState::choir));
    addWhenObject (out, "harmonyStack", workspace.getHarmonyStack());
    workspace.publishSourceCleanup (out);

    {
        const std::scoped_lock hold (workspace.lock);
        copyProcessingQuality (out, workspace.qualitySelection);
    }

    addWhenObject (out, "cleanup", copyUnderLock (workspace, &PluginWorkspaceState::cleanup));

    if (in.clone.isObject())
    {
        out.setProperty ("clone", json::copy (in.uploadedClone));
        out.setProperty ("clone_rate_revision", in.cloneRateRevision);
    }

    addWhenObject (out, "group", workspace.getGroup());
    out.setProperty ("db", "-50");
    out.setProperty ("username", in.userName);
    out.setProperty ("access_token", in.accessToken);
    out.setProperty ("plugin_version", "2.0.3");
    out.setProperty ("os", in.operatingSystem);
    out.setProperty ("daw", in.daw);
    out.setProperty ("timing", in.timing);
    return selection;
}

DiroviZodaProof diroviZodaProofFor (const juce::var& status, double receivedAt, double now, bool activationPending,
                                    const juce::String& deviceToken)
{
    DiroviZodaProof result;
    result.deviceToken = isDiroviZodaDeviceToken (deviceToken) ? deviceToken : juce::String();

    if (activationPending)
    {
        result.refused = true;
        return result;
    }

    const auto session = status["active_session"];
    const auto owned = recipe::isTrue (status["enabled"]) && session.isObject() && recipe::isTrue (session["owned"]);

    if (! owned || diroviZodaRemaining (status, receivedAt, now) <= 0.0)
        return result;

    // The pass is this device's only with its token: without one the job would be charged.
    if (result.deviceToken.isEmpty())
        result.refused = true;
    else
        result.proof = diroviZodaProcessingProof (status, result.deviceToken);

    return result;
}

void runProcessAction (ProcessActionEditor& editor)
{
    auto& processor = editor.actionProcessor();
    auto& workspace = processor.workspace;

    if (processor.standaloneRecordStarting.load())
        return;

    if (! processor.processing.load() && processor.isBoundToARA())
        return;

    if (cancelRunningJob (editor, processor))
        return;

    if (! processor.serviceConnection.available())
        return;

    const auto clone = workspace.getClone();
    const auto cloneAccess = editor.cloneAccess();

    if (clone.isObject() && ! editor.cloneReferences().usable (clone, editor.wallClock()))
    {
        editor.ensureCloneReference (clone);
        editor.updateWorkspaceAccess();
        return;
    }

    if (clone.isObject())
    {
        const auto rate = cloneRecipeRate (cloneAccess.creditsPerSecond, cloneAccess.stackQuotes, workspace.getGroup(),
                                           workspace.getHarmonyStack());

        if (! cloneAccess.granted || rate < 0)
        {
            editor.setEditorNotice (processActionText::priceChanged);
            return;
        }

        processor.cps = rate;
    }

    if (editor.voiceLibraryVisible())
        editor.closeWebVoiceBrowser();

    SelectionInputs inputs;
    inputs.transpose = processor.workspaceTranspose();
    inputs.voice = processor.voice;
    inputs.clone = clone;
    inputs.uploadedClone = clone.isObject() ? editor.cloneReferences().uploadedSettings (clone) : juce::var();
    inputs.cloneRateRevision = cloneAccess.rateRevision;
    inputs.userName = editor.accountName();
    inputs.accessToken = editor.accessToken();
    inputs.operatingSystem = clientOperatingSystem();
    inputs.daw = processor.getHostingDAWInfo();
    inputs.timing = processor.parameters.getRawParameterValue ("timing")->load();

    auto selection = settingsSelection (inputs, workspace);

    const auto now = editor.clock();
    const auto proof = diroviZodaProofFor (editor.diroviZodaStatus(), editor.diroviZodaReceivedAt(), now,
                                           editor.diroviZodaActivationPending(),
                                           readDiroviZodaDeviceToken (editor.diroviZodaTokenFile()));

    if (proof.refused)
    {
        refuseForDiroviZoda (editor, processor);
        return;
    }

    if (proof.deviceToken.isNotEmpty())
        selection->setProperty ("_dirovi_zoda_device_token", proof.deviceToken);

    if (proof.proof.isObject())
        selection->setProperty ("dirovi_zoda", proof.proof);

    editor.startProcessing (multiLineJson (juce::var (selection.get())));
}
} // namespace teqo
