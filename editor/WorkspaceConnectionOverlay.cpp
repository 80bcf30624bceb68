#include "editor/WorkspaceConnectionOverlay.h"

#include "editor/OverlayWindow.h"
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

    retryButton.setComponentID ("workspace-retry");

    for (auto* button : { &retryButton, &cancelButton, &exportOriginalButton, &exportClipButton, &playButton })
    {
        button->setLookAndFeel (&recoveryLookAndFeel);
        addChildComponent (*button);
    }

    hostComponent.addComponentListener (this);
}

WorkspaceConnectionOverlay::~WorkspaceConnectionOverlay()
{
    stopTimer();

    if (host != nullptr)
        host->removeComponentListener (this);

    if (isOnDesktop())
        removeFromDesktop();

    for (auto* button : { &retryButton, &cancelButton, &exportOriginalButton, &exportClipButton, &playButton })
        button->setLookAndFeel (nullptr);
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
        const auto justAttached = teqo::overlayWindow::attach (*this, peer->getNativeHandle(), attachedWindow,
                                                               juce::ComponentPeer::windowIsTemporary);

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

    teqo::overlayWindow::returnTo (*this, *hostComponent, attachedWindow);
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
    namespace theme = teqo::workspaceTheme;
    g.fillAll (theme::background);

    const auto width = getWidth();
    const auto height = getHeight();

    if ((opening || awaitingSignIn) && ! updateRequired)
    {
        const auto cx = (float) width / 2.0f;
        const auto y0 = (float) (std::max (8, (height - 242) / 2) + 30);
        constexpr float reducedHeights[] { 16.0f, 26.4f, 36.8f, 47.2f, 57.6f, 47.2f, 36.8f, 26.4f, 16.0f };

        for (int i = 0; i < 9; ++i)
        {
            auto barHeight = reducedHeights[i];
            auto alpha = (juce::uint8) 0xa3;

            if (! reduceMotion)
            {
                const auto base = 20.0f + 13.0f * (float) (4 - std::abs (i - 4));
                const auto factor = 0.66f + 0.25f * std::sin (phase - 0.32f * (float) i);
                barHeight = base * factor;
                alpha = (juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, 0.4f + 0.3f * factor));
            }

            g.setColour (theme::accent.withAlpha (alpha));
            g.fillRoundedRectangle (cx + (float) (i - 4) * 11.0f - 2.5f, y0 - barHeight / 2.0f, 5.0f, barHeight, 2.5f);
        }

        g.setColour (theme::ink);
        g.setFont (theme::cssFont (19.0f, 600));
        g.drawText ("Opening your workspace", juce::Rectangle<float> (20.0f, y0 + 75.0f, (float) width - 40.0f, 28.0f),
                    juce::Justification::centred, true);
        g.setColour (theme::muted);
        g.setFont (theme::font (13.0f));
        g.drawFittedText ("Preparing your voices, clips and settings.", 35, (int) y0 + 117, width - 70, 44, juce::Justification::centred, 2);
        return;
    }

    const auto W = std::max (49, std::min (width, 488)) - 48;
    const auto x0 = (width - W) / 2;
    const auto cx = (float) x0 + (float) W / 2.0f;
    const auto withTop = retryButton.isVisible() || cancelButton.isVisible();
    const auto k = (int) exportOriginalButton.isVisible() + (int) exportClipButton.isVisible() + (int) playButton.isVisible();
    const auto offset = k == 0 ? (withTop ? -244 : -166) : (withTop ? -338 : -262) - (k == 3 ? 60 : 8);
    const auto t = std::max (8, (height + offset) / 2);
    const auto top = (float) t;

    const juce::Colour warning (0xffe2b781u);
    juce::Path triangle;
    triangle.addTriangle (cx, top + 2.0f, cx + 23.0f, top + 42.0f, cx - 23.0f, top + 42.0f);
    g.setColour (juce::Colour (0x1ae2b781u));
    g.fillPath (triangle);
    g.setColour (warning);
    g.strokePath (triangle, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.drawLine (cx, top + 15.0f, cx, top + 26.0f, 2.0f);
    g.fillEllipse (cx - 1.5f, top + 32.0f, 3.0f, 3.0f);

    g.setColour (theme::ink);
    g.setFont (theme::cssFont (21.0f, 600));
    g.drawText (updateRequired ? "Update TEQO to continue" : "Workspace unavailable", x0, t + 62, W, 28, juce::Justification::centred, true);

    const auto body = detail.isNotEmpty() ? detail
                      : updateRequired    ? juce::String ("This workspace needs a newer TEQO version. Your audio is safe.")
                      : jobRunning        ? juce::String ("Your job keeps its place. TEQO will reconnect automatically.")
                                          : juce::String ("Your audio is safe. TEQO will retry automatically.");
    g.setColour (theme::muted);
    g.setFont (theme::font (13.0f));
    g.drawFittedText (body, x0 + 8, t + 103, W - 16, 58, juce::Justification::centred, 3);

    if (withTop || k > 0)
    {
        g.setColour (theme::edge);
        g.fillRect (x0, t + 173, W, 1);
    }

    if (k > 0)
    {
        g.setColour (theme::muted);
        g.setFont (theme::font (13.0f));
        g.drawText ("Saved audio", x0, t + (withTop ? 268 : 192), W, 18, juce::Justification::centredLeft, true);
    }
}

void WorkspaceConnectionOverlay::timerCallback()
{
    updateSurface();

    if ((opening || awaitingSignIn) && ! updateRequired && ! reduceMotion)
    {
        // The bars read the phase through a sine: wrapping at a full turn changes nothing.
        phase = std::fmod (phase + phaseStep, juce::MathConstants<float>::twoPi);
        repaint();
    }
}

void WorkspaceConnectionOverlay::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (host != nullptr)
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

void WorkspaceConnectionOverlay::componentBeingDeleted (juce::Component& hostComponent)
{
    shown = false;
    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();

    attachedWindow = nullptr;
    stopTimer();
    hostComponent.removeComponentListener (this);
    host = nullptr;
}

//==============================================================================
void WorkspaceConnectionOverlay::RecoveryLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                            const juce::Colour& colour, bool highlighted, bool down)
{
    if (button.getComponentID() != "workspace-retry")
    {
        teqo::workspaceTheme::LookAndFeel::drawButtonBackground (g, button, colour, highlighted, down);
        return;
    }

    const auto emphasised = button.isOver() || (button.hasKeyboardFocus (false) && ! button.isDown());
    auto fill = teqo::workspaceTheme::accent;

    if (emphasised)
        fill = fill.brighter (0.05f);
    if (down)
        fill = fill.darker (0.1f);

    const juce::Rectangle<float> pill (1.0f, 1.0f, (float) std::max (0, button.getWidth() - 2), (float) std::max (0, button.getHeight() - 2));
    g.setColour (fill);
    g.fillRoundedRectangle (pill, pill.getHeight() / 2.0f);
}

void WorkspaceConnectionOverlay::RecoveryLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted,
                                                                      bool down)
{
    if (button.getComponentID() != "workspace-retry")
    {
        teqo::workspaceTheme::LookAndFeel::drawButtonText (g, button, highlighted, down);
        return;
    }

    auto disabled = false;
    for (auto* c = static_cast<juce::Component*> (&button); c != nullptr; c = c->getParentComponent())
        disabled = disabled || ! c->isEnabled();

    const auto colour = teqo::workspaceTheme::background;
    g.setColour (disabled ? colour.withAlpha (colour.getFloatAlpha() / 2.0f) : colour);
    g.setFont (teqo::workspaceTheme::cssFont (13.0f, 600));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
