#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
namespace layout = teqo::editorLayout;
using Rect = juce::Rectangle<int>;

layout::Input stripShownIn (int width, int height, const layout::Instance& instance)
{
    layout::Input input;
    input.width = width;
    input.height = height;
    input.timelineHeight = layout::nativeTimelineHeight (instance);
    input.recordControlsHeight = layout::recordControlsHeight (instance);
    input.stripHeight = input.timelineHeight;
    input.araBound = instance.araBound;
    input.cardOverPageOnly = true;
    return input;
}

TEST (EditorLayout, TheStandaloneStripHoldsRecordControlsClipViewAndHint)
{
    const auto placed = layout::workspaceLayout (stripShownIn (975, 905, { true }));

    EXPECT_EQ (placed.host, Rect (0, 0, 975, 673));
    EXPECT_EQ (placed.recordControls, Rect (20, 728, 100, 122));
    EXPECT_EQ (placed.clipView, Rect (136, 685, 819, 208));
    EXPECT_EQ (placed.hint, Rect (20, 858, 100, 35));
    EXPECT_EQ (placed.cardArea, Rect (0, 0, 975, 673));
}

TEST (EditorLayout, AnAraBoundStripIsTheClipViewAlone)
{
    layout::Instance instance;
    instance.araBound = true;
    const auto placed = layout::workspaceLayout (stripShownIn (975, 825, instance));

    EXPECT_EQ (placed.host, Rect (0, 0, 975, 635));
    EXPECT_EQ (placed.clipView, Rect (20, 647, 935, 166));
    EXPECT_TRUE (placed.recordControls.isEmpty());
    EXPECT_TRUE (placed.hint.isEmpty());
}

TEST (EditorLayout, AHiddenStripLeavesThePageTheWholeEditorAndTheCardToo)
{
    auto input = stripShownIn (975, 825, {});
    input.stripHeight = 0;
    input.cardOverPageOnly = false;
    const auto placed = layout::workspaceLayout (input);

    EXPECT_EQ (placed.host, Rect (0, 0, 975, 825));
    EXPECT_EQ (placed.cardArea, Rect (0, 0, 975, 825));
    // A plug-in's record controls are 88 high, centred in the 166 of the strip's content.
    EXPECT_EQ (placed.recordControls, Rect (20, 825 - 190 + 12 + 39, 100, 88));
}

TEST (EditorLayout, AnEditorNarrowerThanFortyHasNoRoomInTheStrip)
{
    const auto placed = layout::workspaceLayout (stripShownIn (35, 905, { true }));

    EXPECT_EQ (placed.clipView.getWidth(), 0);
    EXPECT_TRUE (placed.recordControls.isEmpty());
    EXPECT_TRUE (placed.hint.isEmpty());
}

TEST (EditorLayout, TheSubscriptionPageStartsBelowItsBillingInset)
{
    struct Case
    {
        int inset;
        int top;
    };

    for (const auto& c : { Case { 30, 40 }, Case { 500, 500 }, Case { 700, 556 } })
    {
        layout::Input input;
        input.width = 800;
        input.height = 600;
        input.timelineHeight = 190;
        input.payment = { true, true, true, c.inset };
        const auto placed = layout::workspaceLayout (input);

        EXPECT_EQ (placed.paymentPage, Rect (0, c.top, 800, 600 - c.top)) << c.inset;
        EXPECT_TRUE (placed.backButton.isEmpty()) << c.inset;
    }
}

TEST (EditorLayout, AnyOtherPaymentPageHasItsBackButtonAndTitle)
{
    layout::Input input;
    input.width = 975;
    input.height = 825;
    input.timelineHeight = 190;
    input.payment = { true, true, false, 116 };
    const auto placed = layout::workspaceLayout (input);

    EXPECT_EQ (placed.backButton, Rect (20, 4, 132, 36));
    EXPECT_EQ (placed.paymentTitle, Rect (166, 4, 789, 36));
    EXPECT_EQ (placed.paymentPage, Rect (0, 44, 975, 781));
}

