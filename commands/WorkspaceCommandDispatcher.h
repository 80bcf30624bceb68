#pragma once

#include "commands/CommandPayload.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace teqo
{
class CommandProcessor;
class WorkspaceCommandEditor;

// How a handler ended its command: with a forced publish of the state object, without one (the
// page sees a change at the host's next timed publish), or by passing the command on, as a
// handler whose condition fails does; a command passed on ends as an unknown action does.
enum class CommandEnd
{
    publish,
    quiet,
    fallThrough
};

using CommandHandler = std::function<CommandEnd (WorkspaceCommandEditor&, const CommandPayload&)>;

// A handler that hands the command to one operation, `operation (editor, payload)`, and ends with
// a forced publish.
template <typename Operation>
CommandHandler publishingAfter (Operation operation)
{
    return [operation] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        operation (editor, payload);
        return CommandEnd::publish;
    };
}

// Where an action is handled in the dispatcher's fixed order: before the sign-in gate (open),
// between the sign-in and the version gate (signIn), after both gates but before the edit scope
// (beforeEdit), or after everything (version). The first three end their command once handled,
// without a publish of the dispatcher's: their handlers publish themselves where they must.
enum class CommandGate
{
    open,
    signIn,
    beforeEdit,
    version
};

// One action of the vocabulary: its gate, whether the ARA editor session must be activated first,
// whether it raises the clip-flush flag (before any gate) and whether it runs inside the edit
// "Change clip settings". An entry without a handler (its family is not built yet, or, as
// "process", it never has one) ends as an unknown action does.
struct CommandEntry
{
    CommandGate gate = CommandGate::version;
    bool activatesAraSession = false;
    bool flushesClip = false;
    bool opensEdit = false;
    CommandHandler handler;
};

// The page's command vocabulary keyed by action name: the exact names, then the two prefixes
// ("cloneReference", "importAudio") for names that match none of them. Names compare exactly,
// case included. Command families add their handlers to it. Any thread once built.
class WorkspaceCommandTable
{
public:
    // Every action name and prefix with its gate and flags, and no handlers.
    static WorkspaceCommandTable vocabulary();

    // Installs the handler of an exact name or a prefix of the vocabulary; an unknown name is a
    // programming error and changes nothing.
    void setHandler (const juce::String& nameOrPrefix, CommandHandler handler);

    // The entry of an action: its exact name, else the prefix it begins with, else null.
    const CommandEntry* find (const juce::String& action) const;

    // The exact names, in name order, and the prefixes, in the order they are tried.
    juce::StringArray names() const;
    juce::StringArray prefixes() const;

private:
    std::map<juce::String, CommandEntry> exact;
    std::vector<std::pair<juce::String, CommandEntry>> prefixed;
};

// The label of the workspace edit around clip-setting commands and the page's slider gestures.
inline constexpr const char* clipSettingsEditLabel = "Change clip settings";

// The workspace edit of one command: opened at most once, and ended exactly once on every way out
// of the command once it was opened. Message thread.
class WorkspaceEditScope
{
public:
    explicit WorkspaceEditScope (CommandProcessor& editedProcessor) noexcept : processor (editedProcessor) {}
    ~WorkspaceEditScope();

    void open (const juce::String& label);

private:
    CommandProcessor& processor;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE (WorkspaceEditScope)
};

// The editor's sign-in test of the page: signed in, with a token that is not empty and equals the
// processor's. Message thread.
bool signedInWithProcessorAccount (WorkspaceCommandEditor& editor);

// The one entry of every workspace page command (the editor's handleWorkspaceCommand): reads the
// action, activates the ARA editor session and raises the clip-flush flag where the action asks,
// hands open actions to their handlers, drops what fails the sign-in gate, hands the sign-in
// actions over, drops what fails the version gate, hands the undo and gesture actions over, opens
// the edit where the action asks and runs the action's handler; an action that matches nothing,
// or whose handler passes it on, ends with a forced publish. Gate refusals are silent. Message
// thread.
void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command, const WorkspaceCommandTable& table);
} // namespace teqo
