#include "ara/AraDocumentController.h"

namespace teqo
{
bool AraPlugInExtension::bindToARA (AraDocumentController& controller, ara::InstanceRoles roles)
{
    if (documentController.load() != nullptr)
        return false;

    // The roles exist before anyone can see the binding.
    if (roles.playbackRenderer)
        playbackRenderer = controller.createPlaybackRenderer();
    if (roles.editorRenderer)
        editorRenderer = controller.createEditorRenderer();
    if (roles.editorView)
        editorView = std::make_unique<ara::EditorView>();

    documentController.store (&controller);

    didBindToARA();
    return true;
}
} // namespace teqo
