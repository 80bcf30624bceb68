#include "editor/NativeButtons.h"

#include "editor/OlderPanels.h"
#include "theme/WorkspaceTheme.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false };
}

TEST (NativeRecordButton, SameCaptionTwiceRepaintsOnce)
{
    teqo::NativeRecordButton button ("Record");
    const auto before = button.repaintRequests();
    button.setButtonText ("Stop");
    button.setButtonText ("Stop");
    EXPECT_EQ (button.repaintRequests(), before + 1);
}

TEST (NativeRecordButton, PulseRunsOnlyWhileArmedAndNotRecording)
{
    teqo::NativeRecordButton button ("Record");
    button.tick();
    EXPECT_EQ (button.pulseValue(), 0.0f);

    button.setArmed (true);
    button.tick();
    EXPECT_GT (button.pulseValue(), 0.5f) << "the phase moved forward";

    button.setRecording (true);
    const auto steady = button.pulseValue();
    button.tick();
    EXPECT_EQ (button.pulseValue(), steady) << "a recording button does not pulse";

    button.setArmed (false);
    EXPECT_EQ (button.pulseValue(), 0.0f) << "clearing the armed state starts the next blink over";
}

TEST (NativeRecordButton, HoverEasesAnEighthPerTickAndSettles)
{
    teqo::NativeRecordButton button ("Record");
    button.setSize (100, 40);
    button.mouseEnter (mouseAt (button, { 5.0f, 5.0f }));
    button.tick();
    EXPECT_FLOAT_EQ (button.animation().hover, 0.125f);

    for (int i = 0; i < 200; ++i)
        button.tick();

    EXPECT_EQ (button.animation().hover, 1.0f);
}

// The colour painted at the middle of the left part of a component's body, on black.
juce::Colour paintedBody (juce::Component& component, int x)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        component.paintEntireComponent (g, true);
    }
    return image.getPixelAt (x, component.getHeight() / 2);
}

TEST (NativeRecordButton, CompactBodyIsTheThemesRecordColourFaintWhenDisabled)
{
    juce::Component parent;
    teqo::NativeRecordButton button ("Record");
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 160, 48);
    button.setCompactStyle (true);

    const auto body = paintedBody (button, 60);
    EXPECT_NEAR (body.getRed(), teqo::workspaceTheme::record.getRed(), 2);
    EXPECT_NEAR (body.getGreen(), teqo::workspaceTheme::record.getGreen(), 2);

    button.setEnabled (false);
    const auto faint = paintedBody (button, 60);
    EXPECT_NEAR (faint.getRed(), teqo::workspaceTheme::record.getRed() * 0.45f, 3) << "alpha 0.45 over black";
}

TEST (AnimatedButton, DisabledIgnoresTheMouseAndStopsEasingNearZero)
{
    juce::Component parent;
    teqo::AnimatedButton button ("Process", teqo::AnimatedButton::primary);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 120, 50);
    auto clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    button.mouseEnter (mouseAt (button, { 5.0f, 5.0f }));
    button.mouseDown (mouseAt (button, { 5.0f, 5.0f }));
    button.tick();
    ASSERT_GT (button.animation().hover, 0.0f);

    button.setEnabled (false);
    EXPECT_EQ (button.animation().hover, 0.0f) << "disabling drops the animation at once";
    EXPECT_EQ (button.animation().press, 0.0f);

    button.mouseEnter (mouseAt (button, { 5.0f, 5.0f }));
    button.mouseDown (mouseAt (button, { 5.0f, 5.0f }));
    button.mouseUp (mouseAt (button, { 5.0f, 5.0f }));
    button.tick();
    EXPECT_EQ (button.animation().hoverTarget, 0.0f);
    EXPECT_EQ (button.animation().hover, 0.0f);
    EXPECT_EQ (clicks, 0);

    button.setEnabled (true);
    button.mouseDown (mouseAt (button, { 5.0f, 5.0f }));
    button.mouseUp (mouseAt (button, { 500.0f, 5.0f }));
    EXPECT_EQ (clicks, 0) << "a release outside runs nothing";
    button.mouseDown (mouseAt (button, { 5.0f, 5.0f }));
    button.mouseUp (mouseAt (button, { 5.0f, 5.0f }));
    EXPECT_EQ (clicks, 1);
}

TEST (AnimatedButton, DisablingThroughAParentKeepsTheAnimation)
{
    juce::Component parent;
    teqo::AnimatedButton button ("Process", teqo::AnimatedButton::secondary);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 120, 50);
    button.mouseEnter (mouseAt (button, { 5.0f, 5.0f }));

    for (int i = 0; i < 3; ++i)
        button.tick();

    const auto hover = button.animation().hover;
    parent.setEnabled (false);
    button.setEnabled (false);
    EXPECT_EQ (button.animation().hover, hover) << "already disabled: nothing changes";

    // Disabled with values above 0.01 the button keeps easing towards its targets.
    button.mouseExit (mouseAt (button, { 5.0f, 5.0f }));

    for (int i = 0; i < 200; ++i)
        button.tick();

    const auto stopped = button.animation().hover;
    EXPECT_LE (stopped, 0.01f);
    EXPECT_GT (stopped, 0.0f) << "a disabled button stops easing once its values are at most 0.01";
}

TEST (AccountMenu, ListsTheSizesWithTheCurrentTickedAndLogOut)
{
    const std::vector<teqo::editorPreferences::SizeOption> sizes (teqo::editorPreferences::sizeOptions.begin(),
                                                                  teqo::editorPreferences::sizeOptions.end());
    const auto menu = teqo::accountMenu (sizes, 3, true);
    ASSERT_EQ (menu.items.size(), 3u);
    EXPECT_EQ (menu.items[0].text, "Scale Window");
    ASSERT_EQ (menu.items[0].subMenu.size(), 4u);

    juce::StringArray scale;

    for (const auto& item : menu.items[0].subMenu)
        scale.add (juce::String (item.id) + " " + item.text + (item.ticked ? " ticked" : ""));

    EXPECT_EQ (scale.joinIntoString (","), "1 85%,2 100%,3 120% ticked,4 140%");
    EXPECT_TRUE (menu.items[1].separator);
    EXPECT_EQ (menu.items[2], teqo::MenuModel::item (teqo::logOutMenuId, "Log Out", true, false));

    const auto araBound = teqo::accountMenu (sizes, 3, false);
    ASSERT_EQ (araBound.items.size(), 1u);
    EXPECT_EQ (araBound.items[0].text, "Log Out");
}

TEST (AccountMenuLookAndFeel, ItemsAre28HighAndSeparators5)
{
    teqo::AccountMenuLookAndFeel look;
    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ("Log Out", false, 20, width, height);
    EXPECT_EQ (height, 28);
    look.getIdealPopupMenuItemSize ({}, true, 20, width, height);
    EXPECT_EQ (height, 5);
    EXPECT_GT (teqo::AccountMenuLookAndFeel::getShortcutKeyWidth ("Ctrl+S"), 0);
}
} // namespace
