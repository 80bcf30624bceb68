#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
class WorkspaceCommandTable;

// Reads the "query" of a "displayModels" command into the model display's request object (the
// keys "page", "pageSize", "search", "sort", "tags" and "modelName", checked and normalised), or
// void when the query is invalid. Pure; message thread.
using DisplayQueryReader = std::function<juce::var (const juce::var& query)>;

// The page's voice catalogue commands: "displayModels" asks the public or personal model display
// for a page, "setModelFavorite" marks or clears a favourite, "releasePreviews" asks which
// release previews the account may see, each answered by a "teqoModelDisplay" reply to the page
// that asked and checked by the commands themselves (the first three come before the sign-in
// gate); "refreshCatalog" clears the model displays of a model-display page or reloads the
// public catalogue, then refreshes the personal list and publishes, forced. A "displayModels"
// whose query `readQuery` refuses, or every one while there is no reader, gets the error reply.
void addCatalogueCommands (WorkspaceCommandTable& table, DisplayQueryReader readQuery);
} // namespace teqo
