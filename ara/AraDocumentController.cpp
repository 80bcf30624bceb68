#include "ara/AraDocumentController.h"

namespace teqo
{
bool AraPlugInExtension::bindToARA (AraDocumentController& controller)
{
    AraDocumentController* unbound = nullptr;

    if (! documentController.compare_exchange_strong (unbound, &controller))
        return false;

    didBindToARA();
    return true;
}
} // namespace teqo
