#pragma once

#include "theme/WorkspaceLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The four small controls of the clip view's playback bar: the blend bar between the original
// and the transformed audio, and the play, comparison and export buttons. The clip view makes,
// places and switches them; they only draw themselves in the workspace theme and report the
// user's moves. Message thread.

// A horizontal blend slider between the labels "Original" and "Transformed".
class NativeClipPlaybackSelector final : public juce::Component
{
public:
    NativeClipPlaybackSelector();
    ~NativeClipPlaybackSelector() override;

    // The slider's value while the user moves it (enabled only); true when a drag starts
    // (enabled only), false whenever one ends.
    std::function<void (float)> onBlendChanged;
    std::function<void (bool)> onBlendGesture;

    // The slider's look: the theme's track, value bar and thumb, and the theme's knob.
    class Style final : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    private:
        teqo::workspaceTheme::LookAndFeel knob;
    };

    juce::Slider& blendSlider() noexcept { return slider; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeClipPlaybackSelector)
};

// Plays or pauses the clip.
class NativeClipPlayButton final : public juce::Button
{
public:
    NativeClipPlayButton();

    // Switches between the play and pause signs, with the title and tooltip that go with them.
    void setPlaying (bool shouldPlay);
    bool isPlaying() const noexcept { return playing; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool playing = false;
};

// Switches between hearing the original (toggle on) and the transformed audio.
class NativeClipComparisonButton final : public juce::Button
{
public:
    NativeClipComparisonButton();

    // Shows the original (true) or the transformed audio as selected, without notifying.
    void setOriginal (bool original);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// Exports the processed audio; while an export runs it shows its progress as a ring.
class NativeClipExportButton final : public juce::Button
{
public:
    NativeClipExportButton();

    // The export under way and its progress in percent (0 to 100).
    void setExporting (bool exporting, int percent);
    bool isExporting() const noexcept { return exporting; }
    int getProgress() const noexcept { return progress; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool exporting = false;
    int progress = 0;
};
