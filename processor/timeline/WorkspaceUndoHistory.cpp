#include "processor/timeline/WorkspaceUndoHistory.h"

#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"

#include <mutex>

namespace teqo
{
namespace
{
// The text edits are compared by.
juce::String identityText (const WorkspaceUndoHistory::Edit& edit, const juce::var& value)
{
    return juce::JSON::toString (edit.kind == WorkspaceUndoHistory::Edit::settings ? WorkspaceUndoHistory::settingsIdentity (value) : value);
}

bool listsId (const juce::var& ids, const juce::String& clipId)
{
    if (const auto* array = ids.getArray())
        for (const auto& id : *array)
            if (id.isString() && id.toString() == clipId)
                return true;

    return false;
}
} // namespace

void WorkspaceUndoHistory::record (Edit edit)
{
    const std::scoped_lock hold (lock);

    if (applying || identityText (edit, edit.before) == identityText (edit, edit.after))
        return;

    edits.erase (edits.begin() + (std::ptrdiff_t) cursor, edits.end());
    edit.sequence = ++lastSequence;
    edits.push_back (std::move (edit));
    cursor = edits.size();

    if (edits.size() > maxEdits)
    {
        edits.erase (edits.begin());
        --cursor;
    }
}

std::optional<WorkspaceUndoHistory::Edit> WorkspaceUndoHistory::next (bool redo) const
{
    const std::scoped_lock hold (lock);

    if (redo && cursor < edits.size())
        return edits[cursor];

    if (! redo && cursor > 0)
        return edits[cursor - 1];

    return std::nullopt;
}

void WorkspaceUndoHistory::advanced (bool redo, std::uint64_t sequence)
{
    const std::scoped_lock hold (lock);
    const auto edit = next (redo);

    if (! edit.has_value() || edit->sequence != sequence)
        return;

    cursor = redo ? cursor + 1 : cursor - 1;
    revision.fetch_add (1);
}

bool WorkspaceUndoHistory::retains (const juce::String& clipId) const
{
    const std::scoped_lock hold (lock);

    for (const auto& edit : edits)
        if (edit.clipId == clipId || (edit.kind == Edit::visibility && (listsId (edit.before, clipId) || listsId (edit.after, clipId))))
            return true;

    return false;
}

void WorkspaceUndoHistory::forgetClip (const juce::String& clipId)
{
    const std::scoped_lock hold (lock);

    for (auto index = edits.size(); index-- > 0;)
    {
        const auto& edit = edits[index];

        if ((edit.kind == Edit::settings || edit.kind == Edit::geometry) && edit.clipId == clipId)
        {
            edits.erase (edits.begin() + (std::ptrdiff_t) index);

            if (index < cursor)
                --cursor;
        }
    }
}

void WorkspaceUndoHistory::clear()
{
    const std::scoped_lock hold (lock);
    edits.clear();
    cursor = 0;
    revision.fetch_add (1);
}

bool WorkspaceUndoHistory::dropOldest()
{
    const std::scoped_lock hold (lock);

    if (edits.empty())
        return false;

    edits.erase (edits.begin());

    if (cursor > 0)
        --cursor;

    return true;
}

size_t WorkspaceUndoHistory::size() const
{
    const std::scoped_lock hold (lock);
    return edits.size();
}

size_t WorkspaceUndoHistory::cursorPosition() const
{
    const std::scoped_lock hold (lock);
    return cursor;
}

std::pair<bool, bool> WorkspaceUndoHistory::available() const
{
    const std::scoped_lock hold (lock);
    return { cursor > 0, cursor < edits.size() };
}

juce::var WorkspaceUndoHistory::settingsIdentity (const juce::var& state)
{
    auto copy = workspaceJson::copy (state);
    const auto workspace = copy["workspace"];
    const auto presentation = workspace["presentation"];

    juce::DynamicObject::Ptr kept (new juce::DynamicObject());
    kept->setProperty ("pendingVoice", presentation["pendingVoice"]);
    kept->setProperty ("draft", presentation["wizard"]["draft"]);

    if (auto* object = workspace.getDynamicObject())
        object->setProperty ("presentation", juce::var (kept.get()));

    return copy;
}

juce::var WorkspaceUndoHistory::patch (juce::var base, const juce::var& before, const juce::var& after)
{
    if (! workspaceJson::isObject (base))
        base = juce::var (new juce::DynamicObject());

    const auto* changes = after.getDynamicObject();

    if (changes == nullptr)
        return base;

    auto* target = base.getDynamicObject();

    for (const auto& property : changes->getProperties())
    {
        const auto& name = property.name;
        const auto b = before[name];
        const auto& a = property.value;

        if (juce::JSON::toString (b) == juce::JSON::toString (a))
            continue;

        const auto merges = (name.toString() == "workspace" || name.toString() == "presentation") && workspaceJson::isObject (b)
                         && workspaceJson::isObject (a);
        target->setProperty (name, merges ? patch (target->getProperty (name), b, a) : workspaceJson::copy (a));
    }

    return base;
}

bool WorkspaceUndoHistory::patchStoredState (juce::MemoryBlock& state, const juce::var& before, const juce::var& after)
{
    auto decoded = processorState::decode (state.getData(), (int) state.getSize());

    if (! decoded.has_value())
        return false;

    auto& tree = *decoded;
    const auto differs = [&] (const char* key) { return juce::JSON::toString (before[key]) != juce::JSON::toString (after[key]); };

    for (const auto* key : { "voice", "cps", "standaloneClipTuning", "standaloneClipTuningKey", "standaloneClipTuningScale" })
        if (differs (key))
            tree.setProperty (key, after[key], nullptr);

    for (const auto* parameter : { "transpose", "timing", "blend" })
    {
        if (! differs (parameter))
            continue;

        if (auto entry = tree.getChildWithProperty ("id", parameter); entry.isValid())
            entry.setProperty ("value", after[parameter], nullptr);

        if (juce::String (parameter) == "blend")
            tree.setProperty ("standaloneClipBlend", after[parameter], nullptr);
    }

    const auto workspace = patch (processorState::jsonProperty (tree, "workspace", "null"), before["workspace"], after["workspace"]);
    tree.setProperty ("workspace", juce::JSON::toString (workspace, true), nullptr);
    state = processorState::encode (tree);
    return true;
}
} // namespace teqo
