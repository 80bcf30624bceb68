#include "editor/ClipTimelineComponent.h"

#include "editor/AudioVisualizerComponent.h"
#include "processor/PluginProcessor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "processor/ara/YourDocumentController.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "theme/WorkspaceTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
namespace theme = teqo::workspaceTheme;

constexpr double minimumSpan = 10.0;
constexpr double minimumClipSeconds = 0.05;
constexpr float dragThreshold = 3.0f;
constexpr int rulerTickSpacing = 60;

// A thumbnail in the shared store: the seconds of source it covers, then a lowest and highest
// sample per column.
juce::MemoryBlock encodeThumbnail (double seconds, const teqo::WaveformPeaks& peaks)
{
    juce::MemoryBlock bytes (sizeof (double) + (size_t) peaks.columns() * 2 * sizeof (float));
    auto* data = static_cast<char*> (bytes.getData());
    std::memcpy (data, &seconds, sizeof (double));
    auto* pairs = reinterpret_cast<float*> (data + sizeof (double));

    for (int column = 0; column < peaks.columns(); ++column)
    {
        pairs[column * 2] = peaks.minimum[(size_t) column];
        pairs[column * 2 + 1] = peaks.maximum[(size_t) column];
    }

    return bytes;
}

// Adds a thumbnail, first evicting the least recently used entries beyond the store's budgets.
void storeThumbnail (teqo::TimelineWaveformCache& store, const juce::String& key, juce::MemoryBlock bytes, std::int64_t samples)
{
    const std::scoped_lock hold (store.mutex);
    const auto size = bytes.getSize();

    if (store.entries.count (key) != 0 || size > store.byteBudget || store.entryBudget == 0)
        return;

    while (! store.entries.empty() && (store.entries.size() >= store.entryBudget || store.bytesHeld + size > store.byteBudget))
    {
        auto oldest = store.entries.begin();

        for (auto it = store.entries.begin(); it != store.entries.end(); ++it)
            if (it->second.stamp < oldest->second.stamp)
                oldest = it;

        store.bytesHeld -= oldest->second.size;
        store.entries.erase (oldest);
    }

    teqo::TimelineWaveformCache::Entry entry;
    entry.bytes = std::move (bytes);
    entry.size = size;
    entry.samples = samples;
    entry.stamp = ++store.useCounter;
    store.entries.emplace (key, std::move (entry));
    store.bytesHeld += size;
}

// Audio a thumbnail is made from: `audio` at `rate` begins `offset` seconds into the
// `covered` seconds the thumbnail spans; the rest of the span stays flat.
struct ThumbnailSource
{
    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    double rate = 44100.0;
    double offset = 0.0;
    double covered = 0.0;
};

teqo::WaveformPeaks reduceOnto (const ThumbnailSource& source)
{
    const auto samples = source.audio->getNumSamples();
    const auto spanned = (int) juce::jlimit (1.0, (double) ClipTimelineComponent<AudioPluginAudioProcessor>::thumbnailPairs,
                                             std::round (source.covered * source.rate));
    teqo::WaveformPeaks peaks;
    peaks.minimum.assign ((size_t) spanned, 0.0f);
    peaks.maximum.assign ((size_t) spanned, 0.0f);

    const auto columnOf = [&] (double seconds) { return juce::jlimit (0, spanned, (int) std::round (seconds / source.covered * spanned)); };
    const auto first = columnOf (source.offset);
    const auto last = juce::jmax (first, columnOf (source.offset + (double) samples / source.rate));
    const auto part = teqo::reduceWaveform (*source.audio, 0, samples, last - first);

    for (int column = 0; column < part.columns(); ++column)
    {
        peaks.minimum[(size_t) (first + column)] = part.minimum[(size_t) column];
        peaks.maximum[(size_t) (first + column)] = part.maximum[(size_t) column];
    }

    return peaks;
}

// A host region's thumbnail spans its whole audio source. The host is never read for it: only
// the audio its archived clip already holds is drawn, the rest of the source stays flat.
ThumbnailSource regionThumbnailSource (teqo::YourDocumentController& controller, const std::vector<teqo::ara::PlaybackRegion*>& regions,
                                       std::uint64_t token)
{
    ThumbnailSource source;
    const auto found = std::find_if (regions.begin(), regions.end(), [&] (auto* region) { return controller.timelineToken (region) == token; });

    if (found == regions.end())
        return source;

    const auto& audioSource = (*found)->source();
    const auto saved = controller.savedClip (*found);

    if (saved == nullptr || saved->original.getNumSamples() == 0 || ! (saved->rate > 0.0) || ! (audioSource.getSampleRate() > 0.0))
        return source;

    // A copy: the archived clip may be refitted while the thumbnail is being made.
    source.audio = std::make_shared<const juce::AudioBuffer<float>> (saved->original);
    source.rate = saved->rate;
    source.offset = saved->sourceStart;
    source.covered = (double) audioSource.getSampleCount() / audioSource.getSampleRate();
    return source;
}

