#include "commands/WorkspaceCommandDispatcher.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandEditor.h"

namespace teqo
{
namespace
{
struct VocabularyRow
{
    const char* name;
    CommandGate gate = CommandGate::version;
    bool activatesAraSession = false;
    bool flushesClip = false;
    bool opensEdit = false;
};

constexpr auto open = CommandGate::open;
constexpr auto signIn = CommandGate::signIn;
constexpr auto beforeEdit = CommandGate::beforeEdit;
constexpr auto version = CommandGate::version;

// Every exact action name. The flags follow the gate: ARA editor session, clip flush, edit.
const VocabularyRow exactNames[] {
    // Needs no sign-in: the handlers check what they need themselves.
    { "cachePublicResource", open }, { "releasePreviews", open }, { "displayModels", open },
    { "setModelFavorite", open }, { "supportSession", open }, { "supportRequest", open },
    { "standaloneShortcutContext", open }, { "standaloneTransport", open },

    // Needs the sign-in only.
    { "accountLiveConnect", signIn }, { "accountChanged", signIn }, { "stop", signIn },

    // Undo and the page's gestures: never inside the dispatcher's edit.
    { "undo", beforeEdit }, { "redo", beforeEdit }, { "removeClip", beforeEdit }, { "editGesture", beforeEdit },

    // Layout, presentation and preferences.
    { "workspacePresentation", version, false, true }, { "clipSetupVisibility" }, { "clearClipSelection" },
    { "clipDurationLimit" }, { "openDrawer" }, { "preference" },

    // Catalogue and portraits.
    { "refreshCatalog" }, { "resultPortrait" }, { "preloadResultPortrait" },

    // Clip settings.
    { "voice", version, false, false, true }, { "configureClip", version, true, true, true },
    { "parameter", version, false, false, true },

    // Processing, replacement and cancel; "process" has no handler and always ends in the default.
    { "preview" }, { "cloneProcess", version, true }, { "resolveReplacement" },
    { "cancel", version, false, true }, { "process", version, false, true },

    // Clone references.
    { "cloneReferenceLocate" },

    // Standalone transport, clip playback and session.
    { "selectClip" }, { "audioSettings" }, { "clipPlayback", version, false, false, true }, { "clipPause" },
    { "clipAudition", version, false, false, true }, { "masterVolume" }, { "libraryPreviewThroughDaw" },
    { "sessionCommand" }, { "sessionTempo" },

    // Vocal lane, backing track and source tuning.
    { "vocalLane" }, { "backingVolume" }, { "backingKey" }, { "backingTempo" }, { "removeBacking" },
    { "sourceTuning" }, { "sourceTuningOriginal" },

    // Vocal previews.
    { "vocalPreview" }, { "vocalPreviewBrowserPlaying" }, { "vocalPreviewFollowDaw" }, { "vocalPreviewPlay" },
    { "vocalPreviewPause" }, { "vocalPreviewCancel" },

    // Job history and results.
    { "jobHistory" }, { "openJobClip", version, true }, { "jobAudition" }, { "jobPause" }, { "exportJobResult" },
    { "downloadJobResult" }, { "dragJobResult" },

    // Account and linked sign-in providers.
    { "signIn" }, { "signOut" }, { "refreshAccount" }, { "readProfile" }, { "saveProfile" }, { "readAudioRecovery" },
    { "setAudioRecovery" }, { "readConnections" }, { "connectAccount" }, { "confirmConnection" },
    { "verifyConnection" }, { "cancelConnection" }, { "previewConnectionPhoto" }, { "dismissConnectionPhoto" },

    // Billing, credits and dirovi zoda.
    { "billingLayout" }, { "billing" }, { "billingFocus" }, { "closeBilling" }, { "watchCreditReceipts" },
    { "accountTransactions" }, { "redeemCode" }, { "refreshDiroviZoda" }, { "enrollDiroviZoda" },
    { "activateDiroviZoda" }, { "creditFeedbackSeen" }, { "privateVoiceRead" }, { "privateVoiceChange" },

    // Service, links and utility.
    { "connectionHint" }, { "checkConnection" }, { "openMicrophoneSettings" }, { "openAnnouncement" }, { "utility" },
};

// The two families whose receivers tell their commands apart by the whole name themselves; tried
// only after every exact name.
const VocabularyRow prefixNames[] { { "cloneReference" }, { "importAudio" } };

CommandEntry entryOf (const VocabularyRow& row)
{
    CommandEntry entry;
    entry.gate = row.gate;
    entry.activatesAraSession = row.activatesAraSession;
    entry.flushesClip = row.flushesClip;
    entry.opensEdit = row.opensEdit;
    return entry;
}

// Runs the handler of an entry of this gate; true when the command has ended with it.
bool handledAt (CommandGate gate, const CommandEntry* entry, WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    if (entry == nullptr || entry->gate != gate || entry->handler == nullptr)
        return false;

    return entry->handler (editor, payload) != CommandEnd::fallThrough;
}
} // namespace

//==============================================================================
WorkspaceCommandTable WorkspaceCommandTable::vocabulary()
{
    WorkspaceCommandTable table;

    for (const auto& row : exactNames)
    {
        [[maybe_unused]] const auto added = table.exact.emplace (row.name, entryOf (row)).second;
        jassert (added);
    }

    for (const auto& row : prefixNames)
        table.prefixed.emplace_back (row.name, entryOf (row));

    return table;
}

void WorkspaceCommandTable::setHandler (const juce::String& nameOrPrefix, CommandHandler handler)
{
    if (const auto found = exact.find (nameOrPrefix); found != exact.end())
    {
        found->second.handler = std::move (handler);
        return;
    }

    for (auto& [prefix, entry] : prefixed)
    {
        if (prefix == nameOrPrefix)
        {
            entry.handler = std::move (handler);
            return;
        }
    }

    jassertfalse;
}

const CommandEntry* WorkspaceCommandTable::find (const juce::String& action) const
{
    if (const auto found = exact.find (action); found != exact.end())
        return &found->second;

    for (const auto& [prefix, entry] : prefixed)
        if (action.startsWith (prefix))
            return &entry;

    return nullptr;
}

juce::StringArray WorkspaceCommandTable::names() const
{
    juce::StringArray result;
    for (const auto& [name, entry] : exact)
        result.add (name);
    return result;
}

juce::StringArray WorkspaceCommandTable::prefixes() const
{
    juce::StringArray result;
    for (const auto& [prefix, entry] : prefixed)
        result.add (prefix);
    return result;
}

//==============================================================================
WorkspaceEditScope::~WorkspaceEditScope()
{
    if (opened)
        processor.endWorkspaceEdit();
}

void WorkspaceEditScope::open (const juce::String& label)
{
    if (opened)
        return;

    processor.beginWorkspaceEdit (label);
    opened = true;
}

//==============================================================================
bool signedInWithProcessorAccount (WorkspaceCommandEditor& editor)
{
    auto& gate = editor.processingGate();
    const auto token = gate.signedInToken();
    return gate.signedIn() && token.isNotEmpty() && token == editor.commandProcessor().accountToken();
}

void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command, const WorkspaceCommandTable& table)
{
    const CommandPayload payload (command);
    const auto* entry = table.find (payload.action());
    auto& processor = editor.commandProcessor();

    if (entry != nullptr && entry->activatesAraSession && ! processor.activateAraEditorSession())
        return;

    // Before any gate: a command that a gate drops still leaves the clip to be flushed.
    if (entry != nullptr && entry->flushesClip)
        processor.requestClipFlush();

    if (handledAt (CommandGate::open, entry, editor, payload))
        return;

    if (! signedInWithProcessorAccount (editor))
        return;

    if (handledAt (CommandGate::signIn, entry, editor, payload))
        return;

    if (! payload.isVersionOne())
        return;

    if (handledAt (CommandGate::beforeEdit, entry, editor, payload))
        return;

    WorkspaceEditScope edit (processor);

    if (entry != nullptr && entry->opensEdit)
        edit.open (clipSettingsEditLabel);

    auto end = CommandEnd::fallThrough;

    if (entry != nullptr && entry->gate == CommandGate::version && entry->handler != nullptr)
        end = entry->handler (editor, payload);

    // The publish comes before the edit closes.
    if (end != CommandEnd::quiet)
        editor.processingGate().publish (true);
}
} // namespace teqo
