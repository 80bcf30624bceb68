#include "editor/OlderPanels.h"

#include <cmath>

namespace teqo
{
namespace
{
const juce::Colour separatorColour (0xff40444b);

juce::Font menuFont()
{
    return juce::Font (juce::FontOptions (12.0f)).withExtraKerningFactor (0.02f);
}

void fillGradient (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour top, juce::Colour bottom, int limit)
{
    const auto area = bounds.withHeight (juce::jmin (bounds.getHeight(), limit)).toFloat();
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRect (area);
}
} // namespace

MenuModel accountMenu (const std::vector<editorPreferences::SizeOption>& sizes, int currentSizeId, bool withSizes)
{
    MenuModel menu;

    if (withSizes)
    {
        std::vector<MenuModel::Item> scale;

        for (const auto& size : sizes)
            scale.push_back (MenuModel::item (size.id, size.label, true, size.id == currentSizeId));

        menu.items.push_back (MenuModel::subMenuItem ("Scale Window", std::move (scale)));
        menu.items.push_back (MenuModel::separatorItem());
    }

    menu.items.push_back (MenuModel::item (logOutMenuId, "Log Out", true, false));
    return menu;
}

//==============================================================================
AccountMenuLookAndFeel::AccountMenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf72c2f33));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffdbdee1));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff5865f2));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
}

void AccountMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    juce::Path panel;
    panel.addRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4), 8.0f);

    g.setColour (juce::Colour (0x33000000));
    g.fillPath (panel, juce::AffineTransform::translation (1.5f, 2.0f));
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillPath (panel);
    g.setColour (separatorColour);
    g.strokePath (panel, juce::PathStrokeType (1.0f));
}

void AccountMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                                const juce::String& shortcutKeyText, const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        const auto width = (float) juce::jmax (0, juce::jmax (0, area.getWidth() - 5) - 8);
        g.setColour (separatorColour);
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + 5.0f, (float) area.getCentreY(), width, 1.4f));
        return;
    }

    drawMenuItem (g, area, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, textColour);
}

void AccountMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    if (isSeparator)
    {
        idealHeight = 5;
        return;
    }

    idealWidth += 1;
    idealHeight = 28;
}

void AccountMenuLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    window.setOpaque (false);
}

void AccountMenuLookAndFeel::drawMenuItem (juce::Graphics& g, juce::Rectangle<int> area, bool highlighted, bool ticked,
                                           bool hasSubMenu, const juce::String& text, const juce::String& shortcut,
                                           const juce::Colour* ownColour)
{
    if (highlighted)
    {
        const auto inset = area.reduced (juce::jmin (4, area.getWidth() / 2), juce::jmin (4, area.getHeight() / 2));
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (inset.toFloat(), 4.0f);
    }

    const auto colour = ownColour != nullptr ? *ownColour
                        : highlighted        ? findColour (juce::PopupMenu::highlightedTextColourId)
                                             : findColour (juce::PopupMenu::textColourId);

    const auto left = area.getX() + 5;
    const auto usable = area.getWidth() < 14 ? 0 : area.getWidth() - 13;
    const auto tickColumn = juce::jmin (usable, 23);

    if (ticked)
    {
        const auto box = juce::Rectangle<float> ((float) left, (float) area.getY(), (float) tickColumn, (float) area.getHeight())
                             .withSizeKeepingCentre (10.0f, 8.0f);
        juce::Path tick;
        tick.startNewSubPath (box.getX(), box.getCentreY());
        tick.lineTo (box.getX() + box.getWidth() * 0.38f, box.getBottom());
        tick.lineTo (box.getRight(), box.getY());
        g.setColour (colour);
        g.strokePath (tick, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    auto textWidth = usable - tickColumn;

    if (hasSubMenu)
        textWidth -= juce::jmin (textWidth, 10);

    const auto shortcutWidth = shortcut.isNotEmpty() ? getShortcutKeyWidth (shortcut) : 0;

    if (shortcut.isNotEmpty())
        textWidth -= juce::jmin (textWidth, shortcutWidth + 10);

    g.setFont (menuFont());
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<int> (left + tickColumn, area.getY(), textWidth, area.getHeight()), juce::Justification::centredLeft, true);

    const auto remainingRight = left + usable;

    if (shortcut.isNotEmpty())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xb2));
        g.drawText (shortcut, juce::Rectangle<int> (remainingRight - shortcutWidth, area.getY(), shortcutWidth, area.getHeight()),
                    juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const auto column = juce::jmin (usable, 20);
        const auto x = (float) (remainingRight - column) + ((float) column - 6.0f) * 0.5f;
        const auto y = (float) area.getCentreY() - 3.0f;
        juce::Path arrow;
        arrow.addTriangle (x, y, x + 6.0f, y + 3.0f, x, y + 6.0f);
        g.setColour (colour);
        g.fillPath (arrow);
    }
}

