#include "editor/AudioVisualizerComponent.h"

#include "editor/ClipTimelineComponent.h"
#include "editor/ClipViewHooks.h"
#include "platform/WorkspaceFileDrop.h"
#include "processor/PluginProcessor.h"
#include "theme/WorkspaceTheme.h"

#include <cmath>

namespace teqo
{
WaveformPeaks reduceWaveform (const juce::AudioBuffer<float>& audio, int start, int length, int columns)
{
    WaveformPeaks peaks;
    start = juce::jlimit (0, audio.getNumSamples(), start);
    length = juce::jlimit (0, audio.getNumSamples() - start, length);

    if (columns <= 0 || length <= 0 || audio.getNumChannels() <= 0)
        return peaks;

    peaks.minimum.assign ((size_t) columns, 0.0f);
    peaks.maximum.assign ((size_t) columns, 0.0f);

    for (int column = 0; column < columns; ++column)
    {
        const auto from = start + (int) ((juce::int64) length * column / columns);
        const auto to = std::max (from + 1, start + (int) ((juce::int64) length * (column + 1) / columns));
        auto low = 0.0f;
        auto high = 0.0f;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* samples = audio.getReadPointer (channel);

            for (int i = from; i < std::min (to, start + length); ++i)
            {
                const auto sample = std::isfinite (samples[i]) ? samples[i] : 0.0f;
                low = std::min (low, sample);
                high = std::max (high, sample);
            }
        }

        peaks.minimum[(size_t) column] = low;
        peaks.maximum[(size_t) column] = high;
    }

    return peaks;
}
} // namespace teqo

namespace
{
constexpr double glowEasing = 0.35;

void drawPeaks (juce::Graphics& g, const teqo::WaveformPeaks& peaks, juce::Rectangle<float> area, juce::Colour colour)
{
    if (peaks.columns() == 0 || area.isEmpty())
        return;

    g.setColour (colour);
    const auto middle = area.getCentreY();
    const auto half = area.getHeight() * 0.5f;
    const auto step = area.getWidth() / (float) peaks.columns();

    for (int column = 0; column < peaks.columns(); ++column)
    {
        const auto top = middle - juce::jlimit (0.0f, 1.0f, peaks.maximum[(size_t) column]) * half;
        const auto bottom = middle - juce::jlimit (-1.0f, 0.0f, peaks.minimum[(size_t) column]) * half;
        g.fillRect (area.getX() + step * (float) column, top, std::max (step, 1.0f), std::max (bottom - top, 1.0f));
    }
}
} // namespace

AudioVisualizerComponent::AudioVisualizerComponent (AudioPluginAudioProcessor& processorToShow, Trace traceToUse,
                                                    bool systemSetting)
    : processor (processorToShow),
      trace (std::move (traceToUse)),
      systemReducesMotion (systemSetting)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (true);
    setBufferedToImage (true);
    setTitle ("Audio visualizer");

    selector.onBlendChanged = [this] (float blend)
    {
        if (setClipBlend != nullptr)
            setClipBlend (blend);
    };
    selector.onBlendGesture = [this] (bool starts)
    {
        // The whole drag is one edit and one host gesture; each move only sets the value.
        if (starts)
        {
            if (! blendDragOpen)
                blendDragOpen = teqo::beginClipBlendDrag (processor);

            return;
        }

        if (std::exchange (blendDragOpen, false))
            teqo::endClipBlendDrag (processor);

        if (onBlendGestureEnded != nullptr)
            onBlendGestureEnded();
    };
    comparisonButton.onClick = [this]
    {
        if (setComparisonOriginal != nullptr)
            setComparisonOriginal (processor.standaloneClipBlend.load() > 0.0f);
    };
    exportButton.onClick = [this]
    {
        if (onExport != nullptr)
            onExport();
    };
    playButton.onClick = [this] { togglePlayback(); };

    timeline = std::make_unique<ClipTimelineComponent<AudioPluginAudioProcessor>> (processor);
    timeline->onClipOpened = [this]
    {
        if (onTimelineClipOpened != nullptr)
            onTimelineClipOpened();
    };
    timeline->onTimelineChanged = [this]
    {
        if (onTimelineChanged != nullptr)
            onTimelineChanged();
    };
    addChildComponent (*timeline);

    addChildComponent (playButton);
    addChildComponent (selector);
    addChildComponent (comparisonButton);
    addChildComponent (exportButton);
    nativeDrop = std::make_unique<teqo::WorkspaceFileDrop>();
    startTimerHz (timerHz);
}