// The drawn fields of two clips, so that an unchanged timeline is not painted again.
bool sameLook (const teqo::AraTimelineClip& a, const teqo::AraTimelineClip& b)
{
    return a.id == b.id && a.start == b.start && a.duration == b.duration && a.sourceStart == b.sourceStart
        && a.sourceDuration == b.sourceDuration && a.selected == b.selected && a.live == b.live && a.editable == b.editable
        && a.hasProcessed == b.hasProcessed && a.blend == b.blend && a.laneOrder == b.laneOrder && a.jobPhase == b.jobPhase
        && a.waveformKey == b.waveformKey && a.name == b.name;
}

bool sameLook (const teqo::AraTimelineSnapshot& a, const teqo::AraTimelineSnapshot& b)
{
    return a.available == b.available && a.transport.isPlaying == b.transport.isPlaying
        && a.transport.samplePosition == b.transport.samplePosition && a.transport.sampleRate == b.transport.sampleRate
        && std::equal (a.clips.begin(), a.clips.end(), b.clips.begin(), b.clips.end(),
                       [] (const auto& x, const auto& y) { return sameLook (x, y); });
}

juce::String minutesAndSeconds (double seconds)
{
    const auto whole = (int) std::floor (juce::jmax (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

template <typename Processor>
ClipTimelineComponent<Processor>::ClipTimelineComponent (Processor& processorToShow)
    : processor (processorToShow),
      thumbnails (processorToShow.timelineWaveformCache())
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (true);
    setTitle ("Clip timeline");
    setDescription ("Click a clip to select it, drag it to move it, or drag its edges to trim it.");
    startTimerHz (refreshHz);
}

template <typename Processor>
ClipTimelineComponent<Processor>::~ClipTimelineComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    alive->store (false);
    reductionPool.removeAllJobs (true, -1);
}

template <typename Processor>
bool ClipTimelineComponent<Processor>::isStandaloneMain() const
{
    return processor.isStandaloneMainProcessor();
}

template <typename Processor>
bool ClipTimelineComponent<Processor>::hasContent() const noexcept
{
    return snapshot.available && (! snapshot.clips.empty() || backing != nullptr);
}

//==============================================================================
template <typename Processor>
void ClipTimelineComponent<Processor>::timerCallback()
{
    // Nothing to draw for a view that is not on screen: the snapshot is not free.
    if (isShowing())
        refresh();
}

template <typename Processor>
void ClipTimelineComponent<Processor>::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto next = processor.araTimelineSnapshot();
    auto changed = ! sameLook (next, snapshot);
    snapshot = std::move (next);

    laneOrders.clear();

    for (const auto& clip : snapshot.clips)
        if (std::find (laneOrders.begin(), laneOrders.end(), clip.laneOrder) == laneOrders.end())
            laneOrders.push_back (clip.laneOrder);

    std::sort (laneOrders.begin(), laneOrders.end());

    auto nextBacking = isStandaloneMain() ? processor.standaloneBackingAudio() : nullptr;

    if (nextBacking != nullptr && nextBacking->audio == nullptr)
        nextBacking = nullptr;

    changed = changed || nextBacking != backing;
    backing = std::move (nextBacking);

    const auto recording = std::any_of (snapshot.clips.begin(), snapshot.clips.end(), [] (const auto& clip) { return clip.live; });

    if (recording)
    {
        changed = live.update (processor) || changed;
        recordedSeconds = processor.recordedSeconds.load();
        overLimit = teqo::recordingOverLimit (recordedSeconds, processor.recordingLimitSeconds.load());
    }

    if (! drag.has_value() || ! drag->moved)
        updateSpan();

    auto nextTicks = processor.araTimelineRuler (0.0, span, juce::jmax (1, getWidth() / rulerTickSpacing));
    changed = changed || nextTicks != ticks;
    ticks = std::move (nextTicks);

    requestThumbnails();

    if (changed)
        repaint();
}

