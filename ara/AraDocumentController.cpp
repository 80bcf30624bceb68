#include "ara/AraDocumentController.h"

namespace teqo
{
bool AraPlugInExtension::bindToARA (AraDocumentController& controller, ara::InstanceRoles roles)
{
    if (documentController.load() != nullptr)
        return false;

    // The roles exist before anyone can see the binding.
    if (roles.playbackRenderer)
        playbackRenderer = std::make_unique<ara::PlaybackRenderer>();
    if (roles.editorRenderer)
        editorRenderer = std::make_unique<ara::EditorRenderer>();
    if (roles.editorView)
        editorView = std::make_unique<ara::EditorView>();

    documentController.store (&controller);

    didBindToARA();
    return true;
}
} // namespace teqo
