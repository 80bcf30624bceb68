#include "editor/WorkspaceDrawerOverlay.h"
#include "tests/support/TestText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace teqo
{
namespace
{
using test::parsedUtf8Json;
using Rect = juce::Rectangle<int>;

// A drawer fed by a state object the test changes, on a fake clock, recording what it sends.
class Drawer : public ::testing::Test
{
protected:
    Drawer()
    {
        drawer.clock = [this] { return now; };
        drawer.systemReducedMotion = [] { return false; };
        drawer.getState = [this] { return state; };
        drawer.onCommand = [this] (const juce::var& command) { sent.add (juce::JSON::toString (command, true)); };
        drawer.onClosed = [this] { events.add ("closed"); };
        drawer.onShowPlans = [this] (const juce::String& destination) { events.add ("plans " + destination); };
        drawer.onShowUtility = [this] (const juce::String& destination) { events.add ("utility " + destination); };
        drawer.attachToEditor (editor);
        editor.setBounds (0, 0, 975, 905);
    }

    ~Drawer() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    // Puts the editor into a window on the screen (callers require a display first).
    void showEditor (int height = 905)
    {
        window.setBounds (50, 50, 975, height);
        editor.setBounds (0, 0, 975, height);
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    // Lays the drawer out headless at the editor's size on `page`.
    void layOut (const char* stateJson, const juce::String& page, int width = 975, int height = 905)
    {
        state = parsedUtf8Json (stateJson);
        drawer.refresh();
        drawer.setSize (width, height);
        drawer.showPage (page);
    }

    void frameAt (double milliseconds)
    {
        now = start + milliseconds;
        drawer.advanceAnimation (now);
    }

    double start = 1000.0;
    double now = start;
    juce::var state = parsedUtf8Json (R"({"account": {"signedIn": true, "username": "ana"}, "playbackMode": "standalone"})");
    juce::StringArray sent, events;
    juce::Component window, editor;
    WorkspaceDrawerOverlay drawer;
};

TEST_F (Drawer, ResizedPlacesTheHeaderViewportAndFooter)
{
    layOut ("{}", "menu");
    EXPECT_EQ (drawer.titleLabel.getBounds(), Rect (20, 18, 274, 32));
    EXPECT_EQ (drawer.closeButton.getBounds(), Rect (306, 18, 34, 34));
    EXPECT_EQ (drawer.viewport.getBounds(), Rect (20, 88, 320, 755));
    EXPECT_EQ (drawer.authButton.getBounds(), Rect (20, 850, 104, 44));
    EXPECT_EQ (drawer.footerLabel.getBounds(), Rect (186, 857, 154, 30));
    EXPECT_EQ (drawer.redemptionButton.getBounds(), drawer.footerLabel.getBounds());
    EXPECT_EQ (drawer.sheet.getBounds(), Rect (975, 0, 360, 905)) << "hidden off the right edge";

    drawer.showPage ("settings");
    EXPECT_EQ (drawer.titleLabel.getBounds(), Rect (57, 18, 237, 32));
    EXPECT_EQ (drawer.titleLabel.getText(), "Settings");
    EXPECT_TRUE (drawer.backButton.isVisible());

    drawer.setSize (300, 100);
    EXPECT_EQ (drawer.viewport.getBounds(), Rect (20, 88, 260, 1));
}

struct DrawerLayoutCase
{
    const char* name;
    const char* state;
    const char* page;
    std::vector<std::pair<const char*, Rect>> placed;
    std::vector<const char*> hidden;
    int contentHeight;
};

juce::Component& item (WorkspaceDrawerOverlay& d, const std::string& name)
{
    const std::map<std::string, juce::Component*> items {
        { "balance", &d.creditBalance }, { "pass", &d.diroviZodaRow }, { "account", &d.accountRow }, { "audio", &d.audioRow },
        { "settings", &d.settingsRow }, { "redeem", &d.redeemRow }, { "tour", &d.tourRow }, { "about", &d.aboutRow },
        { "mics", &d.micsRow }, { "notice", &d.updateNoticeLabel }, { "overdub", &d.overdubToggle }, { "updates", &d.updatesToggle },
        { "version", &d.versionLabel },
    };
    return *items.at (name);
}

class DrawerLayout : public Drawer, public ::testing::WithParamInterface<DrawerLayoutCase>
{
};

TEST_P (DrawerLayout, StacksTheRowsOfThePage)
{
    const auto& row = GetParam();
    layOut (row.state, row.page);

    for (const auto& [name, bounds] : row.placed)
    {
        EXPECT_TRUE (item (drawer, name).isVisible()) << name;
        EXPECT_EQ (item (drawer, name).getBounds(), bounds) << name;
    }

    for (const auto* name : row.hidden)
        EXPECT_FALSE (item (drawer, name).isVisible()) << name;

    EXPECT_EQ (drawer.content.getHeight(), row.contentHeight);
    EXPECT_EQ (drawer.content.getWidth(), 312);
}

INSTANTIATE_TEST_SUITE_P (
    DrawerPages, DrawerLayout,
    ::testing::Values (
        DrawerLayoutCase { "standaloneWithPurchases", R"({"playbackMode": "standalone", "account": {"signedIn": true}})", "menu",
                     { { "balance", { 0, 64, 312, 105 } }, { "account", { 0, 202, 312, 64 } }, { "audio", { 0, 266, 312, 64 } },
                       { "settings", { 0, 330, 312, 64 } }, { "redeem", { 0, 394, 312, 64 } }, { "tour", { 0, 458, 312, 48 } },
                       { "about", { 0, 506, 312, 48 } }, { "mics", { 0, 577, 312, 42 } } },
                     { "pass" }, 631 },
        DrawerLayoutCase { "withPass",
                     R"({"playbackMode": "standalone", "account": {"signedIn": true}, "nativeDiroviZoda": true,
                         "diroviZoda": {"enabled": true, "remaining_seconds": 60, "active_session": {"owned": true}}})",
                     "menu", { { "pass", { 0, 189, 312, 64 } }, { "account", { 0, 278, 312, 64 } }, { "mics", { 0, 653, 312, 42 } } },
                     {}, 707 },
        DrawerLayoutCase { "premiumWithHiddenRedemption", R"({"account": {"signedIn": true, "premium": true}, "hiddenCodeRedemption": true})",
                     "menu", { { "settings", { 0, 266, 312, 64 } }, { "tour", { 0, 330, 312, 48 } } }, { "redeem", "mics", "audio" }, 438 },
        DrawerLayoutCase { "appExtension", R"({"format": "AUv3", "account": {"signedIn": true}})", "menu",
                     { { "balance", { 0, 64, 312, 76 } }, { "settings", { 0, 237, 312, 64 } }, { "about", { 0, 349, 312, 48 } } },
                     { "redeem", "mics", "audio" }, 409 },
        DrawerLayoutCase { "settingsWithOverdubUpdatesAndNotice",
                     R"({"playbackMode": "standalone", "nativeUpdatesAvailable": true, "preferences": {"updateNotice": "Restart to update."}})",
                     "settings",
                     { { "overdub", { 288, 241, 24, 24 } }, { "updates", { 288, 318, 24, 24 } }, { "notice", { 0, 379, 312, 44 } } },
                     {}, 435 },
        DrawerLayoutCase { "pluginSettings", R"({"nativeUpdatesAvailable": false})", "settings", {}, { "overdub", "updates", "notice" }, 241 },
        DrawerLayoutCase { "about", "{}", "about", { { "version", { 0, 216, 312, 28 } } }, {}, 256 },
        DrawerLayoutCase { "audioWithoutAView", R"({"playbackMode": "standalone"})", "audio", {}, {}, 16 }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
TEST (DrawerTexts, FormatTheCreditAmount)
{
    const std::vector<std::pair<juce::var, juce::String>> cases {
        { 1234567, "1,234,567" }, { -1234, "-1,234" }, { -123, "-123" }, { 1000, "1,000" }, { 999, "999" }, { 0, "0" },
        { juce::var(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) },
    };

    for (const auto& [balance, text] : cases)
        EXPECT_EQ (drawer::creditAmount (balance), text) << balance.toString();
}

TEST (DrawerTexts, NameTheAccountAndItsInitials)
{
    struct Case
    {
        const char* state;
        const char* name;
        const char* initials;
    };

    const Case cases[] {
        { R"({"account": {"username": "teqo_Ab3dEf9hIj_k"}})", "TEQO member", "TM" },
        { R"({"account": {"username": "teqo_Ab3dEf9hIj_!"}})", "teqo_Ab3dEf9hIj_!", "T" },
        { R"({"account": {"username": "teqo_Ab3dEf9hIj_k"}, "accountProfile": {"generatedUsername": false}})", "teqo_Ab3dEf9hIj_k", "T" },
        { R"({"account": {"username": "plain"}, "accountProfile": {"generatedUsername": true}})", "TEQO member", "TM" },
        { R"({"accountProfile": {"artistName": "  ana   maria\tlee "}})", "ana   maria\tlee", "AM" },
        { R"({"accountProfile": {"artistName": ""}, "account": {"username": ""}})", "Your account", "YA" },
        { R"({"mode": "test"})", "Teqo Test", "TT" },
    };

    for (const auto& c : cases)
    {
        const auto name = drawer::displayName (parsedUtf8Json (c.state));
        EXPECT_EQ (name, c.name) << c.state;
        EXPECT_EQ (drawer::initialsOf (name), c.initials) << c.state;
    }

    EXPECT_EQ (drawer::initialsOf ("   "), "T");
}

TEST (DrawerTexts, DescribeTheDiroviZodaSession)
{
    struct Case
    {
        const char* state;
        const char* caption;
        const char* subtitle;
    };

    const Case cases[] {
        { R"({"diroviZoda": {"remaining_seconds": 0, "active_session": {"owned": true}}})", "Session ended", "New processing uses credits" },
        { R"({"diroviZoda": {"remaining_seconds": 307, "active_session": {"owned": true}}})", "Unlimited \xc2\xb7 05:07",
          "This computer. Open Dirovi Zoda" },
        { R"({"diroviZoda": {"remaining_seconds": 3725, "active_session": {"owned": true}}})", "Unlimited \xc2\xb7 62:05",
          "This computer. Open Dirovi Zoda" },
        { R"({"diroviZoda": {"remaining_seconds": 7500, "active_session": {"owned": false}}})", "Other device \xc2\xb7 125:00",
          "Another computer. Open Dirovi Zoda" },
        { R"({"diroviZoda": {"remaining_seconds": 60, "message": "Check", "active_session": {"owned": true}}})",
          "Verify session \xc2\xb7 01:00", "Open Dirovi Zoda to verify" },
        { R"({"connection": {"canProcess": false}, "diroviZoda": {"remaining_seconds": 60}})", "Verify session \xc2\xb7 01:00",
          "Open Dirovi Zoda to verify" },
    };

    for (const auto& c : cases)
    {
        const auto texts = drawer::passTexts (parsedUtf8Json (c.state));
        EXPECT_EQ (texts.caption, juce::String::fromUTF8 (c.caption)) << c.state;
        EXPECT_EQ (texts.subtitle, c.subtitle) << c.state;
    }

    EXPECT_EQ (drawer::passTexts (parsedUtf8Json (R"({"diroviZoda": {"remaining_seconds": 307, "active_session": {"owned": false}}})")).description,
               juce::String::fromUTF8 ("Dirovi Zoda. Other device \xc2\xb7 05:07. Active on another computer. Open Dirovi Zoda for session details."));
}

TEST_F (Drawer, RefreshFillsTheWidgetsFromTheState)
{
    layOut (R"({"account": {"signedIn": false}, "credits": {"balance": 1234}, "connection": {"canProcess": false},
                "pluginVersion": "2.0.3", "mode": "test", "preferences": {"size": 3, "advancedMode": true}})",
            "menu");

    EXPECT_EQ (drawer.creditBalance.amountText, "1,234");
    EXPECT_EQ (drawer.creditBalance.caption, juce::String::fromUTF8 ("credits remaining \xc2\xb7 Offline"));
    EXPECT_EQ (drawer.creditBalance.getButtonText(),
               juce::String::fromUTF8 ("1,234 credits remaining \xc2\xb7 Offline. Plans & purchases"));
    EXPECT_EQ (drawer.versionLabel.getText(), "TEQO 2.0.3");
    EXPECT_FALSE (drawer.authButton.isVisible()) << "the test account signed out has no sign-in link";
    EXPECT_FALSE (drawer.redeemRow.isEnabled());
    EXPECT_EQ (drawer.sizeBox.getSelectedId(), 3);
    EXPECT_TRUE (drawer.advancedToggle.getToggleState());
    EXPECT_TRUE (drawer.updatesToggle.getToggleState()) << "automatic updates default on";
    EXPECT_TRUE (sent.isEmpty()) << "a refresh sends nothing back";

    state = parsedUtf8Json (R"({"account": {"signedIn": true, "username": "ana"}, "format": "AUv3"})");
    drawer.refresh();
    EXPECT_EQ (drawer.authButton.getButtonText(), "Sign out");
    EXPECT_FALSE (drawer.creditBalance.purchasable);
    EXPECT_FALSE (drawer.creditBalance.getWantsKeyboardFocus());
    EXPECT_EQ (drawer.creditBalance.getButtonText(), juce::String::fromUTF8 ("\xe2\x80\x94 credits remaining"));
    EXPECT_EQ (drawer.creditBalance.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
}

//==============================================================================
TEST_F (Drawer, SendsThePagesOwnCommandObjects)
{
    const auto lastSent = [this] { return sent.isEmpty() ? juce::String() : sent[sent.size() - 1]; };
    layOut (R"({"playbackMode": "standalone"})", "settings");

    drawer.sizeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (lastSent(), R"({"version": 1, "action": "preference", "name": "size", "value": 3})");

    drawer.reduceMotionToggle.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return sent.size() == 2; }));
    EXPECT_EQ (lastSent(), R"({"version": 1, "action": "preference", "name": "reduceMotion", "value": true})");
    EXPECT_FALSE (drawer.reduceMotionToggle.getToggleState()) << "the toggle shows the state object after the refresh";

    struct Terms
    {
        const char* state;
        const char* destination;
    };

    for (const auto& terms : { Terms { R"({"playbackMode": "standalone"})", "appleeula" }, Terms { R"({"format": "VST3"})", "terms" },
                               Terms { R"({"format": "AudioUnitv3"})", "appleeula" } })
    {
        state = parsedUtf8Json (terms.state);
        drawer.refresh();
        drawer.termsRow.triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return lastSent().contains ("\"utility\""); }));
        EXPECT_EQ (lastSent(), juce::String (R"({"version": 1, "action": "utility", "destination": ")") + terms.destination + "\"}");
        sent.clear();
    }

    // Without a dispatcher the command is dropped and the drawer still refreshes.
    drawer.onCommand = nullptr;
    state = parsedUtf8Json (R"({"pluginVersion": "9"})");
    drawer.command ("utility", "destination", "privacy");
    EXPECT_EQ (drawer.versionLabel.getText(), "TEQO 9");
}

