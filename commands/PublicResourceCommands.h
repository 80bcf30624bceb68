#pragma once

namespace teqo
{
class WorkspaceCommandTable;

// "cachePublicResource": a public resource that the page fetched ("key", "value") goes into the
// processor's public resource cache, for the next page to start with, when the cache takes it; a
// changed "library" also empties the public catalogue display, whose pages it lists. Routed
// before the sign-in gate; never answers and never publishes.
void addPublicResourceCommands (WorkspaceCommandTable& table);
} // namespace teqo
