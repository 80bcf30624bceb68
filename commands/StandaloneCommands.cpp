#include "commands/StandaloneCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/LayoutCommands.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/PluginWorkspaceState.h"

#include <cmath>

namespace teqo
{
namespace
{
constexpr int spaceKey = 32;

// A JSON number: an integer, a 64-bit integer or a floating-point number; text is not one.
std::optional<double> numberOf (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<double> (value);

    return std::nullopt;
}

juce::String stringOf (const CommandPayload& payload, const char* key)
{
    const auto value = payload[key];
    return value.isString() ? value.toString() : juce::String();
}

bool isCurrentClip (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    return stringOf (payload, "clipId") == editor.commandProcessor().workspaceState().getClipId();
}

bool standaloneMain (WorkspaceCommandEditor& editor)
{
    return editor.commandProcessor().isStandaloneMainProcessor();
}

// The two open actions check their own command: an object of version 1, in the standalone
// program's main instance.
bool openActionApplies (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    return payload.command().isObject() && payload.isVersionOne() && standaloneMain (editor);
}

// A playback command chooses a side: exactly the original (0) or the result (1).
void chooseSide (StandaloneCommandEditor& standalone, bool original)
{
    standalone.setStandaloneClipBlend (original ? 0.0f : 1.0f);
    standalone.refreshResultPlayback();
}

CommandEnd shortcutContext (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (openActionApplies (editor, payload))
        if (const auto blocked = payload.jsonBoolean ("blocked"))
            editor.standaloneCommands().setShortcutBlocked (*blocked);

    return CommandEnd::quiet;
}

CommandEnd transport (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (! openActionApplies (editor, payload) || stringOf (payload, "command") != "togglePlayback")
        return CommandEnd::quiet;

    editor.standaloneCommands().handleStandaloneTransportShortcut (spaceKey, 0);
    editor.markClipViewDirty();
    editor.processingGate().publish (true);
    return CommandEnd::quiet;
}

CommandEnd selectClip (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    editor.fitWorkspaceClipSetup (true, true);
    editor.layoutCommands().setClipSelected (true);
    return CommandEnd::publish;
}

CommandEnd clipPlayback (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();

    if (! isCurrentClip (editor, payload) || ! processor.hasProcessedResult() || processor.isProcessing() || processor.isCapturing())
        return CommandEnd::quiet;

    chooseSide (editor.standaloneCommands(), payload.jsonFlag ("original"));
    editor.markClipViewDirty();
    return CommandEnd::publish;
}

CommandEnd clipPause (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (! isCurrentClip (editor, payload))
        return CommandEnd::fallThrough;

    editor.standaloneCommands().setStandaloneClipPlaying (false, false);
    return CommandEnd::publish;
}

CommandEnd clipAudition (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto original = payload.jsonFlag ("original");
    auto& standalone = editor.standaloneCommands();

    if (! isCurrentClip (editor, payload) || ! standalone.canAuditionStandaloneClip (original))
        return CommandEnd::quiet;

    if (! payload.jsonFlag ("useBlend"))
        chooseSide (standalone, original);

    if (standaloneMain (editor))
        if (const auto start = standalone.selectedTakeStart())
            standalone.seekStandaloneClip (*start);

    standalone.setStandaloneClipPlaying (true, false);
    editor.markClipViewDirty();
    return CommandEnd::publish;
}

CommandEnd masterVolume (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (const auto volume = numberOf (payload["value"]))
        editor.standaloneCommands().setStandalonePlaybackVolume (static_cast<float> (*volume));

    return CommandEnd::publish;
}

CommandEnd libraryPreviewThroughDaw (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (editor.commandProcessor().inStandaloneProgram())
        return CommandEnd::fallThrough;

    auto& standalone = editor.standaloneCommands();
    standalone.pauseLibraryDemo ({});
    standalone.setLibraryPreviewThroughDaw (payload.jsonFlag ("enabled"));
    return CommandEnd::publish;
}

CommandEnd sessionTempo (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (! standaloneMain (editor))
        return CommandEnd::fallThrough;

    if (const auto tempo = numberOf (payload["value"]))
        editor.standaloneCommands().setStandaloneSessionTempo (static_cast<float> (*tempo));

    return CommandEnd::publish;
}

//==============================================================================
CommandEnd vocalLaneSettings (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (! standaloneMain (editor))
        return CommandEnd::fallThrough;

    auto& standalone = editor.standaloneCommands();
    auto settings = standalone.standaloneVocalLane();
    const auto field = stringOf (payload, "field");
    const auto value = payload["value"];

    if (field == "note")
    {
        const auto index = value.isString() ? VocalLaneSettings::noteIndexOf (value.toString()) : -1;

        if (index < 0)
            return CommandEnd::quiet;

        settings.noteIndex = index;
    }
    else
    {
        const std::pair<const char*, float*> fields[] { { "volume", &settings.volume }, { "reverb", &settings.reverb },
                                                        { "delay", &settings.delay }, { "feedback", &settings.feedback },
                                                        { "decay", &settings.decay }, { "tempo", &settings.tempo } };
        float* target = nullptr;

        for (const auto& [name, member] : fields)
            if (field == name)
                target = member;

        const auto number = numberOf (value);

        if (target == nullptr || ! number.has_value())
            return CommandEnd::quiet;

        *target = static_cast<float> (*number);
    }

    standalone.setStandaloneVocalLane (settings);
    return CommandEnd::publish;
}

CommandEnd backingVolume (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    // A floating-point number or a 32-bit integer.
    const auto value = payload["value"];

    if (! (value.isDouble() || value.isInt()))
        return CommandEnd::fallThrough;

    editor.standaloneCommands().setStandaloneBackingVolume (static_cast<float> (static_cast<double> (value)));
    return CommandEnd::publish;
}

CommandEnd sourceTuning (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto amount = numberOf (payload["value"]);
    const auto keyValue = payload["key"];
    const auto key = keyValue.isVoid() ? std::optional<double> (-1.0) : numberOf (keyValue);
    const auto scaleValue = payload["scale"];
    const auto global = stringOf (payload, "scope") == "global";

    const auto keyUsable = key.has_value() && std::isfinite (*key) && *key == std::floor (*key) && *key >= -1.0 && *key <= 11.0;
    const auto scaleUsable = scaleValue.isString() || scaleValue.isVoid();

    if (amount.has_value() && keyUsable && scaleUsable && (global || isCurrentClip (editor, payload)))
        editor.standaloneCommands().setSourceTuning (static_cast<float> (*amount), global, static_cast<int> (*key),
                                                     scaleValue.isString() ? scaleValue.toString() : juce::String());

    return CommandEnd::publish;
}
} // namespace

void addStandaloneCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("standaloneShortcutContext", shortcutContext);
    table.setHandler ("standaloneTransport", transport);
    table.setHandler ("selectClip", selectClip);
    table.setHandler ("clipPlayback", clipPlayback);
    table.setHandler ("clipPause", clipPause);
    table.setHandler ("clipAudition", clipAudition);
    table.setHandler ("masterVolume", masterVolume);
    table.setHandler ("libraryPreviewThroughDaw", libraryPreviewThroughDaw);
    table.setHandler ("sessionTempo", sessionTempo);

    table.setHandler ("vocalLane", vocalLaneSettings);
    table.setHandler ("backingVolume", backingVolume);

    table.setHandler ("backingKey", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.standaloneCommands().respondStandaloneBackingKey (stringOf (payload, "id"), payload.jsonFlag ("apply"));
        return CommandEnd::publish;
    });

    table.setHandler ("backingTempo", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.standaloneCommands().useStandaloneBackingTempo (stringOf (payload, "id"));
        return CommandEnd::publish;
    });

    table.setHandler ("removeBacking", [] (WorkspaceCommandEditor& editor, const CommandPayload&)
    {
        editor.standaloneCommands().removeTimelineBacking();
        return CommandEnd::publish;
    });

    table.setHandler ("sourceTuning", sourceTuning);

    table.setHandler ("sourceTuningOriginal", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        if (! standaloneMain (editor))
            return CommandEnd::fallThrough;

        editor.standaloneCommands().setSourceTuningBypass (payload.jsonFlag ("value"));
        return CommandEnd::publish;
    });
}
} // namespace teqo