template <typename Processor>
void ClipTimelineComponent<Processor>::updateSpan()
{
    auto end = 0.0;

    for (const auto& clip : snapshot.clips)
        end = juce::jmax (end, clip.start + clip.duration);

    if (backing != nullptr)
        end = juce::jmax (end, backing->start + backing->effectiveDuration());

    if (snapshot.transport.hasSamplePosition && snapshot.transport.sampleRate > 0.0)
        end = juce::jmax (end, (double) snapshot.transport.samplePosition / snapshot.transport.sampleRate);

    // Room after the last clip for the next take, and a span that does not creep every frame.
    const auto wanted = juce::jmax (minimumSpan, end * 1.15);

    if (wanted > span || wanted < span * 0.6)
        span = std::ceil (wanted);
}

//==============================================================================
template <typename Processor>
void ClipTimelineComponent<Processor>::requestThumbnails()
{
    // Bound to a host's document the clips are its regions, otherwise the takes.
    auto* synchronizer = processor.isBoundToARA() ? dynamic_cast<teqo::AraClipSynchronizer*> (processor.araClipSynchronizer.get()) : nullptr;
    auto* timeline = processor.isBoundToARA() ? nullptr : dynamic_cast<CapturedClipTimeline*> (processor.captureTimeline.get());

    if (timeline == nullptr && (synchronizer == nullptr || synchronizer->controller == nullptr))
        return;

    // A store full of thumbnails the view shows takes no more: each new one would evict one
    // still in use, to be made again the next frame.
    std::size_t shownHeld = 0;
    std::size_t budget = 0;
    {
        const std::scoped_lock hold (thumbnails->mutex);
        budget = thumbnails->entryBudget;

        for (const auto& clip : snapshot.clips)
            shownHeld += thumbnails->entries.count (clip.waveformKey);
    }

    // The host's regions are looked up only when one of them still wants a thumbnail.
    std::optional<std::vector<teqo::ara::PlaybackRegion*>> regions;

    for (const auto& clip : snapshot.clips)
    {
        if (shownHeld + thumbnailsRequested.size() >= budget)
            return;

        if (clip.live || ! clip.hasOriginal || clip.waveformKey.isEmpty() || thumbnailsRequested.count (clip.waveformKey) != 0
            || holdsThumbnail (clip.waveformKey))
            continue;

        ThumbnailSource source;

        if (timeline != nullptr)
        {
            const auto* take = timeline->findSequence (clip.id);

            if (take == nullptr)
                continue;

            source.audio = take->source.sharedSamples();
            source.rate = take->rate > 0.0 ? take->rate : 44100.0;
            source.covered = source.audio != nullptr ? (double) source.audio->getNumSamples() / source.rate : 0.0;
        }
        else
        {
            if (! regions.has_value())
                regions = synchronizer->assignedRegions();

            source = regionThumbnailSource (*synchronizer->controller, *regions, clip.id);
        }

        if (source.audio == nullptr || source.audio->getNumSamples() == 0 || ! (source.covered > 0.0))
            continue;

        thumbnailsRequested.insert (clip.waveformKey);

        reductionPool.addJob ([source, key = clip.waveformKey, store = thumbnails, stillWanted = alive,
                               view = juce::Component::SafePointer<ClipTimelineComponent> (this)]
        {
            if (! stillWanted->load())
                return;

            const auto samples = source.audio->getNumSamples();
            storeThumbnail (*store, key, encodeThumbnail (source.covered, reduceOnto (source)), samples);

            juce::MessageManager::callAsync ([view, key]
            {
                if (auto* target = view.getComponent())
                {
                    target->thumbnailsRequested.erase (key);
                    target->repaint();
                }
            });
        });
    }
}

template <typename Processor>
bool ClipTimelineComponent<Processor>::holdsThumbnail (const juce::String& waveformKey) const
{
    const std::scoped_lock hold (thumbnails->mutex);
    return thumbnails->entries.count (waveformKey) != 0;
}

//==============================================================================
template <typename Processor>
juce::Rectangle<float> ClipTimelineComponent<Processor>::laneArea() const
{
    auto area = getLocalBounds().toFloat();
    area.removeFromTop ((float) rulerHeight);

    if (backing != nullptr)
        area.removeFromBottom ((float) backingLaneHeight);

    return area.reduced (0.0f, 3.0f);
}

template <typename Processor>
float ClipTimelineComponent<Processor>::xForSeconds (double seconds) const noexcept
{
    return (float) (seconds / span * (double) getWidth());
}

