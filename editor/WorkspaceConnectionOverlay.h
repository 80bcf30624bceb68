#pragma once

#include "theme/WorkspaceLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The connection card: a status card over the workspace page (or the whole editor) while the
// workspace opens, a saved session is checked, the sign-in page is not yet presented, or the
// page failed, with its recovery actions. On screen it is a window of its own attached to the
// host's window, so that it stays above the native web views; without such a window it is an
// ordinary child of the host. Message thread.
class WorkspaceConnectionOverlay final : public juce::Component,
                                         private juce::Timer,
                                         private juce::ComponentListener
{
public:
    // The face of the retry button (a pill in the accent colour); the base draws the others.
    class RecoveryLookAndFeel final : public teqo::workspaceTheme::LookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    // Creates the five buttons and follows the host component's moves, size and visibility.
    explicit WorkspaceConnectionOverlay (juce::Component& host);
    ~WorkspaceConnectionOverlay() override;

    // Stores the flags (`canCancel` and `cancelPending` only shape the cancel button) and
    // updates the buttons, the timer and the layout.
    void setState (bool opening, bool updateRequired, bool reduceMotion, bool jobRunning, bool canCancel, bool cancelPending,
                   bool awaitingSignIn);

    // Shows the recovery buttons that apply and sets the detail text (at most 300 characters).
    void setRecovery (bool canExportOriginal, bool canExportClip, bool canPlay, bool playing, const juce::String& detail);

    // Places the card on screen according to `shown`, `area` and the host's window.
    void updateSurface();

    // Covers the area for a sign-in: the opening face, awaiting the sign-in page or not, shown
    // and animated at the card's rate, in front without focus when attached to the host window.
    void coverForSignIn (juce::Rectangle<int> area, bool reduceMotion, bool awaitingSignIn);

    // Starts the timer at the card's rate while it is shown, else stops it.
    void updateTimer();

    // 10 Hz unless the card animates its indicator (opening or awaiting sign-in, without an
    // update required or reduced motion), which runs at 30 Hz.
    int timerRateHz() const noexcept;

    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The opening face's animation step per tick.
    static constexpr float phaseStep = 0.045f;

    // The hooks of the buttons and of the first attachment to a window; set by the editor.
    std::function<void()> onRetry, onCancel, onAccessRefresh, onExportOriginal, onExportClip, onPlay;

    // Where the card goes, in the host's coordinates, and whether it is wanted on screen.
    juce::Rectangle<int> area;
    bool shown = false;

    bool isOpening() const noexcept { return opening; }
    bool isUpdateRequired() const noexcept { return updateRequired; }
    bool isAwaitingSignIn() const noexcept { return awaitingSignIn; }
    bool isJobRunning() const noexcept { return jobRunning; }
    bool reducesMotion() const noexcept { return reduceMotion; }
    const juce::String& getDetail() const noexcept { return detail; }
    void* getAttachedWindow() const noexcept { return attachedWindow; }
    bool isAttachedToWindow() const noexcept { return attachedWindow != nullptr; }
    float getIndicatorPhase() const noexcept { return phase; }

    static constexpr int buttonHeight = 44;
    static constexpr int maximumDetailLength = 300;

    RecoveryLookAndFeel recoveryLookAndFeel;
    juce::TextButton retryButton { "Retry workspace" };
    juce::TextButton cancelButton { "Cancel job" };
    juce::TextButton exportOriginalButton { "Export original" };
    juce::TextButton exportClipButton { "Export clip" };
    juce::TextButton playButton { "Play clip" };

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> host;
    void* attachedWindow = nullptr;
    bool opening = false;
    bool updateRequired = false;
    bool reduceMotion = false;
    bool jobRunning = false;
    bool awaitingSignIn = false;
    juce::String detail;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceConnectionOverlay)
};

namespace teqo
{
// The card's buttons laid out in a card of the given size, for the visible buttons. Pure.
struct ConnectionCardLayout
{
    juce::Rectangle<int> retry, cancel;
    std::array<juce::Rectangle<int>, 3> recovery;  // export original, export clip, play (empty when hidden)
};

ConnectionCardLayout connectionCardLayout (int width, int height, bool retryVisible, bool cancelVisible,
                                           std::array<bool, 3> recoveryVisible);
} // namespace teqo
