#include "commands/transfer/WorkspaceAudioImport.h"

#include "commands/CommandPayload.h"
#include "utilities/AtomicFile.h"
#include "workspace/PageSideRequests.h"
#include "workspace/ReferenceRequests.h"

#include <cerrno>
#include <cstdlib>

namespace teqo
{
namespace
{
constexpr const char* pluginText = "Record audio from your DAW or select a clip with ARA. File imports are available in Standalone.";
constexpr const char* busyText = "Finish capture or processing before loading audio.";
constexpr const char* transferFailedText = "Audio transfer failed. Drop the file again.";
constexpr const char* notSavedText = "Could not save the dropped audio locally. Try Open instead.";

// The announced size as the C library reads a decimal number from the value's text.
juce::int64 sizeOf (const juce::var& value)
{
    const auto text = commandValue::text (value);
    errno = 0;
    const auto size = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return errno == ERANGE ? -1 : static_cast<juce::int64> (size);
}

bool isTooLongMessage (const juce::String& message)
{
    return message.startsWith ("File is too long. Choose audio of ") && message.endsWith (" seconds or less.");
}
} // namespace

void WorkspaceAudioImport::reset()
{
    transfer.reset();
    transferLane = {};
}

void WorkspaceAudioImport::refuse (const juce::String& text)
{
    reset();
    host.setNotice (text);
}

juce::String WorkspaceAudioImport::beginRefusal (bool backing) const
{
    const auto limit = host.recordingLimitSeconds();
    const auto note = limit < 0    ? juce::String ("No duration limit")
                      : limit == 0 ? juce::String ("New processing disabled")
                                   : juce::String (limit) + " seconds max";

    // The backing lane takes four times the vocal lane's bytes; its text says so.
    return juce::String ("Choose one supported audio file, up to ") + (backing ? "256" : "64") + " MB. " + note + ".";
}

void WorkspaceAudioImport::receiveWorkspaceAudio (const CommandPayload& command)
{
    const auto& action = command.action();
    const auto id = command.text ("id");

    if (action == "importAudioAbort")
    {
        if (id == transfer.id())
            reset();
        return;
    }

    if (! host.importsFiles())
    {
        refuse (pluginText);
        return;
    }

    if (action == "importAudioBegin")
    {
        begin (command);
        return;
    }

    if (! transfer.isTransfer (id))
        return;

    if (! host.mayImportNow() || (transferLane != "backing" && host.workspaceClipId() != transferClipId))
    {
        refuse (busyText);
        return;
    }

    if (action == "importAudioChunk")
    {
        if (! transfer.append (wholeNumberOr (command["offset"], -1), command.text ("data")))
            refuse (transferFailedText);
    }
    else if (action == "importAudioEnd")
    {
        finish();
    }
}

void WorkspaceAudioImport::begin (const CommandPayload& command)
{
    reset();

    const auto backing = command.text ("lane") == "backing";
    const auto id = command.text ("id");
    const auto size = sizeOf (command["size"]);
    const auto name = command.text ("name");

    if (! host.mayImportNow() || id.isEmpty() || id.length() > maximumIdLength || size < 1
        || size > (backing ? backingLimitBytes : vocalLimitBytes) || ! isAcceptableReferenceName (name)
        || ! host.readsAudioFileNamed (name))
    {
        refuse (beginRefusal (backing));
        return;
    }

    transfer.open (id, size);
    transferLane = backing ? "backing" : "vocal";
    transferClipId = host.workspaceClipId();
    transferName = name;
}

void WorkspaceAudioImport::finish()
{
    if (! transfer.isComplete())
    {
        refuse (transferFailedText);
        return;
    }

    const auto folder = host.importFolder();
    const auto extension = transferName.contains (".") ? transferName.fromLastOccurrenceOf (".", true, false) : juce::String();
    const auto file = folder.getChildFile (juce::Uuid().toString() + extension);

    // The checked writer leaves no part of a file behind when a write fails.
    if (writeFileAtomically (file, transfer.bytes()).failed())
    {
        refuse (notSavedText);
        return;
    }

    const auto backing = transferLane == "backing";
    const auto name = transferName;
    reset();

    if (! backing)
        requestWorkspaceAudioFile (file, true, name);
    else if (! host.importStandaloneBacking (file, name))
        file.deleteFile(); // nothing refers to a copy the backing lane did not take
}

void WorkspaceAudioImport::requestWorkspaceAudioFile (const juce::File& file, bool deleteAfter, const juce::String& name)
{
    const auto discard = [&file, deleteAfter]
    {
        if (deleteAfter)
            file.deleteFile();
    };

    if (! host.signedInWithProcessorAccount())
    {
        discard();
        return;
    }

    host.clearAudioImportWarning();

    const auto check = ! host.importsFiles() ? juce::Result::fail (pluginText)
                       : ! host.mayImportNow() ? juce::Result::fail ("Finish recording or processing before loading audio.")
                                               : host.checkAudioFile (file);

    if (check.failed())
    {
        const auto message = check.getErrorMessage();
        host.setNotice (message);

        if (isTooLongMessage (message))
        {
            host.setProcessorStatus (message);
            host.raiseImportWarning();
        }

        discard();
    }
    else
    {
        const auto before = host.workspaceClipId();
        host.loadStandaloneAudioFile (file, name);

        // A take made from the file reads it from here on; a file that made none is not kept.
        if (host.workspaceClipId() == before)
            discard();
    }

    host.publish();
}
} // namespace teqo
