#pragma once

#include "commands/WorkspaceCommandDispatcher.h"

namespace teqo
{
// The editor's slide-in drawer as the page's commands drive it. Message thread.
class DrawerCommandEditor
{
public:
    virtual ~DrawerCommandEditor() = default;

    // The workspace page has been presented in the editor's web view host.
    virtual bool workspacePagePresented() const = 0;

    // The clip view's reduced-motion flag or the system's setting: the drawer opens without a slide.
    virtual bool drawerMotionReduced() const = 0;

    virtual void openDrawer (bool immediate) = 0;

    // Opens the drawer on its audio settings page (nothing outside the standalone program).
    virtual void showDrawerAudioSettings() = 0;
};

// "openDrawer" (once the page has been presented: a visible subscription page closes first, the
// drawer opens, a forced publish; before that it falls through to the default) and
// "audioSettings" (the drawer's audio page where there is one, then a forced publish).
void addDrawerCommands (WorkspaceCommandTable& table);
} // namespace teqo
