#pragma once

#include "editor/EditorOverlays.h"
#include "editor/StandaloneAudioSettingsHook.h"
#include "platform/WorkspaceAppearance.h"
#include "theme/WorkspacePopupMenuStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The slide-in drawer over the editor: account, credits, the dirovi zoda, preferences, audio
// settings and legal links on four pages ("menu", "settings", "audio", "about"). It changes
// nothing itself: it reads the editor's state object through `getState`, sends the page's own
// command objects through `onCommand` and hands plans and utility destinations to the page
// after its close slide. On screen it is a temporary window attached to the editor's window,
// above the web view. Times come from `clock` (milliseconds). Message thread.
class WorkspaceDrawerOverlay final : public teqo::EditorDrawer,
                                     public juce::Timer
{
public:
    //==============================================================================
    // The drawer's look-and-feel, inherited by everything inside it.
    class Style final : public teqo::WorkspacePopupMenuStyle
    {
    public:
        Style();
        ~Style() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isDown, int buttonX, int buttonY, int buttonW,
                           int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
        juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPosition,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

        static juce::TextLayout tooltipLayout (const juce::String& text, float maxWidth);
    };

    // A navigation row: icon, caption, optional subtitle and an arrow.
    class Row final : public juce::Button
    {
    public:
        Row (const juce::String& caption, const juce::String& subtitleText, const juce::String& iconPath);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        float titleSize = 13.0f;
        int titleWeight = 500;
        juce::String subtitle;
        std::unique_ptr<juce::Drawable> icon;
    };

    // The account's photo, or its initials on a tinted disc.
    class Avatar final : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        juce::String initials { "T" };
        juce::String photoSource;
        juce::Image photo;
    };

    // The sliding panel.
    class Sheet final : public juce::Component
    {
    public:
        explicit Sheet (WorkspaceDrawerOverlay& owner) : drawer (owner) {}
        void paint (juce::Graphics&) override;

        // The panel's face, opaque unless a glass view lies behind it.
        static void paintFace (juce::Graphics&, int width, int height, bool glassAttached);

        WorkspaceDrawerOverlay& drawer;
    };

    class Divider final : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    // The credit card at the top of the menu page, with its reward gain badge.
    class CreditBalance final : public juce::Button
    {
    public:
        CreditBalance();
        ~CreditBalance() override;

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        // Composes the button text (and accessible title) from amount, caption and purchasable.
        void updateCaption();

        // Starts showing a new reward addition {"id", "amount"}; false when it is refused.
        bool showGain (const juce::var& addition, double nowMs, bool reduced);

        // One frame of the badge at `nowMs`; ends it after 2200 ms.
        void stepGain (double nowMs, bool reduced);
        void endGain();

        static constexpr double gainMilliseconds = 2200.0;

        bool purchasable = true;
        juce::String amountText { juce::CharPointer_UTF8 ("\xe2\x80\x94") };
        juce::String caption { "credits remaining" };
        juce::String gainId;
        std::int64_t gainAmount = 0;
        double gainStart = 0.0;
        bool gainVisible = false;
        bool gainReduced = false;
        float gainAlpha = 1.0f;
        float gainOffset = 0.0f;
    };

    //==============================================================================
    WorkspaceDrawerOverlay();
    ~WorkspaceDrawerOverlay() override;

    // teqo::EditorDrawer
    juce::var presentation() const override;
    void restorePresentation (const juce::var& presentation) override;
    void setOpen (bool open, bool immediate) override;
    bool isOpen() const override { return open; }
    void updateBounds() override;
    void attachToEditor (juce::Component& editor) override { owner = &editor; }

    void showAudioSettings() override;
    void showPage (const juce::String& name);
    bool reduced() const;

    // Content (state object to widgets) and layout of the current page.
    void refresh();
    void layoutContent();
    void refreshCreditFeedback();

    // Events and handoffs.
    void command (const juce::String& action, const juce::String& key, const juce::var& value);
    void preference (const juce::String& name, const juce::var& value);
    void openUtility (const juce::String& destination);
    void openPlans (const juce::String& destination);

    // State queries.
    bool signedIn() const;
    bool purchasesAllowed() const;
    bool hiddenCodeRedemption() const;
    bool hasPassSession() const;
    bool isTest() const;

    // One animation frame at `now` (display refresh or timer fallback).
    void advanceAnimation (double now);
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The terms page this state names: "appleeula" for the standalone program and app
    // extensions, "terms" otherwise.
    juce::String termsDestination() const;

    // The footer's hidden redemption gesture (three clicks, each within 500 ms).
    void redemptionClicked();

    static constexpr double openMilliseconds = 180.0;
    static constexpr double closeMilliseconds = 140.0;

    //==============================================================================
    Style style;

    Row audioRow, settingsRow, accountRow, redeemRow, tourRow, aboutRow;
    CreditBalance creditBalance;
    Row diroviZodaRow, micsRow, supportRow, privacyRow, termsRow, deletionRow;
    juce::TextButton closeButton { "Close menu" }, backButton { "Back to menu" }, authButton { "Sign in" }, redemptionButton;
    juce::ToggleButton advancedToggle { "Advanced mode" }, reduceMotionToggle { "Reduce motion" },
        updatesToggle { "Automatic updates" }, overdubToggle { "Warn before Overdub" };
    juce::ComboBox sizeBox;
    Avatar avatar;
    Divider accountDivider, offerDivider;
    Sheet sheet { *this };
    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<teqo::DrawerAudioSettings> audioSettings;
    juce::Label titleLabel, accountNameLabel, versionLabel, footerLabel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::Label advancedLabel, advancedDetail, reduceMotionLabel, reduceMotionDetail, sizeLabel, updatesLabel,
        updateNoticeLabel, overdubLabel, overdubDetail;

    juce::Component::SafePointer<juce::Component> owner;
    teqo::WorkspaceGlass glass;
    juce::var state;
    juce::var pendingPresentation;
    juce::String page { "menu" };
    juce::String utility, plans;
    std::function<void()> afterClose;
    juce::String lastUsername;
    bool open = false;
    bool animating = false;
    bool inAnimationFrame = false;
    bool closeDeferred = false;
    std::int64_t generation = 0;
    std::unique_ptr<juce::VBlankAttachment> animationClock;
    float progress = 0.0f, progressFrom = 0.0f, progressTo = 0.0f;
    double animationStart = 0.0;
    double lastRefresh = 0.0;
    int redemptionClicks = 0;
    double lastRedemptionClick = 0.0;

