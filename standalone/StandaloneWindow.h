#pragma once

#include "theme/WindowFrameStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace teqo
{
// The standalone program's main window: the processor's editor in the workspace frame,
// with a native title bar, kept within the editor's size limits and reopened where it was
// left. Message thread.
class StandaloneWindow final : public juce::DocumentWindow
{
public:
    using FrameStyle = WindowFrameStyle;
    using WindowConstrainer = teqo::WindowConstrainer;

    // Creates the window around the processor's editor (the generic editor when it offers
    // none), centred, then moved to the saved "windowX" and "windowY" of the settings
    // (which may be null).
    StandaloneWindow (juce::AudioProcessor& processor, juce::PropertySet* settings);

    // Stores the position, hands the editor back to the processor and deletes it.
    ~StandaloneWindow() override;

    // Asks the running application to quit.
    void closeButtonPressed() override;

    void resized() override;

    // Moves the window to a saved corner, kept on the display it overlaps most.
    void restorePosition (juce::Point<int> saved);

    static constexpr const char* windowXKey = "windowX";
    static constexpr const char* windowYKey = "windowY";

private:
    FrameStyle frameStyle;
    juce::AudioProcessor& processor;
    juce::PropertySet* settings;
    WindowConstrainer constrainer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace teqo
