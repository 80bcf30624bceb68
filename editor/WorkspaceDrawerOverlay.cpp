// The drawer's construction, window, slide, pages, presentation and input.

#include "editor/WorkspaceDrawerOverlay.h"

#include "platform/PlatformQueries.h"
#include "theme/WorkspaceTheme.h"

#include <cmath>

namespace theme = teqo::workspaceTheme;

namespace
{
const juce::String pageTitle (const juce::String& page)
{
    if (page == "menu")
        return "Your TEQO";
    if (page == "settings")
        return "Settings";
    if (page == "audio")
        return "Audio settings";
    return "About TEQO";
}

void run (const std::function<void()>& hook)
{
    if (hook != nullptr)
        hook();
}
} // namespace

//==============================================================================
WorkspaceDrawerOverlay::WorkspaceDrawerOverlay()
    : audioRow ("Audio settings", "Microphone and playback devices", "M4 10v4 M8 6v12 M12 3v18 M16 6v12 M20 10v4"),
      settingsRow ("Settings", "Pitch guidance, motion and appearance",
                   "M21 4h-7 M10 4H3 M21 12H11 M7 12H3 M21 20h-3 M14 20H3 M14 2v4 M7 10v4 M18 18v4"),
      accountRow ("Account settings", "Profile, billing and history", "M20 21v-2a7 7 0 0 0-14 0v2 M12 3a4 4 0 1 0 0 8 4 4 0 0 0 0-8"),
      redeemRow ("Redeem code", "Promo codes and offers", "M3 8h18v4H3z M5 12v9h14v-9 M12 8v13 M12 8C3 8 5 1 9 4l3 4 M12 8c9 0 7-7 3-4l-3 4"),
      tourRow ("Quick tour", {}, "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18 M9 9a3 3 0 0 1 6 0c0 2-3 2-3 4 M12 16v1"),
      aboutRow ("About TEQO", {}, "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18 M12 11v6 M12 7v1"),
      diroviZodaRow ("Dirovi Zoda", {}, "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18 M12 7v5l3 2"),
      micsRow ("Explore Microphone Pack", {}, {}),
      supportRow ("Help & support", {}, {}),
      privacyRow ("Privacy policy", {}, {}),
      termsRow ("Terms of use", {}, {}),
      deletionRow ("Request account deletion", {}, {})
{
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    systemReducedMotion = [] { return teqo::systemPrefersReducedMotion(); };
    diroviZodaRow.titleSize = 15.0f;
    diroviZodaRow.titleWeight = 600;

    for (auto* row : { &micsRow, &supportRow, &privacyRow, &termsRow, &deletionRow })
    {
        row->titleSize = 12.0f;
        row->titleWeight = 400;
    }

    for (auto [id, text] : { std::pair { 1, "85%" }, { 2, "100%" }, { 3, "120%" }, { 4, "140%" } })
        sizeBox.addItem (text, id);

    sizeBox.setTitle ("Window size");
    updatesToggle.setDescription ("Applies to the TEQO app and plug-ins on this computer. Downloads and pending installations stop "
                                  "when switched off.");

    setOpaque (false);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setTitle ("Your TEQO");
    setLookAndFeel (&style);

    addAndMakeVisible (sheet);
    authButton.setComponentID ("drawer-auth");
    redemptionButton.setComponentID ("copyright-redemption");

    for (auto* button : { &closeButton, &backButton, &authButton, &redemptionButton })
        button->setMouseClickGrabsKeyboardFocus (false);

    sheet.addAndMakeVisible (titleLabel);
    sheet.addAndMakeVisible (closeButton);
    sheet.addChildComponent (backButton);
    sheet.addChildComponent (authButton);
    sheet.addAndMakeVisible (footerLabel);
    sheet.addChildComponent (redemptionButton);
    sheet.addAndMakeVisible (viewport);

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (6);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, theme::edge);
    viewport.setViewedComponent (&content, false);

    juce::Component* items[] { &settingsRow, &accountRow, &audioRow, &redeemRow, &tourRow, &aboutRow, &creditBalance,
                               &diroviZodaRow, &micsRow, &supportRow, &privacyRow, &termsRow, &deletionRow, &avatar,
                               &accountDivider, &offerDivider, &advancedToggle, &reduceMotionToggle, &sizeBox, &updatesToggle,
                               &updatesLabel, &updateNoticeLabel, &overdubToggle, &overdubLabel, &overdubDetail,
                               &accountNameLabel, &versionLabel, &advancedLabel, &advancedDetail, &reduceMotionLabel,
                               &reduceMotionDetail, &sizeLabel };

    for (auto* item : items)
    {
        content.addChildComponent (item);

        if (auto* button = dynamic_cast<juce::Button*> (item))
            button->setMouseClickGrabsKeyboardFocus (false);
    }

    for (auto* label : { &titleLabel, &accountNameLabel, &versionLabel, &footerLabel, &advancedLabel, &advancedDetail,
                         &reduceMotionLabel, &reduceMotionDetail, &sizeLabel, &updatesLabel, &updateNoticeLabel, &overdubLabel,
                         &overdubDetail })
    {
        label->setColour (juce::Label::textColourId, theme::muted);
        label->setFont (theme::cssFont (12.0f, 400));
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
    }

    titleLabel.setFont (theme::cssFont (18.0f, 600));
    titleLabel.setColour (juce::Label::textColourId, theme::ink);
    accountNameLabel.setComponentID ("account-name");
    accountNameLabel.setFont (theme::cssFont (14.0f, 700));
    accountNameLabel.setColour (juce::Label::textColourId, theme::ink);
    accountNameLabel.setInterceptsMouseClicks (true, false);
    footerLabel.setFont (theme::cssFont (11.0f, 400));
    footerLabel.setJustificationType (juce::Justification::centredRight);

    for (auto* label : { &advancedLabel, &reduceMotionLabel, &sizeLabel, &updatesLabel, &overdubLabel })
        label->setColour (juce::Label::textColourId, theme::ink);

    for (auto* label : { &advancedDetail, &reduceMotionDetail, &overdubDetail })
        label->setFont (theme::cssFont (11.0f, 400));

    // Our own notice, naming the year the drawer was made in.
    const auto notice = juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (juce::Time::getCurrentTime().getYear()) + " TEQO";
    footerLabel.setText (notice, juce::dontSendNotification);
    redemptionButton.setButtonText (notice);

    advancedLabel.setText ("Advanced mode", juce::dontSendNotification);
    advancedDetail.setText ("Set pitch manually, without suggestions.", juce::dontSendNotification);
    reduceMotionLabel.setText ("Reduce motion", juce::dontSendNotification);
    reduceMotionDetail.setText ("Use quieter transitions.", juce::dontSendNotification);
    sizeLabel.setText ("Window size", juce::dontSendNotification);
    updatesLabel.setText ("Automatic updates", juce::dontSendNotification);
    overdubLabel.setText ("Warn before Overdub", juce::dontSendNotification);
    overdubDetail.setText ("Before replacing existing clip audio.", juce::dontSendNotification);
    updateNoticeLabel.setJustificationType (juce::Justification::topLeft);
    tooltipWindow.setLookAndFeel (&style);

    closeButton.onClick = [this] { setOpen (false, reduced()); };
    backButton.onClick = [this] { showPage ("menu"); };
    settingsRow.onClick = [this] { showPage ("settings"); };
    aboutRow.onClick = [this] { showPage ("about"); };
    audioRow.onClick = [this] { showAudioSettings(); };
    accountRow.onClick = [this] { openUtility ("account"); };
    redeemRow.onClick = [this] { openUtility ("redeem"); };
    tourRow.onClick = [this] { openUtility ("tour"); };
    supportRow.onClick = [this] { openUtility ("support"); };
    diroviZodaRow.onClick = [this] { openUtility ("dirovi-zoda"); };
    creditBalance.onClick = [this] { openPlans ("credits"); };
    micsRow.onClick = [this] { openPlans ("mics"); };
    privacyRow.onClick = [this] { command ("utility", "destination", "privacy"); };
    termsRow.onClick = [this] { command ("utility", "destination", termsDestination()); };
    deletionRow.onClick = [this] { command ("utility", "destination", "delete-account"); };
    authButton.onClick = [this]
    {
        const juce::String action = signedIn() ? "signOut" : "signIn";
        afterClose = [this, action] { command (action, {}, {}); };
        setOpen (false, reduced());
    };
    redemptionButton.onClick = [this] { redemptionClicked(); };
    advancedToggle.onClick = [this] { preference ("advancedMode", advancedToggle.getToggleState()); };
    reduceMotionToggle.onClick = [this] { preference ("reduceMotion", reduceMotionToggle.getToggleState()); };
    updatesToggle.onClick = [this] { preference ("automaticUpdates", updatesToggle.getToggleState()); };
    overdubToggle.onClick = [this] { preference ("warnBeforeOverdub", overdubToggle.getToggleState()); };
    sizeBox.onChange = [this] { preference ("size", sizeBox.getSelectedId()); };
}

