#include "editor/EditorLayout.h"

#include "account/PaymentPage.h"

namespace teqo::editorLayout
{
int nativeTimelineHeight (const Instance& instance)
{
    if (instance.standaloneMain)
        return 232;

    if (instance.araBound)
        return 190;

    if (instance.worker || instance.wrapperUndefined || instance.timelineWorker)
        return 152;

    return 190;
}

int recordControlsHeight (const Instance& instance)
{
    if (instance.standaloneMain)
        return 122;

    const auto pluginMain = ! instance.worker && ! instance.timelineWorker && ! instance.araBound && ! instance.wrapperUndefined;
    return pluginMain ? 88 : 48;
}

Layout workspaceLayout (const Input& input)
{
    Layout layout;
    const auto w = input.width;
    const auto h = input.height;
    const auto inner = std::max (w - 40, 0);
    const auto stripTop = h - input.timelineHeight + 12;
    const auto content = std::max (input.timelineHeight, 24) - 24;
    const auto pageHeight = input.stripHeight > 0 ? h - std::min (input.stripHeight, h) : h;

    layout.host = { 0, 0, w, pageHeight };

    if (input.araBound)
    {
        layout.clipView = { 20, stripTop, inner, content };
    }
    else
    {
        const auto group = std::min (inner, 100);
        const auto rest = inner - group;
        const auto gap = std::min (rest, 16);
        const auto controls = input.recordControlsHeight;
        layout.clipView = { 20 + group + gap, stripTop, rest - gap, content };

        if (group > 0 && content != 0)
        {
            // The division truncates toward zero, as the strip was always laid out.
            layout.recordControls = { 20, stripTop + (content - controls) / 2, group, controls };
            const auto middle = (controls + content) / 2;
            layout.hint = { 20, stripTop + middle + 8, group, std::max (content - middle - 8, 0) };
        }
    }

    layout.cardArea = input.cardOverPageOnly ? juce::Rectangle<int> { 0, 0, w, pageHeight } : juce::Rectangle<int> { 0, 0, w, h };

    if (input.payment.exists)
    {
        const auto payment = paymentPageLayout (w, pageHeight, input.payment.subscriptionMode && input.payment.visible,
                                                input.payment.billingTopInset);
        layout.paymentPage = payment.page;
        layout.backButton = payment.back;
        layout.paymentTitle = payment.title;
    }

    return layout;
}

OlderLayout olderLayout (int width, int height)
{
    const auto top = std::min (height, 100);
    const auto bottom = std::min (height - top, 160);
    return { { 0, 0, width, top }, { 0, height - bottom, width, bottom }, { 0, top, width, height - top - bottom } };
}

bool stripWanted (const StripState& state)
{
    if (! state.accountMatches || state.hostLoading)
        return false;

    if (state.presented)
        return state.workspaceOpen;

    return state.recording || state.armed || state.microphonePending || state.auditionPlaying
        || (! state.signInCompleting && (state.openedOnce || state.sourcePresent));
}

bool stripShown (const StripState& state)
{
    if (state.accountMatches && ! state.presented && ! state.hostLoading && state.sourcePresent)
        return true;

    if (state.recording || state.armed || state.microphonePending)
        return true;

    if (state.paymentVisible)
        return false;

    const auto& view = state.pageView;
    return view != "home" && view != "dirovi-zoda" && view != "plans" && view != "account";
}

juce::Rectangle<int> tourHighlightBounds (juce::Rectangle<int> clipView, juce::Rectangle<int> recordControls,
                                          bool recordControlsVisible)
{
    auto target = clipView;

    if (recordControlsVisible && recordControls.getWidth() > 0 && recordControls.getHeight() > 0)
        target = target.getUnion (recordControls);

    return target.expanded (5);
}

bool tourHighlightVisible (bool stripVisible, const juce::var& presentation)
{
    const auto step = presentation["utilityDraft"]["step"].toString();
    return stripVisible && presentation["utility"].toString() == "tour" && (step == "audio" || step == "listen");
}
} // namespace teqo::editorLayout
