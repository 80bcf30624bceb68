#include "commands/transfer/CloneReferenceTransfer.h"

#include "commands/CommandPayload.h"
#include "workspace/RecipeValues.h"
#include "workspace/PageSideRequests.h"
#include "workspace/ReferenceRequests.h"
#include "workspace/WorkspaceCloneReferences.h"

namespace teqo
{
namespace
{
constexpr const char* sessionChangedText = "This session changed. Choose your reference again.";
constexpr const char* consentText = "Confirm your recording rights and the voice owner's consent before uploading a reference.";
constexpr const char* sizeText = "Choose one supported singing clip between 7 and 20 seconds, up to 10 MB.";
constexpr const char* reopenText = "Reopen the reference locally before saving this section.";
constexpr const char* failedText = "Reference transfer failed. Choose the file again.";
} // namespace

juce::File CloneReferenceTransfer::destinationFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo").getChildFile ("Clone References");
}

void CloneReferenceTransfer::reset()
{
    transfer.reset();
    name = {};
    consent = {};
    selection = juce::var();
    source.reset();
}

void CloneReferenceTransfer::fail (const juce::String& text)
{
    reset();
    host.setCloneMessage (text);
    host.publish();
}

void CloneReferenceTransfer::receiveCloneReference (const CommandPayload& command)
{
    const auto& action = command.action();
    const auto id = command.text ("id");

    if (action == "cloneReferenceAbort")
    {
        if (id == transfer.id())
            reset();
        return;
    }

    if (! host.signedInWithProcessorAccount() || ! host.cloneEntitled() || host.cloneBusy() || ! host.serviceAvailable())
        return;

    if (action == "cloneReferenceBegin" || action == "cloneReferenceSaveBegin")
    {
        begin (command);
        return;
    }

    if (! transfer.isTransfer (id))
        return;

    if (generation != host.uploadGeneration())
    {
        // Another upload started or a file was located meanwhile; its message stays.
        reset();
        return;
    }

    if (action == "cloneReferenceChunk")
    {
        if (! transfer.append (wholeNumberOr (command["offset"], -1), command.text ("data")))
            fail (failedText);
    }
    else if (action == "cloneReferenceEnd")
    {
        finish();
    }
}

void CloneReferenceTransfer::begin (const CommandPayload& command)
{
    saveMode = command.action() == "cloneReferenceSaveBegin";

    const auto pageGeneration = wholeNumberOr (command["uploadGeneration"], -1);

    if (pageGeneration < 0 || static_cast<std::uint64_t> (pageGeneration) != host.uploadGeneration())
    {
        fail (sessionChangedText);
        return;
    }

    reset();

    const auto consentObject = command["consent"];
    const auto version = commandValue::text (consentObject["version"]);

    if (! consentObject.isObject() || commandValue::jsonBoolean (consentObject["accepted"]) != std::optional<bool> (true)
        || version != consentVersion)
    {
        fail (consentText);
        return;
    }

    const auto id = command.text ("id");
    const auto fileName = command.text ("name");
    const auto size = wholeNumberOr (command["size"], -1);

    if (! recipe::isUuidText (id) || ! isAcceptableReferenceName (fileName) || size < 1 || size > maximumBytes
        || ! host.readsAudioFileNamed (fileName))
    {
        fail (sizeText);
        return;
    }

    if (saveMode && command["selection"].isObject())
    {
        selection = WorkspaceCloneReferences::selectionSettings (command["selection"]);
        source = host.referenceSource (command.text ("sourceId"));

        if (! selection.isObject() || source.isEmpty())
        {
            fail (reopenText);
            return;
        }
    }

    transfer.open (id, size);
    generation = host.uploadGeneration();
    name = fileName;
    consent = version;
    host.setCloneMessage ({});
}

void CloneReferenceTransfer::finish()
{
    if (! transfer.isComplete())
    {
        fail (failedText);
        return;
    }

    CloneReferenceUpload upload;
    upload.bytes = transfer.bytes();
    upload.name = name;
    upload.accessToken = host.accessToken();
    upload.consentVersion = consent;
    upload.transferId = transfer.id();
    upload.saveMode = saveMode;
    upload.selection = selection;

    // The framework copies an empty block through a null pointer; a plain transfer has no source.
    if (! source.isEmpty())
        upload.source = source;
    upload.clipId = host.workspaceClipId();
    upload.destination = destinationFolder();

    reset();
    host.startCloneReferenceWorker (std::move (upload));
    host.publish();
}
} // namespace teqo