WorkspaceDrawerOverlay::~WorkspaceDrawerOverlay()
{
    animationClock.reset();
    stopTimer();
    sizeBox.hidePopup();
    viewport.setViewedComponent (nullptr, false);
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    if (isOnDesktop())
        removeFromDesktop();
}

//==============================================================================
bool WorkspaceDrawerOverlay::reduced() const
{
    if ((bool) state["preferences"].getProperty ("reduceMotion", false))
        return true;

    return systemReducedMotion != nullptr && systemReducedMotion();
}

void WorkspaceDrawerOverlay::resetRedemption() noexcept
{
    redemptionClicks = 0;
    lastRedemptionClick = 0.0;
}

void WorkspaceDrawerOverlay::setOpen (bool shouldOpen, bool immediate)
{
    if (shouldOpen == open)
        return;

    resetRedemption();
    ++generation;
    closeDeferred = false;

    if (shouldOpen)
    {
        auto* editor = owner.getComponent();
        auto* top = editor != nullptr ? editor->getTopLevelComponent() : nullptr;
        auto* peer = top != nullptr && top->isOnDesktop() ? top->getPeer() : nullptr;

        if (peer == nullptr)
            return;

        if (! isOnDesktop())
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);

            addToDesktop (juce::ComponentPeer::windowIsTemporary, peer->getNativeHandle());
        }

        updateBounds();
        refresh();
        page = "menu";
        showPage (page);
        setVisible (true);
        updateBounds();
        toFront (false);
    }

    open = shouldOpen;
    animating = true;
    sheet.setEnabled (open);
    progressFrom = progress;
    progressTo = open ? 1.0f : 0.0f;
    animationStart = clock();

    if (immediate)
    {
        progress = progressTo;
        placeSheet();
        finishAnimation();
    }
    else
    {
        startTimerHz (10);
        updateAnimationClock();
        advanceAnimation (animationStart);
    }

    if (open && isShowing())
        grabKeyboardFocus();
}

