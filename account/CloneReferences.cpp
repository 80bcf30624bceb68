// The clone reference operations. Each starts on the message thread, does its file, audio and
// network work on the shared background pool with its own copies, and posts its outcome back,
// where it applies only while the processor exists, its session token is still the one the work
// started with and the upload generation is still the work's own.

#include "account/CloneReferences.h"

#include "account/AccountHost.h"
#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingRequests.h"
#include "account/CloneReferenceRules.h"
#include "utilities/FileHash.h"
#include "utilities/PrivateFile.h"
#include "workspace/CloneSettings.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceCloneReferences.h"
#include "workspace/WorkspaceJson.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace teqo
{
namespace
{
constexpr const char* referencePath = "/v1/clone/reference";
constexpr int uploadConnectTimeoutMs = 30000;
constexpr std::size_t replyCap = 8192;
constexpr double referenceRate = 44100.0;

// What every reference operation captures of the processor and the account.
struct Owner
{
    AccountProcessor::Reference processor;
    juce::String token;
    std::uint64_t generation = 0;
};

// The processor of an outcome whose operation is still current, or null.
AccountProcessor* currentProcessor (const Owner& owner)
{
    auto* processor = owner.processor();

    if (processor == nullptr || processor->backgroundToken() != owner.token)
        return nullptr;

    auto& store = processor->cloneReferences();
    const juce::ScopedLock held (store.lock);
    return store.intakeGeneration == owner.generation ? processor : nullptr;
}

void publishThroughActiveEditor (AccountProcessor& processor)
{
    if (auto* editor = processor.activeAccountEditor())
        editor->publishWorkspacePage();
}

// Sets busy, clears the message and raises the generation; the new generation.
std::uint64_t beginOperation (WorkspaceCloneReferences& store)
{
    const juce::ScopedLock held (store.lock);
    store.intakeBusy = true;
    store.intakeMessage.clear();
    return ++store.intakeGeneration;
}

void endOperation (WorkspaceCloneReferences& store, const juce::String& message)
{
    const juce::ScopedLock held (store.lock);
    store.intakeBusy = false;
    store.intakeMessage = message;
}

JobHttpReply sendUpload (const juce::String& token, const juce::String& body)
{
    ServiceFailure failure {};
    const auto request = billingRequest::to ("POST", referencePath, replyCap)
                             .withConnectTimeout (uploadConnectTimeoutMs)
                             .withBody (body, "application/json");
    return billingRequest::sendWithToken (request, token, failure);
}

juce::MemoryBlock monoWav (const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, referenceRate, 1, 16, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    const float* channel = audio.getReadPointer (0);

    if (! writer->writeFromFloatArrays (&channel, 1, audio.getNumSamples()))
        return {};

    writer.reset();
    return bytes;
}

// Mean square of at least 1e-6 (-60 dBFS RMS) and every sample finite.
bool loudEnough (const juce::AudioBuffer<float>& audio)
{
    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return false;

    const auto* samples = audio.getReadPointer (0);
    double sum = 0.0;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (! std::isfinite (samples[i]))
            return false;

        sum += (double) samples[i] * (double) samples[i];
    }

    return sum / audio.getNumSamples() >= 0.000001;
}

juce::String renewalMessage (int status)
{
    if (status == 403)
        return cloneMessage::noAccess;

    if (status == 401)
        return cloneMessage::signInAgain;

    return cloneMessage::renewalFailed;
}

juce::String intakeUploadMessage (int status)
{
    switch (status)
    {
        case 400: return cloneMessage::upload400;
        case 401: return cloneMessage::signInAgain;
        case 403: return cloneMessage::noAccess;
        case 409: return cloneMessage::upload409;
        default: return cloneMessage::uploadFailed;
    }
}

//==============================================================================
// Renewal.

struct RenewalOutcome
{
    bool fileRead = false;
    juce::var uploaded;
    juce::String message;
};

RenewalOutcome renewSavedReference (const juce::var& record, const juce::var& clone, const juce::String& token)
{
    RenewalOutcome outcome;
    juce::MemoryBlock bytes;

    if (! WorkspaceCloneReferences::read (record, bytes))
    {
        outcome.message = cloneMessage::savedMissing;
        return outcome;
    }

    outcome.fileRead = true;
    const auto body = cloneUploadBody (token, juce::Uuid().toDashedString(), recipe::readText (clone["name"]),
                                       record["consentVersion"].toString(), bytes, false);
    const auto reply = sendUpload (token, body);
    outcome.uploaded = uploadedReferenceFromReply (reply.status, reply.body);

    if (auto* object = outcome.uploaded.getDynamicObject())
        object->setProperty ("localId", cloneIdentity (clone));
    else
        outcome.message = renewalMessage (reply.status);

    return outcome;
}
} // namespace

