#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's layout and the rules of its native timeline strip, as functions of sizes and
// flags alone. Pure; any thread.
namespace teqo::editorLayout
{
// What kind of processor the editor serves, as far as its layout cares.
struct Instance
{
    bool standaloneMain = false;
    bool araBound = false;
    bool worker = false;
    bool wrapperUndefined = false;
    bool timelineWorker = false;
};

// The strip's height: 232 in the standalone main instance, 190 bound to ARA, 152 for a worker,
// a processor without a wrapper or a timeline worker, 190 otherwise.
int nativeTimelineHeight (const Instance& instance);

// The record controls group's height: 122 in the standalone main instance, 88 in a plug-in's
// main processor, 48 otherwise.
int recordControlsHeight (const Instance& instance);

// The payment page as the layout needs it.
struct PaymentPage
{
    bool exists = false;
    bool visible = false;
    bool subscriptionMode = false;
    int billingTopInset = 116;
};

struct Input
{
    int width = 0;
    int height = 0;
    // The strip height field: 0 while the strip is hidden.
    int stripHeight = 0;
    // The instance's strip and record controls heights.
    int timelineHeight = 0;
    int recordControlsHeight = 0;
    bool araBound = false;
    // The account matches and the strip is wanted: the connection card leaves the strip free.
    bool cardOverPageOnly = false;
    PaymentPage payment;
};

struct Layout
{
    juce::Rectangle<int> host;
    juce::Rectangle<int> clipView;
    juce::Rectangle<int> recordControls;
    juce::Rectangle<int> hint;
    juce::Rectangle<int> cardArea;
    juce::Rectangle<int> paymentPage;
    juce::Rectangle<int> backButton;
    juce::Rectangle<int> paymentTitle;
};

// Where everything goes while the editor has a workspace page host.
Layout workspaceLayout (const Input& input);

// Where the older panels and the clip view go without a workspace page host.
struct OlderLayout
{
    juce::Rectangle<int> topPanel;
    juce::Rectangle<int> bottomPanel;
    juce::Rectangle<int> clipView;
};

OlderLayout olderLayout (int width, int height);

// What decides whether the native strip is wanted (its controls may be used) and shown.
struct StripState
{
    bool accountMatches = false;
    bool hostLoading = false;
    bool presented = false;
    bool workspaceOpen = false;
    bool openedOnce = false;
    bool signInCompleting = false;
    bool recording = false;
    bool armed = false;
    bool microphonePending = false;
    bool auditionPlaying = false;
    bool sourcePresent = false;
    bool paymentVisible = false;
    // The page's "view", "home" when it has none.
    juce::String pageView { "home" };
};

bool stripWanted (const StripState& state);
bool stripShown (const StripState& state);

// The tour highlight: the clip view joined with a visible record controls group, grown by 5.
juce::Rectangle<int> tourHighlightBounds (juce::Rectangle<int> clipView, juce::Rectangle<int> recordControls,
                                          bool recordControlsVisible);

// The highlight shows while the strip shows and the tour is on its audio or listening step.
bool tourHighlightVisible (bool stripVisible, const juce::var& presentation);
} // namespace teqo::editorLayout
