#pragma once

#include "ara/AraModel.h"

#include <atomic>
#include <memory>

namespace teqo
{
class WorkspaceAuditionBus;
class WorkspaceUndoHistory;

// The plug-in side of one ARA document, as the processors bound to it see it. The
// plug-in's ARA factory implements it; tests drive a processor through a simulated host.
class AraDocumentController
{
public:
    virtual ~AraDocumentController() = default;

    // True between the host's begin-editing and end-editing notifications, while the
    // document's model graph may be inconsistent. Message thread.
    virtual bool isHostEditingDocument() const = 0;

    // The audition bus every processor bound to this document plays on, or null. Message thread.
    virtual std::shared_ptr<WorkspaceAuditionBus> sharedAuditionBus() const { return nullptr; }

    // The undo history every processor bound to this document records into, or null (each
    // processor then keeps its own). Message thread.
    virtual std::shared_ptr<WorkspaceUndoHistory> sharedUndoHistory() const { return nullptr; }

    // The renderers of an instance the host binds with those roles. Message thread.
    virtual std::unique_ptr<ara::PlaybackRenderer> createPlaybackRenderer() { return std::make_unique<ara::PlaybackRenderer>(); }
    virtual std::unique_ptr<ara::EditorRenderer> createEditorRenderer() { return std::make_unique<ara::EditorRenderer>(); }
};

// The ARA binding of one plug-in instance: empty until an ARA host binds the instance to a
// document controller, then bound for the instance's whole life.
class AraPlugInExtension
{
public:
    virtual ~AraPlugInExtension() = default;

    // Binds this instance to the document's controller and announces it through
    // didBindToARA(); false, changing nothing, when the instance is bound already. The
    // controller must outlive the instance. Message thread.
    bool bindToARA (AraDocumentController& controller, ara::InstanceRoles roles = {});

    // True once a host has bound this instance; any thread, the audio thread included.
    bool isBoundToARA() const noexcept { return documentController.load() != nullptr; }

    // The controller of the bound document, or null; any thread.
    AraDocumentController* getDocumentController() const noexcept { return documentController.load(); }

    // The roles the host gave this instance when it bound it: each is null unless given.
    // The host fills their region lists and selection. Message thread.
    ara::PlaybackRenderer* getPlaybackRenderer() const noexcept { return playbackRenderer.get(); }
    ara::EditorRenderer* getEditorRenderer() const noexcept { return editorRenderer.get(); }
    ara::EditorView* getEditorView() const noexcept { return editorView.get(); }

protected:
    // Called on the message thread right after the binding, once per instance.
    virtual void didBindToARA() = 0;

private:
    std::unique_ptr<ara::PlaybackRenderer> playbackRenderer;
    std::unique_ptr<ara::EditorRenderer> editorRenderer;
    std::unique_ptr<ara::EditorView> editorView;
    std::atomic<AraDocumentController*> documentController { nullptr };
};
} // namespace teqo