bool ensureCloneReference (AccountEditor& editor, const juce::var& clone, std::function<juce::String()> processSignature,
                           std::function<void()> continuation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();
    auto& store = processor.cloneReferences();
    juce::var record;
    int maxSeconds = 0;
    bool entitled = false;
    {
        const juce::ScopedLock held (store.lock);

        if (cloneReferenceUsable (clone, store.stagedReference, juce::Time::currentTimeMillis()))
            return true;

        if (store.intakeBusy)
            return false;

        record = store.find (clone);
        maxSeconds = store.access.referenceMaxSeconds;
        entitled = store.access.entitled;
    }

    if (! workspaceJson::isObject (record) || ! WorkspaceCloneReferences::available (record))
    {
        endOperation (store, cloneMessage::locate);
        editor.publishWorkspacePage();
        return false;
    }

    if (! isSignedIn (editor) || ! entitled || ! processor.serviceAvailable())
        return false;

    // Equal to the maximum is allowed.
    if ((double) clone["duration"] > (double) maxSeconds)
    {
        endOperation (store, cloneMessage::shorter);
        return false;
    }

    Owner owner { processor.reference(), editor.editorSession().account.accessToken, 0 };
    const auto clipId = processor.workspaceState().getClipId();
    const auto signature = processSignature != nullptr ? processSignature() : juce::String();
    owner.generation = beginOperation (store);

    launchBackgroundTask ([owner, record, clone = workspaceJson::copy (clone), clipId, signature, alive = editor.callbackAliveFlag(),
                           processSignature = std::move (processSignature), continuation = std::move (continuation)]() mutable
    {
        auto outcome = renewSavedReference (record, clone, owner.token);

        juce::MessageManager::callAsync ([owner, clone, clipId, signature, alive, outcome, processSignature = std::move (processSignature),
                                          continuation = std::move (continuation)]
        {
            auto* live = currentProcessor (owner);

            // A newer operation or the account reset clears busy itself.
            if (live == nullptr)
                return;

            auto& liveStore = live->cloneReferences();
            endOperation (liveStore, outcome.message);

            if (! outcome.fileRead)
                liveStore.markUnavailable (clone);

            if (workspaceJson::isObject (outcome.uploaded))
            {
                const juce::ScopedLock held (liveStore.lock);
                liveStore.stagedReference = outcome.uploaded;
            }

            const auto editorAlive = alive != nullptr && alive->load();

            if (editorAlive)
                publishThroughActiveEditor (*live);

            // The user's request repeats only for the same clip and recipe.
            if (workspaceJson::isObject (outcome.uploaded) && editorAlive && live->workspaceState().getClipId() == clipId
                && (processSignature == nullptr || processSignature() == signature) && continuation != nullptr)
                continuation();
        });
    });

    editor.publishWorkspacePage();
    return false;
}

//==============================================================================
// Intake.