void WorkspaceDrawerOverlay::placeSheet()
{
    sheet.setBounds (teqo::drawer::sheetX (getWidth(), sheet.getWidth(), progress), 0, sheet.getWidth(), getHeight());
    glass.update (*this, sheet.getBounds());
    repaint();
}

bool WorkspaceDrawerOverlay::creditGainAnimated() const
{
    return creditBalance.gainVisible && ! creditBalance.gainReduced;
}

void WorkspaceDrawerOverlay::advanceAnimation (double now)
{
    if (creditBalance.gainVisible)
        creditBalance.stepGain (now, reduced());

    if (! animating)
    {
        updateAnimationClock();
        return;
    }

    const auto step = teqo::drawer::slideStep (progressFrom, progressTo, now - animationStart, open ? openMilliseconds : closeMilliseconds);
    progress = step.progress;
    placeSheet();

    if (step.ended)
        finishAnimation();
}

void WorkspaceDrawerOverlay::updateAnimationClock()
{
    if (closeDeferred)
        return;

    const auto needed = animating || (open && page == "menu" && creditGainAnimated());

    if (needed && animationClock == nullptr)
    {
        animationClock = std::make_unique<juce::VBlankAttachment> (this, [this, safe = juce::Component::SafePointer (this)]
        {
            // The frame may end the drawer, and this callback with it: only the copy is read after.
            const auto guard = safe;
            auto* self = this;
            const auto wasInFrame = self->inAnimationFrame;
            self->inAnimationFrame = true;
            self->advanceAnimation (self->clock());

            if (guard != nullptr)
                self->inAnimationFrame = wasInFrame;
        });
    }
    else if (! needed && animationClock != nullptr)
    {
        // Destroying the attachment from inside its own callback is left to the next frame.
        if (inAnimationFrame)
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer (this)]
            {
                if (safe != nullptr && ! safe->inAnimationFrame)
                    safe->updateAnimationClock();
            });
        else
            animationClock.reset();
    }
}