AudioVisualizerComponent::~AudioVisualizerComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    nativeDrop->detach();

    if (std::exchange (blendDragOpen, false))
        teqo::endClipBlendDrag (processor);

    reductionGeneration->fetch_add (1);
    reductionPool.removeAllJobs (true, -1);
    timeline.reset();
}

//==============================================================================
void AudioVisualizerComponent::updatePlaybackSelector()
{
    const auto holdsResult = processor.processedAvailable.load() && processor.processedBuffer.getNumSamples() > 0;
    const auto blend = juce::jlimit (0.0f, 1.0f, processor.standaloneClipBlend.load());

    selector.setVisible (holdsResult);
    selector.setEnabled (teqo::clipBlendMayChange (processor));
    selector.blendSlider().setValue (blend, juce::dontSendNotification);
    comparisonButton.setVisible (holdsResult);
    comparisonButton.setOriginal (blend <= 0.0f);
    exportButton.setVisible (onExport != nullptr);
    updatePlayButton();
}

bool AudioVisualizerComponent::playbackRunning() const
{
    return processor.standaloneClipPlaying.load() || processor.sourceTuningPlaybackPending();
}

void AudioVisualizerComponent::updatePlayButton()
{
    // Only the standalone program plays its clips itself; in a host the host's transport does.
    const auto ownPlayback = teqo::inStandaloneProgram (processor.wrapperType) && ! processor.isBoundToARA();
    const auto running = ownPlayback && playbackRunning();
    const auto startable = ownPlayback
                        && (processor.isStandaloneMainProcessor() ? processor.canPlayStandaloneTimeline (false)
                                                                  : processor.canAuditionStandaloneClip (processor.effectiveBlend() <= 0.0f));
    playButton.setVisible (ownPlayback);
    playButton.setEnabled (running || startable);
    playButton.setPlaying (running);
}

void AudioVisualizerComponent::togglePlayback()
{
    // A stop also cancels a start that waits for tuned audio; a refused start changes nothing.
    processor.setStandaloneClipPlaying (! playbackRunning(), false);
    updatePlayButton();

    if (onPlaybackToggled != nullptr)
        onPlaybackToggled();
}

void AudioVisualizerComponent::updateAraTimeline()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The snapshot stores the active take: it is taken only for a view on screen.
    if (! isShowing())
        return;

    timeline->refresh();
    timeline->setVisible (timeline->hasContent());
}

void AudioVisualizerComponent::resetForNewRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A reduction still running finds itself outdated; the take draws live on the timeline.
    reductionGeneration->fetch_add (1);
    reductionPool.removeAllJobs (false, 0);
    waveform = {};
    processedWaveform = {};
    drawnSource = {};
    requestedSource = {};
    updateAraTimeline();
    repaint();
}

void AudioVisualizerComponent::updateNativeFileDrop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isShowing())
    {
        nativeDrop->detach();
        fileDragHovering = false;
        return;
    }

    const SafePointer<AudioVisualizerComponent> self (this);
    const auto attached = nativeDrop->attach (
        *this,
        [self]
        {
            auto* view = self.getComponent();
            return view != nullptr && view->canImportAudioFile() && ! (view->isDrawerShowing != nullptr && view->isDrawerShowing());
        },
        [self] (const juce::StringArray& paths, const juce::String& message)
        {
            auto* view = self.getComponent();

            if (view == nullptr)
                return;

            if (message.isNotEmpty())
                view->processor.statusMessage = message;

            if (! paths.isEmpty())
                view->importDroppedFiles (paths);
        },
        [self] (bool hovered)
        {
            if (auto* view = self.getComponent(); view != nullptr && view->fileDragHovering != hovered)
            {
                view->fileDragHovering = hovered;
                view->repaint();
            }
        });

    // Not on screen yet: the next refresh tries again.
    if (attached)
        nativeDrop->update (getLocalBounds(), 8.0);
}

bool AudioVisualizerComponent::isNativeFileDropAttached() const noexcept
{
    return nativeDrop->getView() != nullptr;
}

bool AudioVisualizerComponent::removeTimelineBacking()
{
    if (! processor.isStandaloneMainProcessor())
        return false;

    return timeline->requestRemoveBacking();
}

void AudioVisualizerComponent::updateWaveformCache (bool rebuild)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A take being captured is written by the audio thread: it is reduced once it has ended.
    if (processor.recordData.load())
        return;

    const auto source = currentSource();

    if (! rebuild && (source == drawnSource || source == requestedSource))
        return;

    startReduction (source);
}

