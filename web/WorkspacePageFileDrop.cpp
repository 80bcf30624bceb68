// The native file drop of the workspace page: the page's drop zone, the dropped file staged in
// memory and read back by the page in base64 chunks.
#include "web/WorkspacePageHost.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr auto couldNotRead = "Could not read the clip. Choose an audio file or try dropping it again.";
constexpr auto emptyFile = "This file is empty. Choose a different audio file.";
constexpr auto fileTooLarge = "This file is larger than 20 MB. Choose a smaller recording to select a section.";
constexpr auto oneClipAtATime = "Choose one reference clip at a time.";
constexpr auto sessionChanged = "This session changed. Choose your reference again.";

using workspaceJson::object;

// Reads the whole file, refusing a file that changed size since it was measured.
bool readWholeFile (const juce::File& file, juce::int64 size, juce::MemoryBlock& bytes)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    // One byte more than expected shows a file that grew meanwhile.
    bytes.setSize (static_cast<size_t> (size) + 1);
    const auto read = stream.read (bytes.getData(), static_cast<int> (size) + 1);

    if (read != size)
        return false;

    bytes.setSize (static_cast<size_t> (size));
    return true;
}
} // namespace

void WorkspacePageHost::StagedReference::release()
{
    bytes.reset();
    token.clear();
    uploadGeneration = -1;
}

void WorkspacePageHost::attachFileDrop()
{
    if (! editorBound)
    {
        view.detachFileDrop();
        return;
    }

    view.placeFileDrop (fileDropArea);
}

bool WorkspacePageHost::canAcceptFileDrop() const
{
    return ready && presented && view.isViewShowing() && fileDropEnabled;
}

void WorkspacePageHost::handleFileDragHover (bool active)
{
    view.emitIfVisible ("teqoWorkspaceFileDrag",
                        object ({ { "documentId", documentId }, { "presentationId", presentationId }, { "active", active } }));
}

void WorkspacePageHost::handleFileDropPolicy (const juce::var& message)
{
    if (! presented)
        return;

    const auto policy = parseFileDropPolicy (message);

    if (! policy.address.is (documentId, presentationId))
        return;

    fileDropEnabled = policy.enabled;
    fileDropArea = policy.area;
    attachFileDrop();
}

void WorkspacePageHost::handleDroppedFiles (const juce::StringArray& paths, const juce::String& dropError)
{
    stagedReference.release();

    auto message = object ({ { "documentId", documentId }, { "presentationId", presentationId } });
    auto error = dropError;

    if (error.isEmpty() && paths.isEmpty())
        error = couldNotRead;
    else if (error.isEmpty() && paths.size() > 1)
        error = oneClipAtATime;

    if (error.isEmpty())
    {
        const auto& path = paths[0];
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        const auto size = file.existsAsFile() ? file.getSize() : juce::int64 { -1 };

        if (size < 0)
            error = couldNotRead;
        else if (size < 1)
            error = emptyFile;
        else if (size > maximumDropBytes)
            error = fileTooLarge;
        else if (! readWholeFile (file, size, stagedReference.bytes))
        {
            stagedReference.release();
            error = couldNotRead;
        }
        else
        {
            const auto state = stateFunction != nullptr ? stateFunction() : juce::var();
            stagedReference.token = juce::Uuid().toDashedString();
            stagedReference.uploadGeneration = wholeNumberOr (state["clone"]["uploadGeneration"], -1);

            auto* object = message.getDynamicObject();
            object->setProperty ("token", stagedReference.token);
            object->setProperty ("name", file.getFileName());
            object->setProperty ("size", size);
        }
    }

    if (error.isNotEmpty())
        message.getDynamicObject()->setProperty ("error", error);

    view.emitIfVisible ("teqoWorkspaceFileDrop", message);
}

void WorkspacePageHost::readNativeFileDrop (const juce::var& message)
{
    const auto request = parseFileDropReadRequest (message);

    if (request.requestId.isEmpty())
        return;

    const auto reply = [this, &request] (juce::var payload)
    {
        payload.getDynamicObject()->setProperty ("requestId", request.requestId);
        view.emitIfVisible ("teqoWorkspaceFileDropReadResult", payload);
    };

    const auto state = stateFunction != nullptr ? stateFunction() : juce::var();
    const auto current = wholeNumberOr (state["clone"]["uploadGeneration"], -1);

    if (! presented || ! ready || ! request.address.is (documentId, presentationId) || stagedReference.token.isEmpty()
        || request.token != stagedReference.token || current != stagedReference.uploadGeneration)
    {
        reply (object ({ { "error", sessionChanged } }));
        return;
    }

    const auto* data = static_cast<const char*> (stagedReference.bytes.getData());
    const auto size = static_cast<juce::int64> (stagedReference.bytes.getSize());

    for (juce::int64 offset = 0; offset < size; offset += readChunkBytes)
    {
        const auto length = static_cast<size_t> (std::min<juce::int64> (readChunkBytes, size - offset));
        reply (object ({ { "offset", offset }, { "data", juce::Base64::toBase64 (data + offset, length) } }));
    }

    reply (object ({ { "done", true } }));
}
} // namespace teqo
