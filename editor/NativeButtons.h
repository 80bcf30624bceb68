#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace teqo
{
// A hover value and a press value that ease an eighth of the way to their targets per tick.
struct EasedPress
{
    float hoverTarget = 0.0f, pressTarget = 0.0f;
    float hover = 0.0f, press = 0.0f;

    // Both current values are at most 0.01.
    bool atRest() const noexcept { return hover <= 0.01f && press <= 0.01f; }

    // One tick; true while the values still move (they snap to their targets within 0.001).
    bool step() noexcept;

    // Targets and values to 0 at once.
    void clear() noexcept { *this = {}; }
};

// The popup-menu press of the record button: the right button, or control with the left one.
bool isPopupMenuPress (const juce::ModifierKeys& mods) noexcept;

//==============================================================================
// The record button of the strip: its own mouse handling, hover, press and armed pulse, painting
// and accessibility. Runs `onClick` on a release inside it (or the accessibility press) and
// `onModeMenu` on a popup-menu press. Its timer runs at 60 Hz for its whole life. Message thread.
class NativeRecordButton : public juce::Component, private juce::Timer
{
public:
    explicit NativeRecordButton (const juce::String& caption);
    ~NativeRecordButton() override;

    std::function<void()> onClick;
    std::function<void()> onModeMenu;

    // Each changes and repaints only when the value differs.
    void setButtonText (const juce::String& caption);
    void setArmed (bool isArmed);
    void setRecording (bool isRecording);
    const juce::String& getButtonText() const noexcept { return text; }
    bool isArmed() const noexcept { return armed; }
    bool isRecording() const noexcept { return recording; }

    // The style of the button on screen: the theme's colours and the compact caption.
    void setCompactStyle (bool compact);

    // Drops the hover and press values at once and repaints (a job disabled the button).
    void clearAnimation();

    // One animation tick, as the timer runs it.
    void tick();

    const EasedPress& animation() const noexcept { return eased; }
    float pulseValue() const noexcept { return pulse; }
    // How many repaints the button asked for; the caption, flag and animation changes count.
    std::uint64_t repaintRequests() const noexcept { return repaints; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override { tick(); }
    void requestRepaint();
    void paintCompact (juce::Graphics&);
    void paintClassic (juce::Graphics&);

    bool menuPress = false;
    juce::String text;
    bool armed = false;
    bool recording = false;
    EasedPress eased;
    float pulse = 0.0f;
    float pulsePhase = 0.0f;
    bool compactStyle = false;
    std::uint64_t repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeRecordButton)
};

//==============================================================================
// The small switches of the record group ("Overdub", "Monitor"): a toggle drawn as a track and
// knob beside its caption. Message thread.
class NativeRecordModeSwitch : public juce::ToggleButton
{
public:
    explicit NativeRecordModeSwitch (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeRecordModeSwitch)
};

//==============================================================================
// The animated push button of the older panels (Process, Show Voice Library): a gradient body
// with a gloss, its label drawn by itself, easing at 120 Hz. Message thread.
class AnimatedButton : public juce::Component, private juce::Timer
{
public:
    enum Style
    {
        primary = 0,
        secondary = 1
    };

    AnimatedButton (const juce::String& label, int style);
    ~AnimatedButton() override;

    std::function<void()> onClick;

    // The caption drawn by paint; changes and repaints only when it differs.
    void setLabel (const juce::String& newLabel);
    const juce::String& getLabel() const noexcept { return label; }

    // Disabling an effective enabled button drops its animation at once and repaints; disabling
    // one already disabled (itself or through a parent) changes nothing. Enabling repaints.
    void setEnabled (bool enabled);

    void tick();
    const EasedPress& animation() const noexcept { return eased; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { tick(); }

    juce::String label;
    const int style;
    EasedPress eased;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedButton)
};
} // namespace teqo
