// The editor's layout, its native timeline strip with the snapshot that softens the strip's
// disappearance, the tour highlight and the clip setup panel's state.

#include "editor/PluginEditor.h"

#include "editor/EditorLayout.h"
#include "platform/WorkspaceAppearance.h"
#include "web/AccountWebViews.h"

namespace
{
teqo::editorLayout::Instance instanceOf (const AudioPluginAudioProcessor& processor)
{
    return { processor.isStandaloneMainProcessor(), processor.isBoundToARA(), processor.isWorker(),
             processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined, processor.isClipWorker() };
}
} // namespace

int AudioPluginAudioProcessorEditor::nativeTimelineHeight() const
{
    return teqo::editorLayout::nativeTimelineHeight (instanceOf (audioProcessor));
}

juce::var AudioPluginAudioProcessorEditor::clipPresentation() const
{
    return audioProcessor.workspace.getPresentation();
}

bool AudioPluginAudioProcessorEditor::paymentVisible() const
{
    return billing != nullptr && billing->paymentPageVisible();
}

bool AudioPluginAudioProcessorEditor::stripWanted() const
{
    auto state = teqo::editorLayout::StripState {};
    state.accountMatches = signedInWithProcessorAccount();
    state.hostLoading = pageHost != nullptr && pageHost->loading;
    state.presented = pageHost != nullptr && pageHost->presented;
    state.workspaceOpen = reveal.workspaceRevealed;
    state.openedOnce = reveal.workspaceRevealedOnce;
    state.signInCompleting = signInCompleting;
    state.recording = audioProcessor.recordData.load();
    state.armed = audioProcessor.captureArmed.load();
    state.microphonePending = audioProcessor.microphoneRequestPending.load();
    state.auditionPlaying = audioProcessor.standaloneClipPlaying.load();
    state.sourcePresent = audioProcessor.recordBufferLen.load() != 0;
    return teqo::editorLayout::stripWanted (state);
}

juce::Rectangle<int> AudioPluginAudioProcessorEditor::workspaceArea() const
{
    const auto height = stripHeight > 0 ? std::max (getHeight() - nativeTimelineHeight(), 0) : getHeight();
    return { 0, 0, getWidth(), height };
}

//==============================================================================
void AudioPluginAudioProcessorEditor::resized()
{
    [[maybe_unused]] const teqo::WorkspaceResizeScope noAnimation;
    const auto bounds = getLocalBounds();

    if (pageHost != nullptr)
    {
        const auto instance = instanceOf (audioProcessor);
        teqo::editorLayout::Input input;
        input.width = getWidth();
        input.height = getHeight();
        input.stripHeight = stripHeight;
        input.timelineHeight = teqo::editorLayout::nativeTimelineHeight (instance);
        input.recordControlsHeight = teqo::editorLayout::recordControlsHeight (instance);
        input.araBound = instance.araBound;
        input.cardOverPageOnly = signedInWithProcessorAccount() && stripWanted();
        input.payment = { billing->paymentPage() != nullptr, paymentVisible(), billing->subscriptionVisible(), billing->subscriptionPageTop() };

        const auto layout = teqo::editorLayout::workspaceLayout (input);
        pageHost->setBounds (layout.host);
        visualiser.setBounds (layout.clipView);
        controls->recordGroup().setBounds (layout.recordControls);
        hintLabel.setBounds (layout.hint);

        card.area = layout.cardArea;
        card.updateSurface();
        overlays.drawer->updateBounds();
        billing->layoutPaymentViews ({ layout.backButton, layout.paymentTitle, layout.paymentPage });

        updateWorkspaceTimelineLayout();
    }
    else
    {
        // The older panels come with the older interface; the clip view takes their middle.
        visualiser.setBounds (teqo::editorLayout::olderLayout (getWidth(), getHeight()).clipView);
        constrainer.checkComponentBounds (this);
    }

    for (auto* page : { static_cast<juce::Component*> (loginPage.get()), static_cast<juce::Component*> (signUpPage.get()),
                        static_cast<juce::Component*> (passwordResetPage.get()) })
        if (page != nullptr)
            page->setBounds (bounds);
}

void AudioPluginAudioProcessorEditor::dropStripTransition()
{
    frameCallback.reset();
    overlays.transition->dismiss();
    stripTransition.stop();
}