template <typename Processor>
double ClipTimelineComponent<Processor>::secondsForX (float x) const noexcept
{
    return getWidth() > 0 ? (double) x / (double) getWidth() * span : 0.0;
}

template <typename Processor>
juce::Rectangle<float> ClipTimelineComponent<Processor>::boundsFor (double start, double duration) const
{
    const auto lanes = laneArea();
    const auto left = xForSeconds (start);
    return { left, lanes.getY(), juce::jmax (2.0f, xForSeconds (start + duration) - left), lanes.getHeight() };
}

template <typename Processor>
juce::Rectangle<float> ClipTimelineComponent<Processor>::boundsOf (const teqo::AraTimelineClip& clip) const
{
    auto bounds = drag.has_value() && drag->moved && drag->id == clip.id ? boundsFor (drag->after.start, drag->after.duration)
                                                                          : boundsFor (clip.start, clip.duration);

    // Host regions keep to the rows of their region sequences.
    if (laneOrders.size() > 1)
    {
        const auto row = (int) (std::find (laneOrders.begin(), laneOrders.end(), clip.laneOrder) - laneOrders.begin());
        const auto height = bounds.getHeight() / (float) laneOrders.size();
        bounds = bounds.withY (bounds.getY() + height * (float) row).withHeight (height - 2.0f);
    }

    return bounds;
}

template <typename Processor>
juce::Rectangle<float> ClipTimelineComponent<Processor>::clipBounds (std::uint64_t id) const
{
    for (const auto& clip : snapshot.clips)
        if (clip.id == id)
            return boundsOf (clip);

    return {};
}

template <typename Processor>
juce::Rectangle<float> ClipTimelineComponent<Processor>::backingBounds() const
{
    if (backing == nullptr)
        return {};

    const auto lane = getLocalBounds().toFloat().removeFromBottom ((float) backingLaneHeight).reduced (0.0f, 3.0f);
    const auto left = xForSeconds (backing->start);
    return { left, lane.getY(), juce::jmax (2.0f, xForSeconds (backing->start + backing->effectiveDuration()) - left), lane.getHeight() };
}

template <typename Processor>
const teqo::AraTimelineClip* ClipTimelineComponent<Processor>::clipAt (juce::Point<float> position) const
{
    // The last drawn is on top.
    for (auto it = snapshot.clips.rbegin(); it != snapshot.clips.rend(); ++it)
        if (boundsOf (*it).expanded (1.0f, 0.0f).contains (position))
            return &*it;

    return nullptr;
}

template <typename Processor>
typename ClipTimelineComponent<Processor>::DragKind ClipTimelineComponent<Processor>::dragKindAt (const teqo::AraTimelineClip& clip,
                                                                                                  juce::Point<float> position) const
{
    if (! clip.editable || clip.live || ! isStandaloneMain())
        return DragKind::none;

    const auto bounds = boundsOf (clip);
    // A clip too narrow for three grips is only moved.
    const auto grip = bounds.getWidth() > edgeGrip * 3.0f ? edgeGrip : 0.0f;

    if (position.x < bounds.getX() + grip)
        return DragKind::trimStart;

    if (position.x > bounds.getRight() - grip)
        return DragKind::trimEnd;

    return DragKind::move;
}

template <typename Processor>
teqo::StandaloneClipRange ClipTimelineComponent<Processor>::draggedRange (const Drag& dragged, double delta) const
{
    auto range = dragged.before;

    switch (dragged.kind)
    {
        case DragKind::move:
            range.start = juce::jmax (0.0, dragged.before.start + delta);
            break;

        case DragKind::trimStart:
        {
            const auto shift = juce::jlimit (-juce::jmin (dragged.before.sourceStart, dragged.before.start),
                                             dragged.before.duration - minimumClipSeconds, delta);
            range.start += shift;
            range.sourceStart += shift;
            range.duration -= shift;
            range.trimmed = true;
            break;
        }

        case DragKind::trimEnd:
            range.duration = juce::jlimit (minimumClipSeconds, juce::jmax (minimumClipSeconds, dragged.audioLength - dragged.before.sourceStart),
                                           dragged.before.duration + delta);
            range.trimmed = true;
            break;

        case DragKind::none:
            break;
    }

    return range;
}