//==============================================================================
TEST_F (Drawer, SlidesOnTheClockAndHandsOffOnceClosed)
{
    TEQO_REQUIRE_DISPLAY();
    showEditor();

    drawer.showPage ("about");
    drawer.setOpen (true, false);
    EXPECT_TRUE (drawer.isOnDesktop());
    EXPECT_EQ (drawer.page, "menu") << "opening lands on the menu";
    EXPECT_EQ (drawer.getBounds().withPosition (0, 0), Rect (0, 0, 975, 905));
    EXPECT_EQ (drawer.sheet.getX(), 975);
    frameAt (45);
    EXPECT_EQ (drawer.sheet.getX(), 729);
    frameAt (180);
    EXPECT_EQ (drawer.sheet.getX(), 615);
    EXPECT_FALSE (drawer.animating);

    juce::Image scrim (juce::Image::ARGB, 975, 905, true);
    {
        juce::Graphics g (scrim);
        drawer.paint (g);
    }
    EXPECT_EQ (scrim.getPixelAt (100, 100).getAlpha(), 0x88);
    const auto scrimColour = scrim.getPixelAt (100, 100);
    EXPECT_NEAR (scrimColour.getRed(), 0x07, 1);
    EXPECT_NEAR (scrimColour.getBlue(), 0x0c, 1);
    EXPECT_EQ (scrim.getPixelAt (700, 100).getAlpha(), 0) << "nothing over the sheet";

    // Ctrl+Escape leaves it open, Escape closes.
    EXPECT_FALSE (drawer.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (drawer.isOpen());
    const auto generation = drawer.generation;
    drawer.setOpen (true, false);
    EXPECT_EQ (drawer.generation, generation) << "a second open does nothing";

    // A handoff waits for the close slide; a close reversed midway does not run it.
    start = now;
    drawer.openUtility ("tour");
    EXPECT_FALSE (drawer.isOpen());
    frameAt (35);
    EXPECT_EQ (drawer.sheet.getX(), 861);
    frameAt (70);
    EXPECT_FLOAT_EQ (drawer.progress, 0.0625f);
    drawer.setOpen (true, false);
    EXPECT_FLOAT_EQ (drawer.progressFrom, 0.0625f);
    frameAt (250);
    EXPECT_TRUE (events.isEmpty());
    EXPECT_EQ (drawer.presentation()["utility"].toString(), "tour") << "still pending";

    start = now;
    EXPECT_TRUE (drawer.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    frameAt (139);
    EXPECT_TRUE (events.isEmpty());
    frameAt (140);
    EXPECT_EQ (drawer.sheet.getX(), 975);
    EXPECT_FALSE (drawer.isOnDesktop());
    EXPECT_EQ (events, juce::StringArray ({ "closed", "utility tour" }));
    EXPECT_TRUE (drawer.presentation()["utility"].toString().isEmpty());
}

TEST_F (Drawer, ATimerTickEndsASlideTheDisplayClockLeftStalled)
{
    TEQO_REQUIRE_DISPLAY();
    showEditor();

    drawer.setOpen (true, false);
    ASSERT_NE (drawer.animationClock, nullptr);
    now = start + 170;
    drawer.timerCallback();
    EXPECT_TRUE (drawer.animating) << "the display clock still has time";
    now = start + 181;
    drawer.timerCallback();
    EXPECT_FALSE (drawer.animating);

    start = now;
    drawer.setOpen (false, false);
    now = start + 141;
    drawer.timerCallback();
    EXPECT_FALSE (drawer.isOnDesktop());
    EXPECT_EQ (events, juce::StringArray ({ "closed" }));
}

TEST_F (Drawer, SignsOutOnlyAfterTheCloseSlide)
{
    TEQO_REQUIRE_DISPLAY();
    showEditor();
    drawer.setOpen (true, true);

    drawer.authButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! drawer.isOpen(); }));
    EXPECT_TRUE (sent.isEmpty());
    start = now;
    frameAt (140);
    EXPECT_EQ (sent, juce::StringArray ({ R"({"version": 1, "action": "signOut"})" }));
}

