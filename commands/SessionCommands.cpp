#include "commands/SessionCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"

namespace teqo
{
namespace
{
CommandEnd sessionCommand (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();

    if (! processor.isStandaloneMainProcessor())
        return CommandEnd::fallThrough;

    processor.runSessionCommand (payload.command());
    return CommandEnd::publish;
}
} // namespace

void addSessionCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("sessionCommand", sessionCommand);
}
} // namespace teqo
