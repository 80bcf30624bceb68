#include "commands/PublicResourceCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/PublicResourceCache.h"

namespace teqo
{
namespace
{
CommandEnd cachePublicResource (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();
    const auto key = payload.text ("key");
    const auto outcome = processor.publicResources().store (key, payload["value"], juce::Time::currentTimeMillis());

    if (outcome == PublicResourceCache::Outcome::changed && key == "library")
        processor.clearPublicModelDisplay();

    return CommandEnd::quiet;
}
} // namespace

void addPublicResourceCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("cachePublicResource", cachePublicResource);
}
} // namespace teqo