void AudioVisualizerComponent::updateAnimation()
{
    glowTarget = processor.processing.load() ? 1.0 : 0.0;

    if (isMotionReduced())
        glow = glowTarget;
    else
        glow += (glowTarget - glow) * glowEasing;

    if (std::abs (glowTarget - glow) < 0.001)
        glow = glowTarget;
}

void AudioVisualizerComponent::synchroniseFrameClock()
{
    lastFrameMs = juce::Time::getMillisecondCounterHiRes();
}

void AudioVisualizerComponent::markDirty()
{
    updatePlaybackSelector();
    updateWaveformCache (true);
    updateAnimation();
    synchroniseFrameClock();
    repaint();
}

bool AudioVisualizerComponent::canImportAudioFile() const
{
    return teqo::inStandaloneProgram (processor.wrapperType) && ! processor.isBoundToARA()
        && (! processor.processing.load() || processor.isStandaloneMainProcessor())
        && ! processor.recordData.load() && ! processor.captureArmed.load() && ! processor.standaloneRecordStarting.load()
        && ! processor.microphoneRequestPending.load() && importAudioFile != nullptr;
}

void AudioVisualizerComponent::setClipSelected (bool selected)
{
    if (selected == clipSelected)
        return;

    clipSelected = selected;
    setTitle (selected ? "Selected audio clip" : "Audio visualizer");
    repaint();
}

void AudioVisualizerComponent::setReducedMotion (bool reduced)
{
    reducedMotion = reduced;

    if (reduced)
        settleAnimation();

    updateAnimation();
    synchroniseFrameClock();
    repaint();
}

void AudioVisualizerComponent::settleAnimation()
{
    glowTarget = processor.processing.load() ? 1.0 : 0.0;
    glow = glowTarget;
}

void AudioVisualizerComponent::setClipDurationLimit (std::optional<int> seconds)
{
    if (durationLimit == seconds)
        return;

    durationLimit = seconds;
    repaint();
}

void AudioVisualizerComponent::setResultVoice (const juce::String& name, const juce::Image& portrait)
{
    resultVoice = name;
    resultPortrait = portrait;
    repaint();
}

//==============================================================================
juce::File AudioVisualizerComponent::firstAudioFile (const juce::StringArray& files) const
{
    for (const auto& path : files)
    {
        const juce::File file (path);

        if (file.existsAsFile() && processor.formatManager.findFormatForFileExtension (file.getFileExtension()) != nullptr)
            return file;
    }

    return {};
}

bool AudioVisualizerComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (importAudioFile == nullptr || (isDrawerShowing != nullptr && isDrawerShowing()))
        return false;

    return firstAudioFile (files) != juce::File();
}

// The framework hands a drag over the view to the view itself (an enter is always followed by a
// move); the drop view over it decides whether it is taken and shows the hover.
void AudioVisualizerComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (auto* drop = nativeDrop->getView())
        drop->fileDragMove (files, x, y);
}

void AudioVisualizerComponent::fileDragExit (const juce::StringArray& files)
{
    if (auto* drop = nativeDrop->getView())
        drop->fileDragExit (files);
}

void AudioVisualizerComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    // What the drop view does not take (its rounded corners, or while it is closed) is the view's.
    if (auto* drop = nativeDrop->getView(); drop != nullptr && drop->performDrop ({ files, {} }, { x, y }))
        return;

    importDroppedFiles (files);
}

void AudioVisualizerComponent::importDroppedFiles (const juce::StringArray& files)
{
    if (! isInterestedInFileDrag (files))
        return;

    importAudioFile (firstAudioFile (files));
}

//==============================================================================
bool AudioVisualizerComponent::holdsClip() const
{
    return processor.recordBufferLen.load() > 0;
}

void AudioVisualizerComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && holdsClip() && onClipClicked != nullptr)
        onClipClicked();
}

bool AudioVisualizerComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey && holdsClip() && onClipClicked != nullptr)
    {
        onClipClicked();
        return true;
    }

    return false;
}

