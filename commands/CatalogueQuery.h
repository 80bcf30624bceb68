#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
class CommandPayload;
class WorkspaceCommandPage;

// The page's catalogue query ("displayModels", key "query") checked and turned into the request
// object of the model display, keys in this order: "page" (an integer from 1 to 1000000, absent
// 1), "pageSize" (an integer from 1 to 100, absent 24), "search" (text, trimmed, at most 256
// characters), "sort" ("featured" when absent, "mics", "az", "za" or "favorites"), "tags" (text
// holding a JSON array of at most 20 non-empty strings of at most 256 characters, absent "[]";
// written back as the one-line JSON text of its distinct strings in ascending order) and, when not
// empty, "modelName" (text of at most 256 characters). Text keys take strings, numbers and
// booleans as their text. Void when the query is neither absent nor an object, or any key has
// another type or is out of range: a tag list given as an array rather than as its text is
// invalid. Pure; any thread.
juce::var validatedCatalogueQuery (const juce::var& query);
} // namespace teqo