TEST_F (Drawer, DestroyedMidSlideRunsNothing)
{
    TEQO_REQUIRE_DISPLAY();
    showEditor();
    state = parsedUtf8Json (R"({"account": {"signedIn": true, "username": "ana"}, "credits": {"rewardAddition": {"id": "r1", "amount": 5}}})");

    auto doomed = std::make_unique<WorkspaceDrawerOverlay>();
    juce::StringArray doomedSent;
    doomed->clock = [this] { return now; };
    doomed->systemReducedMotion = [] { return false; };
    doomed->getState = [this] { return state; };
    doomed->onCommand = [&] (const juce::var& command) { doomedSent.add (command["action"].toString()); };
    doomed->onClosed = [&] { doomedSent.add ("closed"); };
    doomed->attachToEditor (editor);
    doomed->setOpen (true, true);
    EXPECT_TRUE (doomed->creditBalance.gainVisible);
    EXPECT_EQ (doomedSent, juce::StringArray ({ "creditFeedbackSeen" }));

    doomed->afterClose = [&] { doomedSent.add ("signOut"); };
    doomed->setOpen (false, false);
    doomed.reset();
    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (doomedSent, juce::StringArray ({ "creditFeedbackSeen" }));
}

//==============================================================================
struct PresentationCase
{
    const char* name;
    const char* state;
    const char* presentation;
    bool open;
    const char* page;
    int scroll;
    const char* handoff;
};