int AccountMenuLookAndFeel::getShortcutKeyWidth (const juce::String& shortcut)
{
    const auto font = juce::Font (juce::FontOptions (10.2f)).withExtraKerningFactor (0.02f);
    return (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, shortcut));
}

//==============================================================================
TopPanel::TopPanel()
{
    muteButton.setName ("Mute");
    creditsLink.setFont (juce::Font (juce::FontOptions (14.0f)), false, juce::Justification::centredRight);
    menuButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    menuButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x4c808080));

    for (auto* child : std::initializer_list<juce::Component*> { &muteButton, &creditsLink, &titleLabel, &menuButton })
        addAndMakeVisible (child);
}

void TopPanel::paint (juce::Graphics& g)
{
    fillGradient (g, getLocalBounds(), juce::Colour (0xff20201f), juce::Colour (0xff000000), 100);
}

void TopPanel::resized()
{
    const auto height = getHeight();
    creditsLink.setBounds (getWidth() - 160, height / 2 - 7, 150, 14);
    titleLabel.setBounds (0, 0, 60, 23);
    titleLabel.setJustificationType (juce::Justification::topLeft);
    menuButton.setBounds (35, height / 2 - 12, 30, 25);

    if (muteButton.isVisible())
        muteButton.setBounds (menuButton.getRight() + 25, height / 2 - 12, 55, 25);
}

//==============================================================================
SliderGroup::SliderGroup()
{
    transposeLabel.setText ("Transpose", juce::dontSendNotification);
    timingLabel.setText ("Timing", juce::dontSendNotification);

    for (auto* slider : { &transposeSlider, &timingSlider })
        slider->setSliderStyle (juce::Slider::LinearHorizontal);

    for (auto* child : std::initializer_list<juce::Component*> { &transposeLabel, &transposeSlider, &timingLabel, &timingSlider })
        addAndMakeVisible (child);
}

void SliderGroup::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateColumns = { Track (juce::Grid::Fr (1)) };
    grid.templateRows = { Track (juce::Grid::Fr (2)), Track (juce::Grid::Fr (3)), Track (juce::Grid::Fr (2)), Track (juce::Grid::Fr (3)) };
    grid.items = { juce::GridItem (transposeLabel), juce::GridItem (transposeSlider), juce::GridItem (timingLabel),
                   juce::GridItem (timingSlider) };
    grid.performLayout (getLocalBounds());
}

//==============================================================================
MiddleGroup::MiddleGroup()
{
    for (auto* child : std::initializer_list<juce::Component*> { &statusLabel, &processButton, &voiceLibraryButton })
        addAndMakeVisible (child);
}

void MiddleGroup::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateColumns = { Track (juce::Grid::Fr (1)) };
    grid.templateRows = { Track (juce::Grid::Px (35)), Track (juce::Grid::Px (57.1f)), Track (juce::Grid::Px (57.1f)) };
    grid.items = { juce::GridItem (statusLabel), juce::GridItem (processButton), juce::GridItem (voiceLibraryButton) };
    grid.performLayout (getLocalBounds());
}

//==============================================================================
BottomPanel::BottomPanel()
{
    addAndMakeVisible (sliders);
    addAndMakeVisible (middle);
}

void BottomPanel::paint (juce::Graphics& g)
{
    fillGradient (g, getLocalBounds(), juce::Colour (0xff000000), juce::Colour (0xff20201f), 200);
}

void BottomPanel::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateRows = { Track (juce::Grid::Fr (1)) };
    grid.templateColumns = { Track (juce::Grid::Fr (2)), Track (juce::Grid::Fr (3)), Track (juce::Grid::Fr (4)) };

    const auto ownsRecordGroup = recordGroup != nullptr && recordGroup->getParentComponent() == this;
    grid.items = { ownsRecordGroup ? juce::GridItem (*recordGroup) : juce::GridItem(), juce::GridItem (middle), juce::GridItem (sliders) };
    grid.performLayout (getLocalBounds());
}

//==============================================================================
MainPanel::MainPanel()
{
    text.setMultiLine (true);
    text.setReadOnly (true);
    addAndMakeVisible (text);
}

void MainPanel::resized()
{
    text.setBounds (getLocalBounds());
}
} // namespace teqo