void WorkspaceDrawerOverlay::finishAnimation()
{
    animating = false;

    if (open)
    {
        startTimerHz (10);
        refreshCreditFeedback();
        updateAnimationClock();
        return;
    }

    if (inAnimationFrame)
    {
        stopTimer();

        if (! closeDeferred)
        {
            closeDeferred = true;
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer (this), expected = generation]
            {
                if (safe == nullptr || safe->open || ! safe->closeDeferred || safe->generation != expected)
                    return;

                safe->closeDeferred = false;
                safe->finishAnimation();
            });
        }
        return;
    }

    creditBalance.endGain();
    animationClock.reset();
    stopTimer();
    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();

    const auto closed = onClosed;
    auto after = std::move (afterClose);
    afterClose = nullptr;
    const auto expected = generation;
    const juce::Component::SafePointer<WorkspaceDrawerOverlay> safe (this);

    run (closed);

    if (safe != nullptr && ! open && generation == expected)
        run (after);
}

void WorkspaceDrawerOverlay::timerCallback()
{
    if (pendingPresentation.isObject())
    {
        if (owner == nullptr || owner->getPeer() == nullptr)
            return;

        restorePresentation (juce::var (pendingPresentation));
    }

    const auto now = clock();
    updateBounds();

    if (now - lastRefresh > 100.0)
    {
        lastRefresh = now;
        refresh();
    }

    if (animating && (animationClock == nullptr || now - animationStart >= (open ? openMilliseconds : closeMilliseconds)))
        advanceAnimation (now);
    else if (creditBalance.gainVisible
             && (animationClock == nullptr || now - creditBalance.gainStart >= CreditBalance::gainMilliseconds))
        advanceAnimation (now);
}

void WorkspaceDrawerOverlay::updateBounds()
{
    auto* editor = owner.getComponent();
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;

    if (peer == nullptr || ! isOnDesktop())
        return;

    auto area = peer->getComponent().getLocalArea (editor, editor->getLocalBounds());
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    if (getBounds() != area)
        setBounds (area);
}

void WorkspaceDrawerOverlay::resized()
{
    const auto sw = juce::jmin (360, getWidth());
    const auto h = getHeight();
    sheet.setSize (sw, h);
    placeSheet();

    const auto menu = page == "menu";
    titleLabel.setBounds (menu ? 20 : 57, 18, menu ? sw - 86 : sw - 123, 32);
    backButton.setBounds (12, 18, 34, 34);
    closeButton.setBounds (sw - 54, 18, 34, 34);
    viewport.setBounds (20, 88, sw - 40, juce::jmax (151, h) - 150);
    authButton.setBounds (20, h - 55, 104, 44);
    footerLabel.setBounds (sw - 174, h - 48, 154, 30);
    redemptionButton.setBounds (footerLabel.getBounds());

    layoutContent();
}

void WorkspaceDrawerOverlay::showPage (const juce::String& name)
{
    if (name != page)
        resetRedemption();

    for (auto* child : content.getChildren())
        child->setVisible (false);

    page = name;
    titleLabel.setText (pageTitle (page), juce::dontSendNotification);
    setTitle (pageTitle (page));
    backButton.setVisible (page != "menu");
    viewport.setViewPosition (0, 0);
    resized();

    if (isVisible() && isShowing())
        grabKeyboardFocus();
}