private:
    void placeSheet();
    void finishAnimation();
    void updateAnimationClock();
    void resetRedemption() noexcept;
    // Keeps the destination pending and hands it to the hook once the close slide has ended.
    void handOffAfterClose (juce::String& pending, const juce::String& destination,
                            const std::function<void (const juce::String&)>& hook);
    bool creditGainAnimated() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceDrawerOverlay)
};

namespace teqo::drawer
{
// The balance with "," before every group of three digits; "—" without a number.
juce::String creditAmount (const juce::var& balance);

// The account's name as the drawer shows it, and its initials.
juce::String displayName (const juce::var& state);
juce::String initialsOf (const juce::String& name);

// The dirovi zoda row's texts.
struct PassTexts
{
    juce::String caption, subtitle, description;
};
PassTexts passTexts (const juce::var& state);

// The sheet's left edge at `progress` (0 hidden, 1 fully in).
int sheetX (int drawerWidth, int sheetWidth, float progress) noexcept;

// The slide's progress after `elapsed` of `duration` milliseconds from `from` towards `to`,
// easing out, and whether it has ended.
struct SlideStep
{
    float progress;
    bool ended;
};
SlideStep slideStep (float from, float to, double elapsed, double duration) noexcept;

// Where the gain badge sits on a card `width` wide, for an amount `amountWidth` wide, a badge
// `badgeWidth` wide and the badge's rise.
juce::Point<float> badgePlace (int width, float amountWidth, float badgeWidth, float offset) noexcept;

// A tooltip of a text `textWidth` wide (one line) and `textHeight` high (laid out at the tip's
// width), for the pointer at `pointer` in `parent`.
juce::Rectangle<int> tooltipBounds (int textWidth, std::function<int (int layoutWidth)> textHeight, juce::Point<int> pointer,
                                    juce::Rectangle<int> parent);
} // namespace teqo::drawer
