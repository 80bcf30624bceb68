#include "editor/WorkspaceConnectionOverlay.h"

#include "theme/WorkspaceTheme.h"

namespace teqo
{
ConnectionCardLayout connectionCardLayout (int width, int height, bool retryVisible, bool cancelVisible,
                                           std::array<bool, 3> recoveryVisible)
{
    constexpr int buttonHeight = WorkspaceConnectionOverlay::buttonHeight;

    const auto columnWidth = std::max (49, std::min (width, 488));
    const auto w = columnWidth - 48;
    const auto x = (width - w) / 2;
    const auto half = std::max (0, (w - 8) / 2);

    const auto top = retryVisible || cancelVisible;
    const auto count = (int) std::count (recoveryVisible.begin(), recoveryVisible.end(), true);
    const auto contentHeight = count == 0 ? (top ? 244 : 166) : count < 3 ? (top ? 346 : 270) : (top ? 398 : 322);
    const auto y0 = std::max (8, (height - contentHeight) / 2);

    ConnectionCardLayout layout;
    layout.retry = { x, y0 + 192, cancelVisible ? half : w, buttonHeight };
    layout.cancel = { retryVisible ? x + half + 8 : x, y0 + 192, retryVisible ? half : w, buttonHeight };

    const auto row = y0 + (top ? 294 : 218);
    int placed = 0;
    for (std::size_t i = 0; i < recoveryVisible.size(); ++i)
    {
        if (! recoveryVisible[i])
            continue;

        if (count == 1)
            layout.recovery[i] = { x, row, w, buttonHeight };
        else if (placed == 0)
            layout.recovery[i] = { x, row, half, buttonHeight };
        else if (placed == 1)
            layout.recovery[i] = { x + half + 8, row, half, buttonHeight };
        else
            layout.recovery[i] = { x, row + 52, w, buttonHeight };
        ++placed;
    }

    return layout;
}
} // namespace teqo

//==============================================================================
WorkspaceConnectionOverlay::WorkspaceConnectionOverlay (juce::Component& hostComponent)
    : host (&hostComponent)
{
    setName ("TEQO connection");
    setOpaque (true);

    const auto run = [] (const std::function<void()>& hook)
    {
        if (hook != nullptr)
            hook();
    };
    retryButton.onClick = [this, run] { run (onRetry); };
    cancelButton.onClick = [this, run] { run (onCancel); };
    exportOriginalButton.onClick = [this, run] { run (onExportOriginal); };
    exportClipButton.onClick = [this, run] { run (onExportClip); };
    playButton.onClick = [this, run] { run (onPlay); };

    for (auto* button : { &retryButton, &cancelButton, &exportOriginalButton, &exportClipButton, &playButton })
        addChildComponent (*button);

    hostComponent.addComponentListener (this);
}

WorkspaceConnectionOverlay::~WorkspaceConnectionOverlay()
{
    stopTimer();
    if (host != nullptr)
        host->removeComponentListener (this);
}

void WorkspaceConnectionOverlay::setState (bool isOpening, bool isUpdateRequired, bool motionReduced, bool isJobRunning,
                                           bool canCancel, bool cancelPending, bool isAwaitingSignIn)
{
    opening = isOpening;
    updateRequired = isUpdateRequired;
    reduceMotion = motionReduced;
    jobRunning = isJobRunning;
    awaitingSignIn = isAwaitingSignIn;

    retryButton.setVisible (! opening && ! updateRequired && ! awaitingSignIn);
    retryButton.setEnabled (! opening && ! updateRequired);

    cancelButton.setVisible (! opening && ! awaitingSignIn && jobRunning && (canCancel || cancelPending));
    cancelButton.setEnabled (canCancel);
    if (const juce::String text = canCancel ? "Cancel job" : "Cancellation pending"; cancelButton.getButtonText() != text)
        cancelButton.setButtonText (text);

    if (opening || awaitingSignIn)
        for (auto* button : { &exportOriginalButton, &exportClipButton, &playButton })
            button->setVisible (false);

    updateTimer();
    resized();
    repaint();
}