void AudioVisualizerComponent::resized()
{
    // The bar along the bottom: the play button, the blend control, then the comparison and
    // export buttons.
    auto bar = getLocalBounds().reduced (8).removeFromBottom (barHeight);
    exportButton.setBounds (bar.removeFromRight (barHeight));
    bar.removeFromRight (6);
    comparisonButton.setBounds (bar.removeFromRight (barHeight));
    bar.removeFromRight (6);
    playButton.setBounds (bar.removeFromLeft (barHeight));
    selector.setBounds (bar.removeFromRight (juce::jmin (bar.getWidth(), 300)));

    // The timeline fills the view above the bar.
    timeline->setBounds (getLocalBounds().reduced (8).withTrimmedBottom (barHeight + 6));

    updateWaveformCache (false);
    updateNativeFileDrop();
}

void AudioVisualizerComponent::moved()
{
    updateNativeFileDrop();
}

void AudioVisualizerComponent::visibilityChanged()
{
    updateNativeFileDrop();
}

void AudioVisualizerComponent::parentHierarchyChanged()
{
    updateNativeFileDrop();
}

void AudioVisualizerComponent::paint (juce::Graphics& g)
{
    namespace theme = teqo::workspaceTheme;
    g.fillAll (theme::background);

    auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (theme::surface.interpolatedWith (theme::accent, (float) glow * 0.25f));
    g.fillRoundedRectangle (area, 8.0f);

    const auto waveArea = area.reduced (8.0f, 12.0f);
    const auto blend = juce::jlimit (0.0f, 1.0f, processor.standaloneClipBlend.load());
    drawPeaks (g, waveform, waveArea, theme::muted.withAlpha (processedWaveform.columns() > 0 ? 1.0f - 0.6f * blend : 1.0f));
    drawPeaks (g, processedWaveform, waveArea, theme::accent.withAlpha (blend));

    if (durationLimit.has_value() && *durationLimit > 0 && processor.clipPositionSampleRate > 0.0)
    {
        const auto range = processor.standaloneSourceRange();
        const auto shown = (double) (range.second - range.first) / processor.clipPositionSampleRate;

        if (shown > (double) *durationLimit)
        {
            g.setColour (theme::record);
            const auto x = waveArea.getX() + waveArea.getWidth() * (float) ((double) *durationLimit / shown);
            g.drawVerticalLine ((int) x, waveArea.getY(), waveArea.getBottom());
        }
    }

    if (resultVoice.isNotEmpty())
    {
        g.setColour (theme::ink);
        g.setFont (theme::font (12.0f));
        g.drawText (resultVoice, area.reduced (12.0f, 8.0f), juce::Justification::topLeft, true);
    }

    if (clipSelected || fileDragHovering)
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (area, 8.0f, fileDragHovering ? 3.0f : 1.5f);
    }
}

//==============================================================================
void AudioVisualizerComponent::timerCallback()
{
    const auto before = glow;
    updateAnimation();
    updateWaveformCache (false);
    updatePlayButton(); // playback also ends by itself at the end of the material
    updateAraTimeline();
    // Whether a file may be taken changes with recording, processing and the drawer.
    updateNativeFileDrop();

    if (! juce::approximatelyEqual (before, glow))
        repaint();
}

AudioVisualizerComponent::Source AudioVisualizerComponent::currentSource() const
{
    Source source;
    source.samples = processor.recordBufferLen.load();
    source.processedGeneration = processor.processedGeneration.load();
    source.processed = processor.processedAvailable.load();
    source.columns = std::max (getWidth() - 18, 0);
    return source;
}

void AudioVisualizerComponent::startReduction (const Source& source)
{
    requestedSource = source;
    ++reductionsStarted;
    const auto generation = reductionGeneration->fetch_add (1) + 1;
    const auto range = processor.standaloneSourceRange();

    reductionPool.addJob ([&owner = processor, range, source, generation, latest = reductionGeneration,
                           view = juce::Component::SafePointer<AudioVisualizerComponent> (this)]
    {
        if (latest->load() != generation)
            return;

        teqo::WaveformPeaks original;
        teqo::WaveformPeaks processed;
        {
            const std::scoped_lock lock (owner.processorMutex);
            const auto length = range.second - range.first;
            original = teqo::reduceWaveform (owner.recordBuffer, range.first, length, source.columns);

            if (source.processed)
                processed = teqo::reduceWaveform (owner.processedBuffer, range.first, length, source.columns);
        }

        juce::MessageManager::callAsync ([view, generation, latest, source, original = std::move (original),
                                          processed = std::move (processed)]() mutable
        {
            auto* target = view.getComponent();

            if (target == nullptr || latest->load() != generation)
                return;

            target->waveform = std::move (original);
            target->processedWaveform = std::move (processed);
            target->drawnSource = source;
            target->repaint();
        });
    });
}