void AudioPluginAudioProcessorEditor::updateWorkspaceTimelineLayout()
{
    if (pageHost == nullptr)
        return;

    const auto wanted = stripWanted();
    const auto accountMatches = signedInWithProcessorAccount();
    const auto presentation = clipPresentation();

    auto state = teqo::editorLayout::StripState {};
    state.accountMatches = accountMatches;
    state.hostLoading = pageHost->loading;
    state.presented = pageHost->presented;
    state.recording = audioProcessor.recordData.load();
    state.armed = audioProcessor.captureArmed.load();
    state.microphonePending = audioProcessor.microphoneRequestPending.load();
    state.sourcePresent = audioProcessor.recordBufferLen.load() != 0;
    state.paymentVisible = paymentVisible();
    state.pageView = presentation["view"].isVoid() ? juce::String ("home") : presentation["view"].toString();
    const auto show = teqo::editorLayout::stripShown (state);
    const auto motionReduced = reduceMotion();
    const auto timeline = nativeTimelineHeight();

    // A running snapshot goes on only while nothing it depends on changed.
    if (frameCallback != nullptr
        && ! (session.account.signedIn && accountMatches && ! pageHost->loading && wanted && ! motionReduced && overlays.transition->holdsSnapshot()))
        dropStripTransition();

    if (show != lastStripDecision)
    {
        dropStripTransition();

        if (! show && ! motionReduced && wanted && reveal.workspaceRevealedOnce && visualiser.isVisible() && stripHeight > 0
            && overlays.transition->capture ({ 0, getHeight() - timeline, getWidth(), timeline }))
        {
            stripTransition.start (seams.clock());
            frameCallback = std::make_unique<juce::VBlankAttachment> (this, [this] { stepStripTransition(); });
        }

        lastStripDecision = show;
        stripHeight = show ? timeline : 0;
        resized();
    }

    auto& recordGroup = controls->recordGroup();
    const auto araBound = audioProcessor.isBoundToARA();

    if (wanted && stripHeight > 0)
    {
        visualiser.setVisible (true);
        recordGroup.setVisible (! araBound);
        hintLabel.setVisible (! araBound && audioProcessor.captureArmed.load() && ! audioProcessor.recordData.load());
    }
    else
    {
        const auto monitoring = audioProcessor.isStandaloneMainProcessor()
                             && audioProcessor.monitorEnabled.load()
                             && ! audioProcessor.monitorRouteBlocked.load();

        if (monitoring || audioProcessor.standaloneMonitoringRequested.load() || monitoringPrompt != nullptr)
        {
            switchMonitoringOff();
            monitoringPrompt.reset();
        }

        visualiser.setVisible (false);
        recordGroup.setVisible (false);
        hintLabel.setVisible (false);
    }

    auto& highlight = *overlays.highlight;
    const auto highlightBounds = teqo::editorLayout::tourHighlightBounds (visualiser.getBounds(), recordGroup.getBounds(),
                                                                          recordGroup.isVisible());

    if (highlight.getBounds() != highlightBounds)
        highlight.setBounds (highlightBounds);

    const auto highlighted = teqo::editorLayout::tourHighlightVisible (visualiser.isVisible(), presentation);
    highlight.setVisible (highlighted);

    if (highlighted)
        highlight.toFront (false);
}

void AudioPluginAudioProcessorEditor::stepStripTransition()
{
    if (frameCallback == nullptr)
        return;

    const auto now = seams.clock();
    const auto& p = audioProcessor;

    if (! overlays.transition->holdsSnapshot() || ! session.account.signedIn || ! signedInWithProcessorAccount() || pageHost == nullptr
        || pageHost->loading || ! stripWanted() || reduceMotion() || p.recordData.load() || p.captureArmed.load()
        || p.microphoneRequestPending.load())
    {
        updateWorkspaceTimelineLayout();

        if (frameCallback == nullptr)
            return;
    }

    const auto frame = stripTransition.advance (now);

    if (frame.alphaStep.has_value())
        overlays.transition->setSnapshotAlpha (*frame.alphaStep);

    if (frame.finished)
    {
        frameCallback.reset();
        overlays.transition->dismiss();
        stripTransition.stop();
    }
}

void AudioPluginAudioProcessorEditor::endStripTransitionHold (bool quick)
{
    if (frameCallback != nullptr)
        stripTransition.endHold (quick, seams.clock());
}

void AudioPluginAudioProcessorEditor::fitWorkspaceClipSetup (bool open, bool select)
{
    clipPanelOpen = open;

    if (! open)
        visualiser.setClipDurationLimit (std::nullopt);

    if (select)
        visualiser.setClipSelected (open);

    auto presentation = clipPresentation();

    if (presentation.getDynamicObject() == nullptr || presentation.isArray())
        presentation = juce::var (new juce::DynamicObject());

    presentation.getDynamicObject()->setProperty ("clipId", audioProcessor.workspace.getClipId());
    presentation.getDynamicObject()->setProperty ("panelOpen", open);
    audioProcessor.workspace.setPresentation (presentation);
    updateConstrainer();
}
