#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace teqo
{
class WorkspaceCommandTable;

// What the page's layout, presentation and preference commands change of the editor: its clip
// view, native strip and preferences, and the automatic-update setting. The editor
// implements it; tests use a recording fake. Message thread.
class LayoutCommandEditor
{
public:
    virtual ~LayoutCommandEditor() = default;

    // Shows or hides the native strip for the page's view.
    virtual void updateWorkspaceTimelineLayout() = 0;

    // The clip view: its selection and the clip length limit it draws (none: no limit drawn).
    virtual void setClipSelected (bool selected) = 0;
    virtual void setClipDurationLimit (std::optional<int> limit) = 0;

    // The editor's own preference values, and the preferences file (written under its lock,
    // failures silent); the size option lays the editor out too.
    virtual void setAdvancedMode (bool enabled) = 0;
    virtual void setClipViewReducedMotion (bool reduced) = 0;
    virtual void setWarnBeforeOverdub (bool warn) = 0;
    virtual void setPreference (const juce::String& name, const juce::var& value) = 0;
    virtual void onSizeSelected (int sizeId) = 0;

    // The update notice ("updateNotice") and the counter of the automatic-update requests, of
    // which only the latest may answer.
    virtual void setUpdateNotice (const juce::String& text) = 0;
    virtual std::uint64_t& updateRequestGeneration() = 0;
    // Hands the automatic-update setting to the update client; `answer` comes on any thread,
    // true when the setting was stored.
    virtual void setAutomaticUpdatesEnabled (bool enabled, std::function<void (bool stored)> answer) = 0;
};

// The page's "workspacePresentation" (stored, the subscription page closed when the view changed,
// the strip updated; quiet), "clipSetupVisibility", "clearClipSelection", "clipDurationLimit"
// (quiet) and "preference". "openDrawer" is the drawer's (DrawerCommands).
void addLayoutCommands (WorkspaceCommandTable& table);
} // namespace teqo