TEST (EditorLayout, TheStripHeightDependsOnWhatTheProcessorIs)
{
    struct Case
    {
        const char* name;
        layout::Instance instance;
        int strip;
        int controls;
    };

    const Case cases[] {
        { "standalone main", { true, false, false, false, false }, 232, 122 },
        { "bound to ARA", { false, true, false, false, false }, 190, 48 },
        { "worker", { false, false, true, false, false }, 152, 48 },
        { "no wrapper", { false, false, false, true, false }, 152, 48 },
        { "timeline worker", { false, false, false, false, true }, 152, 48 },
        { "plug-in", { false, false, false, false, false }, 190, 88 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (layout::nativeTimelineHeight (c.instance), c.strip) << c.name;
        EXPECT_EQ (layout::recordControlsHeight (c.instance), c.controls) << c.name;
    }
}

TEST (EditorLayout, TheStripIsWantedAndShownByItsRules)
{
    struct Case
    {
        const char* name;
        std::function<void (layout::StripState&)> change;
        bool wanted;
        bool shown;
    };

    const auto presentedOn = [] (const char* view)
    {
        return [view] (layout::StripState& s)
        {
            s.presented = true;
            s.workspaceOpen = true;
            s.pageView = view;
        };
    };

    const Case cases[] {
        { "presented on discover", presentedOn ("discover"), true, true },
        { "presented on home", presentedOn ("home"), true, false },
        { "presented on plans", presentedOn ("plans"), true, false },
        { "presented on account", presentedOn ("account"), true, false },
        { "presented on dirovi-zoda", presentedOn ("dirovi-zoda"), true, false },
        { "presented, workspace not open", [] (layout::StripState& s) { s.presented = true; s.pageView = "discover"; }, false, true },
        { "recording on home", [=] (layout::StripState& s) { presentedOn ("home") (s); s.recording = true; }, true, true },
        { "armed on home", [=] (layout::StripState& s) { presentedOn ("home") (s); s.armed = true; }, true, true },
        { "payment page, nothing recording", [=] (layout::StripState& s) { presentedOn ("discover") (s); s.paymentVisible = true; }, true, false },
        { "payment page while recording", [=] (layout::StripState& s) { presentedOn ("discover") (s); s.paymentVisible = true; s.recording = true; }, true, true },
        { "not presented, source present", [] (layout::StripState& s) { s.sourcePresent = true; }, true, true },
        { "not presented, opened once", [] (layout::StripState& s) { s.openedOnce = true; }, true, false },
        { "sign-in completing", [] (layout::StripState& s) { s.openedOnce = true; s.signInCompleting = true; }, false, false },
        { "loading", [] (layout::StripState& s) { s.sourcePresent = true; s.hostLoading = true; }, false, false },
        { "another account", [] (layout::StripState& s) { s.accountMatches = false; s.sourcePresent = true; s.pageView = "discover"; }, false, true },
    };

    for (const auto& c : cases)
    {
        layout::StripState state;
        state.accountMatches = true;
        c.change (state);
        EXPECT_EQ (layout::stripWanted (state), c.wanted) << c.name;
        EXPECT_EQ (layout::stripShown (state), c.shown) << c.name;
    }
}

TEST (EditorLayout, TheTourHighlightFramesTheStripOnItsAudioSteps)
{
    EXPECT_EQ (layout::tourHighlightBounds ({ 136, 685, 819, 208 }, { 20, 728, 100, 122 }, true), Rect (15, 680, 945, 218));
    EXPECT_EQ (layout::tourHighlightBounds ({ 136, 685, 819, 208 }, { 20, 728, 100, 122 }, false), Rect (131, 680, 829, 218));

    const auto tour = [] (const char* step)
    {
        return juce::JSON::parse (juce::String (R"({"utility": "tour", "utilityDraft": {"step": ")") + step + "\"}}");
    };

    EXPECT_TRUE (layout::tourHighlightVisible (true, tour ("audio")));
    EXPECT_TRUE (layout::tourHighlightVisible (true, tour ("listen")));
    EXPECT_FALSE (layout::tourHighlightVisible (true, tour ("voice")));
    EXPECT_FALSE (layout::tourHighlightVisible (false, tour ("audio")));
}
} // namespace