namespace
{
struct IntakeOutcome
{
    juce::var uploaded;
    juce::var record;
    juce::String message;
};

IntakeOutcome runIntake (const CloneIntakeTransfer& transfer, const juce::String& token, int maxSeconds, const juce::File& folder,
                         const AccountProcessor::CloneAudioDecoder& decode, const AccountProcessor::CloneRegisterAnalyser& analyse)
{
    IntakeOutcome outcome;
    const auto extension = juce::File::createFileWithoutCheckingPath ("/" + transfer.fileName).getFileExtension();

    // The user's voice: owner-only in the shared temporary folder, removed on every path.
    const auto temporary = createPrivateTemporaryFile (extension, transfer.audio);
    struct Remove
    {
        juce::File file;
        ~Remove() { if (file.existsAsFile()) file.deleteFile(); }
    } remove { temporary };

    if (! temporary.existsAsFile())
    {
        outcome.message = cloneMessage::cleanClip;
        return outcome;
    }

    juce::AudioBuffer<float> audio;
    double seconds = 0.0;
    const auto decoded = decode != nullptr ? decode (temporary, (double) maxSeconds, audio, seconds) : juce::Result::fail ("none");

    if (decoded.failed() || seconds < 2.0 || audio.getNumSamples() > (juce::int64) maxSeconds * 44100 || audio.getNumChannels() < 1)
    {
        outcome.message = cloneMessage::cleanClip;
        return outcome;
    }

    if (! loudEnough (audio))
    {
        outcome.message = cloneMessage::tooQuiet;
        return outcome;
    }

    const auto registerProfile = analyse != nullptr ? analyse (audio, referenceRate) : juce::var();
    auto wavBytes = monoWav (audio);

    if (! transfer.save)
    {
        if (wavBytes.isEmpty())
        {
            outcome.message = cloneMessage::prepareFailed;
            return outcome;
        }

        const auto reply = sendUpload (token, cloneUploadBody (token, transfer.requestId, transfer.fileName, transfer.consentVersion, wavBytes, true));
        outcome.uploaded = uploadedReferenceFromReply (reply.status, reply.body);

        if (auto* object = outcome.uploaded.getDynamicObject())
            object->setProperty ("sourceRegister", registerProfile);
        else
            outcome.message = intakeUploadMessage (reply.status);

        return outcome;
    }

    if (! transfer.sectionSource.isEmpty())
        wavBytes = WorkspaceCloneReferences::sectionWav (transfer.sectionSource, transfer.selection);

    auto* settings = new juce::DynamicObject();
    const juce::var settingsValue (settings);
    settings->setProperty ("id", transfer.requestId);
    settings->setProperty ("localId", transfer.requestId);
    settings->setProperty ("name", transfer.fileName);
    settings->setProperty ("duration", seconds);
    settings->setProperty ("sourceRegister", registerProfile);

    auto record = WorkspaceCloneReferences::write (cloneSettings (settingsValue), wavBytes, folder);

    if (workspaceJson::isObject (record) && ! transfer.sectionSource.isEmpty()
        && ! WorkspaceCloneReferences::attachSource (record, transfer.sectionSource, transfer.selection, folder))
        record = juce::var();

    if (! workspaceJson::isObject (record))
        outcome.message = cloneMessage::saveFailed;

    outcome.record = record;
    return outcome;
}
} // namespace

void startCloneReferenceIntake (AccountEditor& editor, CloneIntakeTransfer transfer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();
    auto& store = processor.cloneReferences();
    const auto clipId = processor.workspaceState().getClipId();
    const auto folder = WorkspaceCloneReferences::referenceFolder();
    Owner owner { processor.reference(), editor.editorSession().account.accessToken, beginOperation (store) };
    int maxSeconds = 0;
    {
        const juce::ScopedLock held (store.lock);
        maxSeconds = store.access.referenceMaxSeconds;
    }

    launchBackgroundTask ([owner, clipId, folder, maxSeconds, transfer = std::move (transfer), decode = processor.cloneAudioDecoder(),
                           analyse = processor.cloneRegisterAnalyser()]
    {
        const auto outcome = runIntake (transfer, owner.token, maxSeconds, folder, decode, analyse);

        juce::MessageManager::callAsync ([owner, clipId, outcome]
        {
            auto* live = currentProcessor (owner);

            if (live == nullptr)
                return;

            auto& liveStore = live->cloneReferences();
            endOperation (liveStore, outcome.message);

            // A save stores nothing once the user moved to another clip.
            if (workspaceJson::isObject (outcome.record) && live->workspaceState().getClipId() == clipId)
            {
                liveStore.put (outcome.record, clipId);
                const juce::ScopedLock held (liveStore.lock);
                liveStore.stagedReference = juce::var();
            }
            else if (workspaceJson::isObject (outcome.uploaded))
            {
                const juce::ScopedLock held (liveStore.lock);
                liveStore.stagedReference = outcome.uploaded;
            }

            publishThroughActiveEditor (*live);
        });
    });

    editor.publishWorkspacePage();
}

//==============================================================================
// Locate.

