#include "commands/LayoutCommands.h"

#include "commands/BillingCommands.h"
#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/PluginWorkspaceState.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr const char* updateFailedText = "Could not save this setting. Please try again.";

// The presentation's "view" as a JSON value; "home" when absent.
juce::String viewOf (const juce::var& presentation)
{
    const auto* object = presentation.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("view"))
        return juce::JSON::toString ("home", true);

    return juce::JSON::toString (object->getProperty ("view"), true);
}

CommandEnd workspacePresentation (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& state = editor.commandProcessor().workspaceState();
    const auto viewBefore = viewOf (state.getPresentation());
    state.setPresentation (payload["value"]);

    if (auto& billing = editor.billingCommands(); billing.subscriptionPageShowing() && viewOf (state.getPresentation()) != viewBefore)
        billing.closeWorkspacePaylink();

    editor.layoutCommands().updateWorkspaceTimelineLayout();
    return CommandEnd::quiet;
}

CommandEnd clipSetupVisibility (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    editor.fitWorkspaceClipSetup (payload.flag ("open"), true);

    // With no presentation stored there is nothing to edit: the intent is dropped.
    if (const auto intent = payload.jsonBoolean ("intent"))
    {
        auto& state = editor.commandProcessor().workspaceState();
        // The state hands out a copy.
        auto presentation = state.getPresentation();

        if (auto* object = presentation.getDynamicObject())
        {
            object->setProperty ("panelOpen", *intent);
            state.setPresentation (presentation);
        }
    }

    return CommandEnd::publish;
}

CommandEnd clearClipSelection (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    editor.layoutCommands().setClipSelected (false);
    editor.fitWorkspaceClipSetup (false, true);
    return CommandEnd::publish;
}

CommandEnd clipDurationLimit (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (payload.text ("clipId") != editor.commandProcessor().workspaceState().getClipId())
        return CommandEnd::quiet;

    const auto* object = payload.command().getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("maximum"))
        return CommandEnd::quiet;

    const auto maximum = object->getProperty ("maximum");

    if (maximum.isVoid())
    {
        editor.layoutCommands().setClipDurationLimit (std::nullopt);
    }
    else if (maximum.isInt() || maximum.isInt64())
    {
        const auto value = static_cast<juce::int64> (maximum);

        if (value >= -1 && value <= std::numeric_limits<int>::max())
            editor.layoutCommands().setClipDurationLimit (static_cast<int> (value));
    }

    return CommandEnd::quiet;
}

// The update client's answer, on the message thread, for the request it was made for.
void applyUpdateAnswer (const std::function<WorkspaceCommandEditor*()>& target, std::uint64_t generation, bool stored)
{
    auto* editor = target();

    if (editor == nullptr || editor->layoutCommands().updateRequestGeneration() != generation)
        return;

    editor->layoutCommands().setUpdateNotice (stored ? juce::String() : juce::String (updateFailedText));

    if (editor->workspaceHost() != nullptr)
        editor->processingGate().publish (true);
}

CommandEnd preference (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& layout = editor.layoutCommands();
    const auto name = payload.text ("name");
    const auto value = payload.flag ("value");

    if (name == "advancedMode")
    {
        layout.setAdvancedMode (value);
        layout.setPreference ("advancedMode", value);
    }
    else if (name == "reduceMotion")
    {
        layout.setClipViewReducedMotion (value);
        layout.setPreference ("reduceVisualizerMotion", value);
    }
    else if (name == "warnBeforeOverdub")
    {
        if (const auto warn = payload.jsonBoolean ("value"); warn.has_value() && editor.commandProcessor().isStandaloneMainProcessor())
        {
            layout.setWarnBeforeOverdub (*warn);
            layout.setPreference ("skipStandaloneOverdubWarning", ! *warn);
        }
    }
    else if (name == "automaticUpdates")
    {
        if (const auto enabled = payload.jsonBoolean ("value"))
        {
            layout.setUpdateNotice ({});
            const auto generation = ++layout.updateRequestGeneration();

            layout.setAutomaticUpdatesEnabled (*enabled, [target = editor.callbackPointer(), generation] (bool stored)
            {
                // Discarded when the message loop no longer runs.
                juce::MessageManager::callAsync ([target, generation, stored] { applyUpdateAnswer (target, generation, stored); });
            });
        }
    }
    else if (name == "size")
    {
        layout.onSizeSelected (juce::jlimit (1, 4, payload.integer ("value", 2)));
    }

    return CommandEnd::publish;
}
} // namespace

void addLayoutCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("workspacePresentation", workspacePresentation);
    table.setHandler ("clipSetupVisibility", clipSetupVisibility);
    table.setHandler ("clearClipSelection", clearClipSelection);
    table.setHandler ("clipDurationLimit", clipDurationLimit);
    table.setHandler ("preference", preference);
}
} // namespace teqo