class DrawerPresentation : public Drawer, public ::testing::WithParamInterface<PresentationCase>
{
};

TEST_P (DrawerPresentation, IsRestored)
{
    TEQO_REQUIRE_DISPLAY();
    const auto& row = GetParam();
    showEditor (400);
    state = parsedUtf8Json (row.state);

    drawer.restorePresentation (parsedUtf8Json (row.presentation));

    EXPECT_EQ (drawer.isOpen(), row.open);
    EXPECT_EQ (drawer.page, row.page);
    EXPECT_EQ (drawer.viewport.getViewPositionY(), row.scroll);
    EXPECT_EQ (events.joinIntoString (","), row.handoff);
}

INSTANTIATE_TEST_SUITE_P (
    DrawerPresentations, DrawerPresentation,
    ::testing::Values (
        PresentationCase { "settingsScrolled",
                           R"({"playbackMode": "standalone", "nativeUpdatesAvailable": true, "preferences": {"updateNotice": "n"}})",
                           R"({"open": true, "page": "settings", "scroll": 120})", true, "settings", 120, "" },
        PresentationCase { "negativeScroll", R"({"playbackMode": "standalone", "nativeUpdatesAvailable": true})",
                           R"({"open": true, "page": "settings", "scroll": -40})", true, "settings", 0, "" },
        PresentationCase { "unknownPage", "{}", R"({"open": true, "page": "billing"})", true, "menu", 0, "" },
        PresentationCase { "audioInThePlugIn", "{}", R"({"open": true, "page": "audio"})", true, "menu", 0, "" },
        PresentationCase { "redeemWithoutPurchases", R"({"purchasesAllowed": false})", R"({"open": true, "utility": "redeem"})", false,
                           "menu", 0, "" },
        PresentationCase { "pendingMics", "{}", R"({"open": true, "plans": "mics"})", false, "menu", 0, "plans mics" },
        PresentationCase { "pendingUtility", "{}", R"({"utility": "account", "plans": "mics"})", false, "menu", 0, "utility account" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (Drawer, APresentationWaitsForTheEditorsWindow)
{
    TEQO_REQUIRE_DISPLAY();

    drawer.restorePresentation (parsedUtf8Json (R"({"open": true, "page": "about"})"));
    EXPECT_FALSE (drawer.isOpen());
    EXPECT_TRUE (drawer.pendingPresentation.isObject());
    drawer.timerCallback();
    EXPECT_FALSE (drawer.isOpen()) << "still no window";

    showEditor();
    drawer.timerCallback();
    EXPECT_TRUE (drawer.isOpen());
    EXPECT_EQ (drawer.page, "about");
    EXPECT_TRUE (drawer.pendingPresentation.isVoid());
}

TEST_F (Drawer, ThreeQuickFooterClicksOpenRedemption)
{
    TEQO_REQUIRE_DISPLAY();
    showEditor();
    state = parsedUtf8Json (R"({"hiddenCodeRedemption": true})");
    drawer.setOpen (true, true);
    EXPECT_TRUE (drawer.redemptionButton.isVisible());
    EXPECT_FALSE (drawer.footerLabel.isVisible());

    const auto clickAt = [this] (double t)
    {
        now = t;
        drawer.redemptionClicked();
    };

    clickAt (2000);
    clickAt (2501);
    clickAt (2900);
    EXPECT_TRUE (drawer.isOpen()) << "a pause over 500 ms starts the count again";
    clickAt (3400);
    EXPECT_FALSE (drawer.isOpen());
    start = now;
    frameAt (140);
    EXPECT_EQ (events, juce::StringArray ({ "closed", "utility redeem" }));

    // Closed, the clicks only reset the count.
    clickAt (5000);
    EXPECT_EQ (drawer.redemptionClicks, 0);
}

//==============================================================================
TEST (CreditBalance, AGainSumStopsAtTheLargestCount)
{
    WorkspaceDrawerOverlay::CreditBalance balance;
    EXPECT_TRUE (balance.showGain (parsedUtf8Json (R"({"id": "a", "amount": 9223372036854775000})"), 1000.0, false));
    EXPECT_TRUE (balance.showGain (parsedUtf8Json (R"({"id": "b", "amount": 9223372036854775000})"), 1100.0, false));
    EXPECT_EQ (balance.gainAmount, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ (balance.getDescription(), "9223372036854775807 reward credits added.");

    EXPECT_FALSE (balance.showGain (parsedUtf8Json (R"({"id": "c", "amount": 1e300})"), 1200.0, false)) << "no count at all";
    EXPECT_EQ (balance.gainAmount, std::numeric_limits<std::int64_t>::max());
}

TEST (CreditBalance, AddsGainsThatArriveDuringADisplay)
{
    WorkspaceDrawerOverlay::CreditBalance balance;
    EXPECT_TRUE (balance.showGain (parsedUtf8Json (R"({"id": "a", "amount": 5})"), 1000.0, false));
    EXPECT_FALSE (balance.showGain (parsedUtf8Json (R"({"id": "a", "amount": 5})"), 1100.0, false)) << "one id once";
    EXPECT_FALSE (balance.showGain (parsedUtf8Json (R"({"id": "z", "amount": 0})"), 1100.0, false));
    EXPECT_FALSE (balance.showGain (parsedUtf8Json (R"({"amount": 4})"), 1100.0, false));
    EXPECT_TRUE (balance.showGain (parsedUtf8Json (R"({"id": "b", "amount": 3})"), 2500.0, false));
    EXPECT_EQ (balance.gainAmount, 8);
    EXPECT_EQ (balance.getDescription(), "8 reward credits added.");

    balance.stepGain (2500.0 + 225.0, false);
    EXPECT_FLOAT_EQ (balance.gainOffset, -2.5f);
    EXPECT_FLOAT_EQ (balance.gainAlpha, 1.0f);
    balance.stepGain (2500.0 + 1975.0, false);
    EXPECT_FLOAT_EQ (balance.gainAlpha, 0.5f);
    EXPECT_FLOAT_EQ (balance.gainOffset, -5.0f);
    balance.stepGain (2500.0 + 2199.0, false);
    EXPECT_TRUE (balance.gainVisible);
    balance.stepGain (2500.0 + 2200.0, false);
    EXPECT_FALSE (balance.gainVisible);
    EXPECT_EQ (balance.gainAmount, 0);
    EXPECT_TRUE (balance.getDescription().isEmpty());

    EXPECT_TRUE (balance.showGain (parsedUtf8Json (R"({"id": "c", "amount": 2})"), 9000.0, true));
    balance.stepGain (9000.0 + 1975.0, true);
    EXPECT_FLOAT_EQ (balance.gainAlpha, 1.0f) << "reduced motion neither fades";
    EXPECT_FLOAT_EQ (balance.gainOffset, 0.0f) << "nor rises";
}

TEST (CreditBalance, PlacesTheBadgeOnTheAmountLineOrBelowIt)
{
    EXPECT_EQ (drawer::badgePlace (312, 100.0f, 38.0f, 0.0f), juce::Point<float> (129.0f, 16.0f));
    EXPECT_EQ (drawer::badgePlace (312, 100.0f, 38.0f, -5.0f), juce::Point<float> (129.0f, 11.0f));
    EXPECT_EQ (drawer::badgePlace (200, 100.0f, 38.0f, -5.0f), juce::Point<float> (145.0f, 41.0f)) << "below, without the rise";
}

TEST_F (Drawer, ShowsARewardOnceWhenTheBalanceIsInView)
{
    TEQO_REQUIRE_DISPLAY();
    showEditor();
    state = parsedUtf8Json (R"({"account": {"signedIn": true, "username": "ana"}, "credits": {"rewardAddition": {"id": "r7", "amount": 5}}})");

    drawer.setOpen (true, false);
    EXPECT_TRUE (sent.isEmpty()) << "not while sliding";
    frameAt (180);
    EXPECT_EQ (sent, juce::StringArray ({ R"({"version": 1, "action": "creditFeedbackSeen", "id": "r7"})" }));
    EXPECT_TRUE (drawer.creditBalance.gainVisible);

    drawer.refresh();
    EXPECT_EQ (sent.size(), 1) << "the same addition is shown once";

    state = parsedUtf8Json (R"({"account": {"signedIn": true, "username": "bo"}})");
    drawer.refresh();
    EXPECT_FALSE (drawer.creditBalance.gainVisible) << "another account ends the gain";
}
} // namespace
} // namespace teqo