//==============================================================================
template <typename Processor>
void ClipTimelineComponent<Processor>::mouseMove (const juce::MouseEvent& event)
{
    const auto* clip = clipAt (event.position);
    const auto kind = clip != nullptr ? dragKindAt (*clip, event.position) : DragKind::none;
    setMouseCursor (kind == DragKind::trimStart || kind == DragKind::trimEnd ? juce::MouseCursor::LeftRightResizeCursor
                                                                              : juce::MouseCursor::NormalCursor);
}

template <typename Processor>
void ClipTimelineComponent<Processor>::mouseDown (const juce::MouseEvent& event)
{
    drag.reset();
    const auto* clip = clipAt (event.position);

    if (clip == nullptr || clip->live)
        return;

    Drag pressed;
    pressed.id = clip->id;
    pressed.kind = dragKindAt (*clip, event.position);
    pressed.before = { clip->start, clip->sourceStart, clip->duration, clip->trimmed };
    pressed.after = pressed.before;
    pressed.audioLength = clip->audioLength;
    drag = pressed;
}

template <typename Processor>
void ClipTimelineComponent<Processor>::mouseDrag (const juce::MouseEvent& event)
{
    if (! drag.has_value() || drag->kind == DragKind::none)
        return;

    if (! drag->moved && event.getDistanceFromDragStart() < dragThreshold)
        return;

    drag->moved = true;
    drag->after = draggedRange (*drag, secondsForX ((float) event.getDistanceFromDragStartX()));
    repaint();
}

template <typename Processor>
void ClipTimelineComponent<Processor>::mouseUp (const juce::MouseEvent& event)
{
    auto released = std::exchange (drag, std::nullopt);

    // The clip lands where the button was let go, which the last drag event may not have reached.
    if (released.has_value() && released->kind != DragKind::none
        && (released->moved || event.getDistanceFromDragStart() >= (int) dragThreshold))
    {
        released->moved = true;
        released->after = draggedRange (*released, secondsForX ((float) event.getDistanceFromDragStartX()));
    }

    if (released.has_value() && released->moved)
    {
        juce::String message;

        if (! processor.editStandaloneClip (released->id, released->before, released->after, message) && message.isNotEmpty())
            report (message);
        else if (onTimelineChanged != nullptr)
            onTimelineChanged();

        refresh();
        repaint();
        return;
    }

    if (released.has_value())
    {
        juce::String message;

        if (! processor.selectAraTimelineClip (released->id, message))
        {
            report (message);
            return;
        }

        refresh();

        if (onClipOpened != nullptr)
            onClipOpened();

        return;
    }

    // A press let go where it was pressed seeks, however long it was held: the framework's notion of
    // a click also ends after 300 ms, which a busy message thread or a slow hand passes.
    if (event.getDistanceFromDragStart() < (int) dragThreshold && clipAt (event.position) == nullptr && ! backingBounds().contains (event.position))
        seekTo (secondsForX (event.position.x));
}

template <typename Processor>
void ClipTimelineComponent<Processor>::seekTo (double seconds)
{
    if (! isStandaloneMain() || processor.recordData.load())
        return;

    // While playing, a click sets where the next play starts and leaves the playing position.
    if (processor.standaloneClipPlaying.load())
    {
        const std::scoped_lock hold (processor.processorMutex);
        const auto rate = processor.clipPositionSampleRate > 0.0 ? processor.clipPositionSampleRate : 44100.0;
        processor.standaloneTimelineCue.store ((std::int64_t) std::llround (juce::jlimit (0.0, 10'000'000.0, seconds) * rate));
        processor.standaloneTimelineCuePending.store (true);
    }
    else if (! processor.seekStandaloneClip (seconds))
    {
        return;
    }

    refresh();

    if (onTimelineChanged != nullptr)
        onTimelineChanged();
}

template <typename Processor>
void ClipTimelineComponent<Processor>::report (const juce::String& message)
{
    processor.statusMessage = message;

    if (onTimelineChanged != nullptr)
        onTimelineChanged();
}

//==============================================================================
template <typename Processor>
void ClipTimelineComponent<Processor>::ask (const juce::String& title, const juce::String& message, const juce::String& confirm,
                                            std::function<void()> onConfirmed)
{
    auto options = juce::MessageBoxOptions().withTitle (title).withMessage (message).withButton (confirm).withButton ("Cancel");
    auto* owner = getTopLevelComponent();
    auto question = std::make_unique<teqo::workspacePrompts::Prompt> (options, *owner, false, true);
    teqo::workspacePrompts::ask (*this, prompt, std::move (question), "Cancel", [onConfirmed = std::move (onConfirmed)] (int result)
    {
        if (teqo::workspacePrompts::answerIndex (result, 2) == 0)
            onConfirmed();
    });
}

