#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace teqo
{
// Brackets changes to native views so that the platform animates none of them. The X11
// window system animates nothing implicitly, so the scope has nothing to switch off here;
// it stays so that callers mark their layout changes the same way on every platform.
class WorkspaceResizeScope final
{
public:
    WorkspaceResizeScope() = default;
    ~WorkspaceResizeScope() = default;

    JUCE_DECLARE_NON_COPYABLE (WorkspaceResizeScope)
};

// Keeps a glass backdrop aligned behind the drawer. X11 offers no glass material, so no
// glass view is ever made and updating does nothing. Message thread.
class WorkspaceGlass final
{
public:
    WorkspaceGlass() = default;
    ~WorkspaceGlass() = default;

    // Aligns the glass with the given area of the component. Message thread.
    void update (juce::Component& component, juce::Rectangle<int> bounds);

    // Whether a glass view exists and sits in a native view; never here, so what covers the
    // glass draws opaque. Message thread.
    bool isAttached() const noexcept { return false; }

    JUCE_DECLARE_NON_COPYABLE (WorkspaceGlass)
};

// The window in which a web browser component shows its page (the first embedded window
// in its component tree, depth first); null until the page process has made it.
// Message thread.
juce::Component* findBrowserPageWindow (juce::Component& browser);

// Gives a web browser component the workspace background where the page has not painted
// yet. The page itself runs in a separate process whose window is embedded in the browser,
// so the colour is given to a backdrop behind that window. A browser whose embedded window
// does not exist yet is left unchanged; callers apply this again when it is shown,
// re-parented or resized. Message thread.
void configureWorkspaceBrowser (juce::Component& browser, juce::Colour colour);

// Gives the standalone main window its dark appearance: the background colour, and the
// window manager's dark variant for its decorations. Only a window that is on screen is
// changed. Message thread.
void configureStandaloneWindow (juce::ResizableWindow& window, juce::Colour colour);

// The name of the backdrop component that configureWorkspaceBrowser keeps in a browser.
inline constexpr const char* workspaceBrowserBackdropName = "teqoBrowserBackdrop";
} // namespace teqo