void WorkspaceDrawerOverlay::showAudioSettings()
{
    refresh();

    if (state["playbackMode"].toString() != "standalone" || createAudioSettings == nullptr)
        return;

    if (audioSettings == nullptr)
    {
        audioSettings = createAudioSettings();

        if (audioSettings == nullptr)
            return;

        content.addChildComponent (*audioSettings);
    }

    setOpen (true, reduced());
    showPage ("audio");
}

juce::var WorkspaceDrawerOverlay::presentation() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("open", open);
    object->setProperty ("page", page);
    object->setProperty ("scroll", viewport.getViewPositionY());
    object->setProperty ("utility", utility);
    object->setProperty ("plans", plans);
    return juce::var (object);
}

void WorkspaceDrawerOverlay::restorePresentation (const juce::var& saved)
{
    if (getState != nullptr)
        state = getState();

    const auto savedUtility = saved.getProperty ("utility", {}).toString();
    const auto savedPlans = saved.getProperty ("plans", {}).toString();

    if (savedUtility == "redeem" && ! purchasesAllowed())
        return;

    if (savedUtility.isNotEmpty())
    {
        if (onShowUtility != nullptr)
            onShowUtility (savedUtility);
        return;
    }

    if (savedPlans.isNotEmpty())
    {
        if (onShowPlans != nullptr)
            onShowPlans (savedPlans);
        return;
    }

    if (! (bool) saved.getProperty ("open", false))
        return;

    if (owner == nullptr || owner->getPeer() == nullptr)
    {
        pendingPresentation = saved;
        startTimerHz (10);
        return;
    }

    pendingPresentation = juce::var();
    setOpen (true, true);

    const auto savedPage = saved.getProperty ("page", {}).toString();

    if (savedPage == "audio")
        showAudioSettings();
    else if (savedPage == "menu" || savedPage == "settings" || savedPage == "about")
        showPage (savedPage);

    viewport.setViewPosition (viewport.getViewPositionX(), juce::jmax (0, (int) saved.getProperty ("scroll", 0)));
}

//==============================================================================
void WorkspaceDrawerOverlay::paint (juce::Graphics& g)
{
    const auto sheetBounds = sheet.getBounds();
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (sheetBounds);
        g.fillAll (juce::Colour (0xff07070cu).withAlpha (0.533333f * progress));
    }

    const auto x = (float) sheetBounds.getX();
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, x - 45.0f, 0.0f,
                                             juce::Colours::black.withAlpha (0.25f * progress), x, 0.0f, false));
    g.fillRect (juce::Rectangle<float> (x - 45.0f, 0.0f, 45.0f, (float) getHeight()));
}

void WorkspaceDrawerOverlay::mouseDown (const juce::MouseEvent& event)
{
    if (event.x < sheet.getX())
        setOpen (false, reduced());
}

bool WorkspaceDrawerOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown()
        || modifiers.isCommandDown())
        return false;

    setOpen (false, reduced());
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> WorkspaceDrawerOverlay::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

void WorkspaceDrawerOverlay::redemptionClicked()
{
    const auto& connection = state["connection"];
    const auto canProcess = (bool) connection.getProperty ("canProcess", true);

    if (! open || ! hiddenCodeRedemption() || ! canProcess)
    {
        resetRedemption();
        return;
    }

    const auto now = clock();

    if (now - lastRedemptionClick > 500.0)
    {
        redemptionClicks = 1;
        lastRedemptionClick = now;
        return;
    }

    ++redemptionClicks;
    lastRedemptionClick = now;

    if (redemptionClicks >= 3)
    {
        resetRedemption();
        openUtility ("redeem");
    }
}

//==============================================================================
namespace teqo::drawer
{
int sheetX (int drawerWidth, int sheetWidth, float progress) noexcept
{
    return juce::roundToInt ((float) drawerWidth - (float) sheetWidth * progress);
}

SlideStep slideStep (float from, float to, double elapsed, double duration) noexcept
{
    const auto t = juce::jlimit (0.0, 1.0, elapsed / duration);
    const auto eased = 1.0 - std::pow (1.0 - t, 4.0);
    return { (float) (from + (to - from) * eased), t >= 1.0 };
}
} // namespace teqo::drawer