void WorkspaceConnectionOverlay::setRecovery (bool canExportOriginal, bool canExportClip, bool canPlay, bool playing,
                                              const juce::String& detailText)
{
    const auto recoveryAllowed = ! opening && ! awaitingSignIn;
    exportOriginalButton.setVisible (canExportOriginal && recoveryAllowed);
    exportClipButton.setVisible (canExportClip && recoveryAllowed);
    playButton.setVisible (canPlay && recoveryAllowed);

    if (const juce::String text = playing ? "Pause clip" : "Play clip"; playButton.getButtonText() != text)
        playButton.setButtonText (text);

    detail = detailText.substring (0, maximumDetailLength);
    resized();
    repaint();
}

int WorkspaceConnectionOverlay::timerRateHz() const noexcept
{
    if (! opening && ! awaitingSignIn)
        return 10;
    return updateRequired || reduceMotion ? 10 : 30;
}

void WorkspaceConnectionOverlay::updateTimer()
{
    if (shown)
        startTimerHz (timerRateHz());
    else
        stopTimer();
}

void WorkspaceConnectionOverlay::updateSurface()
{
    auto* hostComponent = host.getComponent();
    if (hostComponent == nullptr)
        return;

    auto* peer = hostComponent->getPeer();

    if (shown && hostComponent->isShowing() && peer != nullptr)
    {
        auto* window = peer->getNativeHandle();
        auto justAttached = false;

        if (isOnDesktop() && attachedWindow != window)
        {
            setVisible (false);
            removeFromDesktop();
        }

        if (! isOnDesktop())
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);

            addToDesktop (juce::ComponentPeer::windowIsTemporary, window);
            attachedWindow = window;
            justAttached = true;
        }

        auto& top = peer->getComponent();
        setBounds (top.getLocalArea (hostComponent, area));
        setVisible (true);

        if (justAttached)
        {
            toFront (false);
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<WorkspaceConnectionOverlay> (this)]
            {
                auto* card = safe.getComponent();
                if (card == nullptr || ! card->isVisible() || ! card->isOnDesktop())
                    return;
                if (auto refresh = card->onAccessRefresh)
                    refresh();
            });
        }
        return;
    }

    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
    attachedWindow = nullptr;

    if (getParentComponent() != hostComponent)
        hostComponent->addChildComponent (this);

    setBounds (area);
    setVisible (shown);
}

void WorkspaceConnectionOverlay::coverForSignIn (juce::Rectangle<int> coveredArea, bool motionReduced, bool isAwaitingSignIn)
{
    setState (true, false, motionReduced, false, false, false, isAwaitingSignIn);
    area = coveredArea;
    updateSurface();
    shown = true;
    updateSurface();
    updateTimer();

    if (isVisible() && isAttachedToWindow())
        toFront (false);
}

void WorkspaceConnectionOverlay::resized()
{
    const auto layout = teqo::connectionCardLayout (getWidth(), getHeight(), retryButton.isVisible(), cancelButton.isVisible(),
                                                    { exportOriginalButton.isVisible(), exportClipButton.isVisible(), playButton.isVisible() });
    retryButton.setBounds (layout.retry);
    cancelButton.setBounds (layout.cancel);
    exportOriginalButton.setBounds (layout.recovery[0]);
    exportClipButton.setBounds (layout.recovery[1]);
    playButton.setBounds (layout.recovery[2]);
}

void WorkspaceConnectionOverlay::paint (juce::Graphics& g)
{
    // The card's faces (opening, update required, unavailable) are drawn by the overlays.
    g.fillAll (teqo::workspaceTheme::background);
}

void WorkspaceConnectionOverlay::timerCallback()
{
    updateSurface();

    if ((opening || awaitingSignIn) && ! updateRequired && ! reduceMotion)
    {
        phase = std::fmod (phase + 1.0f / (float) timerRateHz(), 1.0f);
        repaint();
    }
}

void WorkspaceConnectionOverlay::componentMovedOrResized (juce::Component&, bool, bool)
{
    updateSurface();
}

void WorkspaceConnectionOverlay::componentVisibilityChanged (juce::Component&)
{
    updateSurface();
}

void WorkspaceConnectionOverlay::componentParentHierarchyChanged (juce::Component&)
{
    updateSurface();
}