template <typename Processor>
bool ClipTimelineComponent<Processor>::removeSelectedClip (const juce::String& clipId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMain() || clipId.isEmpty() || prompt != nullptr)
        return false;

    // The page shows the take being recorded as its clip.
    if (processor.recordData.load() && clipId == processor.workspace.getClipId())
    {
        ask ("Delete take?", "Recording stops and this take is discarded. Your other clips stay. This cannot be undone.", "Delete",
             [this, clipId] { removeLiveTake (clipId); });
        return true;
    }

    const auto current = processor.araTimelineSnapshot();
    const auto found = std::find_if (current.clips.begin(), current.clips.end(),
                                     [&] (const auto& clip) { return clip.selected && ! clip.live && clip.clipId == clipId; });

    if (found == current.clips.end())
        return false;

    const auto leaving = "\"" + found->name + (found->hasProcessed ? "\" and its processed result leave" : "\" leaves");
    ask ("Delete clip?", leaving + " the timeline. You can undo this.", "Delete",
         [this, clipId] { removeClip (clipId); });
    return true;
}

template <typename Processor>
void ClipTimelineComponent<Processor>::removeClip (const juce::String& clipId)
{
    // The timeline may have changed while the question was open.
    const auto current = processor.araTimelineSnapshot();
    const auto found = std::find_if (current.clips.begin(), current.clips.end(),
                                     [&] (const auto& clip) { return ! clip.live && clip.clipId == clipId; });
    auto* timeline = dynamic_cast<CapturedClipTimeline*> (processor.captureTimeline.get());

    if (found == current.clips.end() || timeline == nullptr)
    {
        report ("This clip is no longer available.");
        return;
    }

    if (! found->editable)
    {
        report ("Stop recording and wait for this clip's processing to finish before deleting it.");
        return;
    }

    // The removal is an undo step of its own, apart from a page gesture that is still open.
    processor.commitWorkspaceEdit();
    const auto before = timeline->visibleIds();
    juce::String message;

    if (! timeline->applyUndoVisibility (juce::Array<juce::var> { clipId }, juce::Array<juce::var>(), message))
    {
        report (message);
        return;
    }

    processor.recordTimelineEdit (before, timeline->visibleIds(), "Delete clip");
    refresh();

    if (onTimelineChanged != nullptr)
        onTimelineChanged();
}

template <typename Processor>
void ClipTimelineComponent<Processor>::removeLiveTake (const juce::String& clipId)
{
    // The take may have ended while the question was open: it is a clip like any other now.
    if (! processor.recordData.load() || clipId != processor.workspace.getClipId())
    {
        removeClip (clipId);
        return;
    }

    auto* timeline = dynamic_cast<CapturedClipTimeline*> (processor.captureTimeline.get());

    if (timeline == nullptr || ! timeline->discardRunningTake())
        return;

    // The record controls go back as after any take.
    if (processor.takeView != nullptr)
        processor.takeView->takeFinished (false);

    refresh();

    if (onTimelineChanged != nullptr)
        onTimelineChanged();
}

template <typename Processor>
bool ClipTimelineComponent<Processor>::requestRemoveBacking()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMain() || prompt != nullptr || processor.standaloneBackingAudio() == nullptr)
        return false;

    ask ("Remove backing track?", "The backing track leaves the timeline. You can undo this.", "Remove", [this]
    {
        processor.removeStandaloneBacking();
        refresh();

        if (onTimelineChanged != nullptr)
            onTimelineChanged();
    });
    return true;
}

//==============================================================================
template <typename Processor>
void ClipTimelineComponent<Processor>::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    drawRuler (g);

    for (const auto& clip : snapshot.clips)
        drawClip (g, clip, boundsOf (clip));

    drawBacking (g);
    drawPlayHead (g);
}

