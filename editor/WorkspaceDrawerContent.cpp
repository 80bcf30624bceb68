// The drawer's content from the state object, the layout of its pages, and what it sends.

#include "editor/WorkspaceDrawerOverlay.h"

#include "account/AccountProfile.h"

namespace
{
bool flag (const juce::var& object, const char* key, bool fallback)
{
    return (bool) object.getProperty (key, fallback);
}

void setVisibleAt (juce::Component& component, int x, int y, int w, int h)
{
    component.setBounds (x, y, w, h);
    component.setVisible (true);
}

void setToggle (juce::ToggleButton& toggle, bool on)
{
    toggle.setToggleState (on, juce::dontSendNotification);
}

// The name is one the service made up for the account ("teqo_" and twelve more characters).
bool generatedLooking (const juce::String& name)
{
    return name.length() == 17 && name.startsWith ("teqo_")
           && name.substring (5).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}

juce::String twoDigits (std::int64_t value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

//==============================================================================
bool WorkspaceDrawerOverlay::signedIn() const
{
    return flag (state["account"], "signedIn", false);
}

bool WorkspaceDrawerOverlay::purchasesAllowed() const
{
    const auto format = state["format"].toString();
    return flag (state, "purchasesAllowed", true) && format != "AUv3" && format != "AudioUnitv3";
}

bool WorkspaceDrawerOverlay::hiddenCodeRedemption() const
{
    return purchasesAllowed() && flag (state, "hiddenCodeRedemption", false);
}

bool WorkspaceDrawerOverlay::hasPassSession() const
{
    const auto& pass = state["diroviZoda"];
    return signedIn() && flag (state, "nativeDiroviZoda", false) && flag (pass, "enabled", false)
           && pass["active_session"].getDynamicObject() != nullptr;
}

bool WorkspaceDrawerOverlay::isTest() const
{
    return state["mode"].toString() == "test";
}

juce::String WorkspaceDrawerOverlay::termsDestination() const
{
    return state["playbackMode"].toString() == "standalone" || state["format"].toString() == "AudioUnitv3" ? "appleeula" : "terms";
}

//==============================================================================
void WorkspaceDrawerOverlay::refresh()
{
    if (getState != nullptr)
        state = getState();

    if (audioSettings != nullptr)
    {
        audioSettings->refreshAvailability();

        if (page == "audio")
            layoutContent();
    }

    // 3. Network rows and the footer.
    const auto canProcess = flag (state["connection"], "canProcess", true);
    redemptionButton.setVisible (hiddenCodeRedemption());
    footerLabel.setVisible (! hiddenCodeRedemption());
    redemptionButton.setEnabled (canProcess);

    if (! canProcess || ! hiddenCodeRedemption())
        resetRedemption();

    for (auto* row : { &redeemRow, &privacyRow, &termsRow, &deletionRow })
        row->setEnabled (canProcess);

    // 4. Preferences, without sending them back.
    const auto& preferences = state["preferences"];
    setToggle (advancedToggle, flag (preferences, "advancedMode", false));
    setToggle (reduceMotionToggle, flag (preferences, "reduceMotion", false));
    setToggle (updatesToggle, flag (preferences, "automaticUpdates", true));
    setToggle (overdubToggle, flag (preferences, "warnBeforeOverdub", true));
    updateNoticeLabel.setText (preferences.getProperty ("updateNotice", {}).toString(), juce::dontSendNotification);

    if (page == "settings")
        layoutContent();

    sizeBox.setSelectedId ((int) preferences.getProperty ("size", 2), juce::dontSendNotification);

    // 5. Another account (or none) ends a gain that is showing.
    const auto username = state["account"].getProperty ("username", {}).toString();

    if (creditBalance.gainVisible && (! signedIn() || username != lastUsername))
        creditBalance.endGain();

    if (username != lastUsername)
        resetRedemption();

    lastUsername = username;

    // 6. Name and avatar.
    const auto name = teqo::drawer::displayName (state);
    accountNameLabel.setText (name, juce::dontSendNotification);
    accountNameLabel.setTooltip (name);

    const auto initials = teqo::drawer::initialsOf (name);
    const auto photo = state["accountProfile"].getProperty ("photo", {}).toString();

    if (photo != avatar.photoSource || initials != avatar.initials)
    {
        avatar.initials = initials;

        if (photo != avatar.photoSource)
        {
            avatar.photoSource = photo;
            avatar.photo = teqo::accountProfilePhoto (photo);
        }

        avatar.repaint();
    }

    // 7. Credit balance.
    if (purchasesAllowed() != creditBalance.purchasable)
    {
        creditBalance.purchasable = purchasesAllowed();
        creditBalance.setWantsKeyboardFocus (creditBalance.purchasable);
        creditBalance.setInterceptsMouseClicks (creditBalance.purchasable, false);
        creditBalance.updateCaption();
        creditBalance.invalidateAccessibilityHandler();
        creditBalance.repaint();
    }

    const auto amount = teqo::drawer::creditAmount (state["credits"].getProperty ("balance", {}));
    const auto caption = canProcess ? juce::String ("credits remaining")
                                    : juce::String (juce::CharPointer_UTF8 ("credits remaining \xc2\xb7 Offline"));

    if (amount != creditBalance.amountText || caption != creditBalance.caption)
    {
        creditBalance.amountText = amount;
        creditBalance.caption = caption;
        creditBalance.updateCaption();
        creditBalance.repaint();
    }

    // 8. Dirovi zoda.
    if (hasPassSession())
    {
        const auto texts = teqo::drawer::passTexts (state);

        if (texts.caption != diroviZodaRow.getButtonText() || texts.subtitle != diroviZodaRow.subtitle)
        {
            diroviZodaRow.setButtonText (texts.caption);
            diroviZodaRow.subtitle = texts.subtitle;
            diroviZodaRow.repaint();
        }

        diroviZodaRow.setDescription (texts.description);
    }

    // 9., 10. The auth link and the version.
    if (const juce::String authText = signedIn() ? "Sign out" : "Sign in"; authText != authButton.getButtonText())
    {
        authButton.setButtonText (authText);
        authButton.repaint();
    }

    authButton.setVisible (signedIn() || ! isTest());
    versionLabel.setText ("TEQO " + state["pluginVersion"].toString(), juce::dontSendNotification);

    // 11. The menu's conditional rows.
    if (page == "menu")
    {
        const auto mics = purchasesAllowed() && ! flag (state["account"], "premium", false);
        const auto redeem = purchasesAllowed() && ! hiddenCodeRedemption();

        if (mics != micsRow.isVisible() || hasPassSession() != diroviZodaRow.isVisible() || redeem != redeemRow.isVisible())
            layoutContent();
    }

    refreshCreditFeedback();
}

void WorkspaceDrawerOverlay::layoutContent()
{
    const auto W = juce::jmax (9, viewport.getWidth());
    const auto w = W - 8;
    auto end = 4;

    if (page == "menu")
    {
        setVisibleAt (avatar, 0, 6, 40, 40);
        setVisibleAt (accountNameLabel, 54, 6, W - 62, 40);

        const auto h = purchasesAllowed() ? 105 : 76;
        setVisibleAt (creditBalance, 0, 64, w, h);
        auto y = h + 84;

        if (hasPassSession())
        {
            setVisibleAt (diroviZodaRow, 0, y, w, 64);
            y += 76;
        }
        else
        {
            diroviZodaRow.setVisible (false);
        }

        setVisibleAt (accountDivider, 0, y, w, 1);
        setVisibleAt (accountRow, 0, y + 13, w, 64);
        y += 77;

        if (state["playbackMode"].toString() == "standalone")
        {
            setVisibleAt (audioRow, 0, y, w, 64);
            y += 64;
        }

        setVisibleAt (settingsRow, 0, y, w, 64);
        y += 64;

        if (purchasesAllowed() && ! hiddenCodeRedemption())
        {
            setVisibleAt (redeemRow, 0, y, w, 64);
            y += 64;
        }
        else
        {
            redeemRow.setVisible (false);
        }

        setVisibleAt (tourRow, 0, y, w, 48);
        setVisibleAt (aboutRow, 0, y + 48, w, 48);

        if (purchasesAllowed() && ! flag (state["account"], "premium", false))
        {
            setVisibleAt (offerDivider, 0, y + 108, w, 1);
            setVisibleAt (micsRow, 0, y + 119, w, 42);
            end = y + 161;
        }
        else
        {
            offerDivider.setVisible (false);
            micsRow.setVisible (false);
            end = y + 96;
        }
    }
    else if (page == "settings")
    {
        setVisibleAt (advancedLabel, 0, 4, W - 44, 25);
        setVisibleAt (advancedDetail, 0, 29, W - 44, 22);
        setVisibleAt (advancedToggle, W - 32, 16, 24, 24);
        setVisibleAt (reduceMotionLabel, 0, 79, W - 44, 25);
        setVisibleAt (reduceMotionDetail, 0, 104, W - 44, 22);
        setVisibleAt (reduceMotionToggle, W - 32, 91, 24, 24);
        setVisibleAt (sizeLabel, 0, 154, W - 126, 52);
        setVisibleAt (sizeBox, W - 114, 163, 106, 34);
        auto y = 229;

        if (state["playbackMode"].toString() == "standalone")
        {
            setVisibleAt (overdubLabel, 0, 229, W - 44, 25);
            setVisibleAt (overdubDetail, 0, 254, W - 44, 22);
            setVisibleAt (overdubToggle, W - 32, 241, 24, 24);
            y = 304;
        }

        if (flag (state, "nativeUpdatesAvailable", false))
        {
            setVisibleAt (updatesLabel, 0, y, W - 44, 52);
            setVisibleAt (updatesToggle, W - 32, y + 14, 24, 24);

            if (updateNoticeLabel.getText().isNotEmpty())
            {
                setVisibleAt (updateNoticeLabel, 0, y + 75, w, 44);
                end = y + 119;
            }
            else
            {
                updateNoticeLabel.setVisible (false);
                end = y + 75;
            }
        }
        else
        {
            updatesToggle.setVisible (false);
            updatesLabel.setVisible (false);
            updateNoticeLabel.setVisible (false);
            end = y;
        }
    }
    else if (page == "audio")
    {
        if (audioSettings != nullptr)
        {
            const auto height = (audioSettings->deviceTypeCount() < 2 ? 424 : 500) + (audioSettings->openDeviceHasControlPanel() ? 52 : 0);
            setVisibleAt (*audioSettings, 0, 4, w, height);
            end = height + 4;
        }
    }
    else if (page == "about")
    {
        setVisibleAt (supportRow, 0, 4, w, 48);
        setVisibleAt (privacyRow, 0, 52, w, 48);
        setVisibleAt (termsRow, 0, 100, w, 48);
        setVisibleAt (deletionRow, 0, 148, w, 48);
        setVisibleAt (versionLabel, 0, 216, w, 28);
        end = 244;
    }

    content.setBounds (content.getX(), content.getY(), w, end + 12);
}

void WorkspaceDrawerOverlay::refreshCreditFeedback()
{
    if (! open || animating || page != "menu" || ! signedIn() || ! creditBalance.isVisible())
        return;

    const auto bounds = creditBalance.getBounds();
    const juce::Point<int> centre (bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2);

    if (! viewport.getViewArea().contains (centre))
        return;

    const auto addition = state["credits"].getProperty ("rewardAddition", {});

    if (creditBalance.showGain (addition, clock(), reduced()))
    {
        updateAnimationClock();
        command ("creditFeedbackSeen", "id", addition.getProperty ("id", {}));
    }
}

//==============================================================================
void WorkspaceDrawerOverlay::command (const juce::String& action, const juce::String& key, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", 1);
    object->setProperty ("action", action);

    if (key.isNotEmpty())
        object->setProperty (key, value);

    const juce::var event (object);

    if (onCommand != nullptr)
        onCommand (event);

    refresh();
}

void WorkspaceDrawerOverlay::preference (const juce::String& name, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", 1);
    object->setProperty ("action", "preference");
    object->setProperty ("name", name);
    object->setProperty ("value", value);
    const juce::var event (object);

    if (onCommand != nullptr)
        onCommand (event);

    refresh();
}

void WorkspaceDrawerOverlay::openUtility (const juce::String& destination)
{
    if (destination == "redeem" && ! purchasesAllowed())
        return;

    handOffAfterClose (utility, destination, onShowUtility);
}

void WorkspaceDrawerOverlay::handOffAfterClose (juce::String& pending, const juce::String& destination,
                                                const std::function<void (const juce::String&)>& hook)
{
    pending = destination;
    afterClose = [&pending, &hook, destination]
    {
        pending.clear();

        if (hook != nullptr)
            hook (destination);
    };
    setOpen (false, reduced());
}

void WorkspaceDrawerOverlay::openPlans (const juce::String& destination)
{
    if (! purchasesAllowed())
    {
        openUtility ("account");
        return;
    }

    handOffAfterClose (plans, destination, onShowPlans);
}

//==============================================================================
namespace teqo::drawer
{
juce::String creditAmount (const juce::var& balance)
{
    if (balance.isVoid() || balance.isUndefined())
        return juce::CharPointer_UTF8 ("\xe2\x80\x94");

    const auto value = (juce::int64) balance;
    const auto digits = juce::String (value < 0 ? -(juce::uint64) value : (juce::uint64) value);
    juce::String grouped;

    for (int i = 0; i < digits.length(); ++i)
    {
        if (i > 0 && (digits.length() - i) % 3 == 0)
            grouped << ",";
        grouped << digits[i];
    }

    return value < 0 ? "-" + grouped : grouped;
}

juce::String displayName (const juce::var& state)
{
    const auto& profile = state["accountProfile"];
    const auto artist = profile.getProperty ("artistName", {}).toString().trim();

    if (artist.isNotEmpty())
        return artist;

    const auto user = state["account"].getProperty ("username", {}).toString();
    const auto& generatedFlag = profile["generatedUsername"];
    const auto generated = generatedFlag.isBool() ? (bool) generatedFlag : generatedLooking (user);

    if (generated)
        return "TEQO member";

    if (user.isNotEmpty())
        return user;

    return state["mode"].toString() == "test" ? "Teqo Test" : "Your account";
}

juce::String initialsOf (const juce::String& name)
{
    juce::String initials;
    auto startOfPiece = true;

    for (auto p = name.trim().getCharPointer(); ! p.isEmpty() && initials.length() < 2; ++p)
    {
        const auto c = *p;

        if (c == ' ' || c == '\t')
        {
            startOfPiece = true;
            continue;
        }

        if (startOfPiece)
            initials += juce::String::charToString (c);

        startOfPiece = false;
    }

    return initials.isEmpty() ? juce::String ("T") : initials.toUpperCase();
}

PassTexts passTexts (const juce::var& state)
{
    const auto& pass = state["diroviZoda"];
    const auto remaining = juce::jmax ((juce::int64) 0, (juce::int64) pass.getProperty ("remaining_seconds", 0));
    const auto clockText = twoDigits (remaining / 60) + ":" + twoDigits (remaining % 60);
    const auto owned = (bool) pass["active_session"].getProperty ("owned", false);
    const auto verified = (bool) state["connection"].getProperty ("canProcess", true) && pass["message"].toString().isEmpty();
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    PassTexts texts;

    if (remaining < 1)
    {
        texts.caption = "Session ended";
        texts.subtitle = "New processing uses credits";
    }
    else
    {
        texts.caption = (verified ? (owned ? "Unlimited" : "Other device") : "Verify session") + dot + clockText;
        texts.subtitle = ! verified ? "Open Dirovi Zoda to verify"
                         : owned    ? "This computer. Open Dirovi Zoda"
                                    : "Another computer. Open Dirovi Zoda";
    }

    texts.description = "Dirovi Zoda. " + texts.caption + ". " + (owned ? "This computer." : "Active on another computer.")
                        + " Open Dirovi Zoda for session details.";
    return texts;
}
} // namespace teqo::drawer