namespace
{
bool referenceWorkRunning (AccountProcessor& processor)
{
    auto& store = processor.cloneReferences();
    const juce::ScopedLock held (store.lock);
    return store.intakeBusy || processor.captureOrCloudJobRunning();
}

struct LocateOutcome
{
    juce::var record;
    juce::String message;
};

LocateOutcome runLocate (const juce::var& savedRecord, const juce::var& settings, const juce::File& chosen, const juce::File& folder)
{
    LocateOutcome outcome;
    auto copy = workspaceJson::copy (savedRecord);
    const auto hasSource = copy.hasProperty ("sourcePath");
    copy.getDynamicObject()->setProperty (hasSource ? "sourcePath" : "path", chosen.getFullPathName());

    juce::MemoryBlock sourceBytes, wavBytes;

    if (! hasSource)
    {
        if (! WorkspaceCloneReferences::read (copy, wavBytes))
        {
            outcome.message = cloneMessage::locateMismatch;
            return outcome;
        }
    }
    else
    {
        if (! WorkspaceCloneReferences::readSource (copy, sourceBytes))
        {
            outcome.message = cloneMessage::locateMismatch;
            return outcome;
        }

        wavBytes = WorkspaceCloneReferences::sectionWav (sourceBytes, copy["selection"]);
    }

    if (wavBytes.isEmpty() || sha256Hex (wavBytes.getData(), wavBytes.getSize()) != copy["sha256"].toString())
    {
        outcome.message = cloneMessage::selectionMismatch;
        return outcome;
    }

    auto record = WorkspaceCloneReferences::write (settings, wavBytes, folder);

    if (hasSource && workspaceJson::isObject (record)
        && ! WorkspaceCloneReferences::attachSource (record, sourceBytes, copy["selection"], folder))
        record = juce::var();

    if (! workspaceJson::isObject (record))
        outcome.message = cloneMessage::locateSaveFailed;

    outcome.record = record;
    return outcome;
}

// The clip's saved record and its settings; void when it has none.
std::pair<juce::var, juce::var> savedRecordOfClip (AccountProcessor& processor)
{
    auto& workspace = processor.workspaceState();
    const auto settings = processor.cloneReferences().current (workspace.getClone(), workspace.getClipId());
    return { processor.cloneReferences().find (settings), settings };
}
} // namespace

void locateCloneReference (AccountEditor& editor, const CloneReferenceChooser& choose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();

    if (referenceWorkRunning (processor) || choose == nullptr)
        return;

    const auto [record, settings] = savedRecordOfClip (processor);

    if (! workspaceJson::isObject (record))
        return;

    std::uint64_t generation = 0;
    {
        const juce::ScopedLock held (processor.cloneReferences().lock);
        generation = processor.cloneReferences().intakeGeneration;
    }

    const auto clipId = processor.workspaceState().getClipId();
    const juce::File initial (record.hasProperty ("sourcePath") ? record["sourcePath"].toString() : record["path"].toString());

    choose (initial, [&editor, alive = editor.callbackAliveFlag(), generation, clipId] (const juce::File& chosen)
    {
        if (alive == nullptr || ! alive->load() || chosen == juce::File())
            return;

        startCloneReferenceLocate (editor, chosen, generation, clipId);
    });
}

void startCloneReferenceLocate (AccountEditor& editor, const juce::File& chosen, std::uint64_t generationAtOpen,
                                const juce::String& clipIdAtOpen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();
    auto& store = processor.cloneReferences();

    if (referenceWorkRunning (processor) || processor.workspaceState().getClipId() != clipIdAtOpen)
        return;

    {
        const juce::ScopedLock held (store.lock);

        if (store.intakeGeneration != generationAtOpen)
            return;
    }

    const auto [record, settings] = savedRecordOfClip (processor);

    if (! workspaceJson::isObject (record))
        return;

    const auto clipId = processor.workspaceState().getClipId();
    const auto folder = WorkspaceCloneReferences::referenceFolder();
    // The locate's outcome does not depend on the session token: only the generation guards it.
    Owner owner { processor.reference(), processor.backgroundToken(), beginOperation (store) };

    launchBackgroundTask ([owner, record = record, settings = settings, chosen, clipId, folder]
    {
        const auto outcome = runLocate (record, settings, chosen, folder);

        juce::MessageManager::callAsync ([owner, clipId, outcome]
        {
            auto* live = owner.processor();

            if (live == nullptr)
                return;

            auto& liveStore = live->cloneReferences();
            {
                const juce::ScopedLock held (liveStore.lock);

                if (liveStore.intakeGeneration != owner.generation)
                    return;
            }

            endOperation (liveStore, outcome.message);

            if (workspaceJson::isObject (outcome.record) && live->workspaceState().getClipId() == clipId)
                liveStore.put (outcome.record, clipId);

            publishThroughActiveEditor (*live);
        });
    });

    editor.publishWorkspacePage();
}
} // namespace teqo