template <typename Processor>
void ClipTimelineComponent<Processor>::drawRuler (juce::Graphics& g) const
{
    const auto ruler = getLocalBounds().toFloat().removeFromTop ((float) rulerHeight);
    g.setColour (theme::background);
    g.fillRect (ruler);
    g.setFont (theme::font (10.0f));

    if (! ticks.empty())
    {
        // Bars with their numbers; the beats of the metre between them.
        const auto beats = juce::jlimit (1, 16, (int) snapshot.transport.timeSignatureNumerator);

        for (size_t i = 0; i < ticks.size(); ++i)
        {
            const auto x = xForSeconds (ticks[i].seconds);
            g.setColour (theme::edge);
            g.drawVerticalLine ((int) x, ruler.getY(), (float) getHeight());
            g.setColour (theme::muted);
            g.drawText (ticks[i].label, juce::Rectangle<float> (x + 3.0f, ruler.getY(), 40.0f, ruler.getHeight()),
                        juce::Justification::centredLeft, false);

            if (i + 1 < ticks.size())
            {
                const auto next = xForSeconds (ticks[i + 1].seconds);
                const auto bars = juce::jmax (1.0, std::round ((ticks[i + 1].seconds - ticks[i].seconds) / juce::jmax (1.0e-9, ticks[1].seconds - ticks[0].seconds)));
                const auto beatWidth = (next - x) / (float) (beats * bars);

                if (beatWidth >= 4.0f)
                    for (int beat = 1; beat < (int) (beats * bars); ++beat)
                        g.drawVerticalLine ((int) (x + beatWidth * (float) beat), ruler.getBottom() - 4.0f, ruler.getBottom());
            }
        }

        return;
    }

    // Without a metre the ruler counts seconds.
    const auto pixelsPerSecond = (double) getWidth() / span;
    auto step = 1.0;

    for (const auto candidate : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
    {
        step = candidate;

        if (candidate * pixelsPerSecond >= (double) rulerTickSpacing)
            break;
    }

    for (auto seconds = 0.0; seconds <= span; seconds += step)
    {
        const auto x = xForSeconds (seconds);
        g.setColour (theme::edge);
        g.drawVerticalLine ((int) x, ruler.getY(), (float) getHeight());
        g.setColour (theme::muted);
        g.drawText (minutesAndSeconds (seconds), juce::Rectangle<float> (x + 3.0f, ruler.getY(), 40.0f, ruler.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

template <typename Processor>
void ClipTimelineComponent<Processor>::drawClip (juce::Graphics& g, const teqo::AraTimelineClip& clip, juce::Rectangle<float> bounds) const
{
    if (bounds.isEmpty() || bounds.getRight() < 0.0f || bounds.getX() > (float) getWidth())
        return;

    const auto body = clip.live ? theme::record.withAlpha (0.25f) : theme::background.interpolatedWith (theme::accent, clip.hasProcessed ? 0.18f : 0.08f);
    // Rounding costs a path per clip: a clip a few pixels wide shows none.
    const auto rounded = bounds.getWidth() > 16.0f;
    g.setColour (body);

    if (rounded)
        g.fillRoundedRectangle (bounds, 4.0f);
    else
        g.fillRect (bounds);

    const auto waveArea = bounds.reduced (2.0f).withTrimmedTop (bounds.getHeight() > 40.0f ? 14.0f : 0.0f);

    if (clip.live)
    {
        live.draw (g, waveArea.withWidth (juce::jmax (waveArea.getWidth(), 1.0f)), juce::jmax (clip.duration, 1.0e-6), theme::record);
    }
    else
    {
        const std::scoped_lock hold (thumbnails->mutex);
        const auto found = thumbnails->entries.find (clip.waveformKey);

        if (found != thumbnails->entries.end() && found->second.size > sizeof (double))
        {
            found->second.stamp = ++thumbnails->useCounter;
            const auto* data = static_cast<const char*> (found->second.bytes.getData());
            double covered = 0.0;
            std::memcpy (&covered, data, sizeof (double));
            const auto* pairs = reinterpret_cast<const float*> (data + sizeof (double));
            const auto columns = (int) ((found->second.size - sizeof (double)) / (2 * sizeof (float)));
            const auto secondsPerPixel = clip.sourceDuration / juce::jmax (1.0, (double) waveArea.getWidth());
            const auto middle = waveArea.getCentreY();
            const auto half = waveArea.getHeight() * 0.5f;
            const auto firstPixel = juce::jmax (0, (int) -waveArea.getX());
            const auto lastPixel = juce::jmin ((int) waveArea.getWidth(), getWidth() - (int) waveArea.getX());
            g.setColour (clip.selected ? theme::ink.withAlpha (0.8f) : theme::muted);

            for (int pixel = firstPixel; pixel < lastPixel && covered > 0.0; ++pixel)
            {
                const auto from = (int) ((clip.sourceStart + secondsPerPixel * pixel) / covered * columns);
                const auto to = juce::jmax (from + 1, (int) ((clip.sourceStart + secondsPerPixel * (pixel + 1)) / covered * columns));
                auto low = 0.0f;
                auto high = 0.0f;

                for (auto column = juce::jmax (0, from); column < juce::jmin (columns, to); ++column)
                {
                    low = juce::jmin (low, pairs[column * 2]);
                    high = juce::jmax (high, pairs[column * 2 + 1]);
                }

                const auto top = middle - juce::jlimit (0.0f, 1.0f, high) * half;
                const auto bottom = middle - juce::jlimit (-1.0f, 0.0f, low) * half;
                g.fillRect (waveArea.getX() + (float) pixel, top, 1.0f, juce::jmax (1.0f, bottom - top));
            }
        }
    }

    if (bounds.getWidth() > 24.0f)
    {
        g.setColour (theme::ink);
        g.setFont (theme::font (11.0f));
        auto caption = clip.name;

        if (clip.live)
            caption = "Recording " + minutesAndSeconds (recordedSeconds);

        g.drawText (caption, bounds.reduced (5.0f, 2.0f).removeFromTop (14.0f), juce::Justification::centredLeft, true);

        if (clip.live && overLimit)
        {
            g.setColour (theme::record);
            g.drawText ("Over the " + juce::String (processor.recordingLimitSeconds.load()) + " s recording limit",
                        bounds.reduced (5.0f, 2.0f).removeFromBottom (14.0f), juce::Justification::centredLeft, true);
        }
    }

    if (clip.selected)
    {
        g.setColour (clip.live ? theme::record : theme::accent);

        if (rounded)
            g.drawRoundedRectangle (bounds.reduced (0.75f), 4.0f, 1.5f);
        else
            g.drawRect (bounds, 1.5f);
    }
}

template <typename Processor>
void ClipTimelineComponent<Processor>::drawBacking (juce::Graphics& g) const
{
    if (backing == nullptr)
        return;

    const auto bounds = backingBounds();
    g.setColour (theme::background.interpolatedWith (theme::positive, 0.15f));
    g.fillRoundedRectangle (bounds, 4.0f);

    const auto total = backing->sampleRate > 0.0 ? (double) backing->audio->getNumSamples() / backing->sampleRate : 0.0;
    const auto pairs = (int) backing->peaks.size();
    const auto area = bounds.reduced (2.0f, 4.0f);

    if (total > 0.0 && pairs > 0 && area.getWidth() > 0.0f)
    {
        const auto secondsPerPixel = backing->effectiveDuration() / (double) area.getWidth();
        const auto middle = area.getCentreY();
        const auto half = area.getHeight() * 0.5f;
        const auto firstPixel = juce::jmax (0, (int) -area.getX());
        const auto lastPixel = juce::jmin ((int) area.getWidth(), getWidth() - (int) area.getX());
        g.setColour (theme::positive.withAlpha (0.7f));

        for (int pixel = firstPixel; pixel < lastPixel; ++pixel)
        {
            const auto from = (int) ((backing->sourceStart + secondsPerPixel * pixel) / total * pairs);
            const auto to = juce::jmax (from + 1, (int) ((backing->sourceStart + secondsPerPixel * (pixel + 1)) / total * pairs));
            auto low = 0.0f;
            auto high = 0.0f;

            for (auto pair = juce::jmax (0, from); pair < juce::jmin (pairs, to); ++pair)
            {
                low = juce::jmin (low, backing->peaks[(size_t) pair].first);
                high = juce::jmax (high, backing->peaks[(size_t) pair].second);
            }

            const auto top = middle - juce::jlimit (0.0f, 1.0f, high) * half;
            const auto bottom = middle - juce::jlimit (-1.0f, 0.0f, low) * half;
            g.fillRect (area.getX() + (float) pixel, top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }

    g.setColour (theme::ink);
    g.setFont (theme::font (11.0f));
    g.drawText (backing->name, bounds.reduced (5.0f, 2.0f), juce::Justification::centredLeft, true);
}

template <typename Processor>
void ClipTimelineComponent<Processor>::drawPlayHead (juce::Graphics& g) const
{
    const auto& transport = snapshot.transport;

    if (! snapshot.available || ! transport.hasSamplePosition || transport.sampleRate <= 0.0)
        return;

    const auto x = xForSeconds ((double) transport.samplePosition / transport.sampleRate);
    g.setColour (transport.isPlaying ? theme::ink : theme::muted);
    g.fillRect (x - 0.75f, 0.0f, 1.5f, (float) getHeight());
}

template class ClipTimelineComponent<AudioPluginAudioProcessor>;
