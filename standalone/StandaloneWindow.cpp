#include "platform/WorkspaceAppearance.h"
#include "standalone/StandaloneWindow.h"
#include "standalone/WindowPlacement.h"
#include "theme/WorkspaceTheme.h"

namespace teqo
{
namespace
{
std::vector<DisplayArea> desktopDisplays()
{
    std::vector<DisplayArea> areas;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.push_back ({ display.totalArea.toDouble(), display.userArea.toDouble() });

    return areas;
}
} // namespace

StandaloneWindow::StandaloneWindow (juce::AudioProcessor& processorToShow, juce::PropertySet* settingsToUse)
    : juce::DocumentWindow ("getTEQO", workspaceTheme::background, juce::DocumentWindow::allButtons, true),
      processor (processorToShow),
      settings (settingsToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD

    setOpaque (true);
    setLookAndFeel (&frameStyle);
    setUsingNativeTitleBar (true);
    setColour (juce::ResizableWindow::backgroundColourId, workspaceTheme::background);
    setConstrainer (&constrainer);

    juce::AudioProcessorEditor* editor = processor.createEditorIfNeeded();

    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (processor);

    setContentOwned (editor, true);
    setResizable (editor->isResizable(), false);
    centreWithSize (getWidth(), getHeight());

    if (settings != nullptr && settings->containsKey (windowXKey) && settings->containsKey (windowYKey))
        restorePosition ({ settings->getIntValue (windowXKey), settings->getIntValue (windowYKey) });

    configureStandaloneWindow (*this, workspaceTheme::background);
}

StandaloneWindow::~StandaloneWindow()
{
    setVisible (false);

    if (settings != nullptr)
    {
        settings->setValue (windowXKey, getX());
        settings->setValue (windowYKey, getY());
    }

    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
        processor.editorBeingDeleted (editor);

    clearContentComponent();
    setConstrainer (nullptr);
    setLookAndFeel (nullptr);
}

void StandaloneWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

void StandaloneWindow::resized()
{
    [[maybe_unused]] const WorkspaceResizeScope scope;
    juce::DocumentWindow::resized();
    configureStandaloneWindow (*this, workspaceTheme::background);
}

void StandaloneWindow::restorePosition (juce::Point<int> saved)
{
    const auto position = restoredWindowPosition (saved, getWidth(), getHeight(), desktopDisplays());
    const auto bounds = getBounds().withPosition (position);

    if (auto* windowConstrainer = getConstrainer())
        windowConstrainer->setBoundsForComponent (this, bounds, false, false, false, false);
    else
        setBounds (bounds);
}
} // namespace teqo
