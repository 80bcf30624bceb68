#pragma once

#include "editor/LiveCaptureWaveform.h"
#include "processor/playback/BackingTrack.h"
#include "processor/timeline/TimelineRuler.h"
#include "processor/timeline/TimelineSnapshot.h"
#include "theme/WorkspacePrompt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Every clip of the processor's timeline on one native view: the recorded and imported takes of
// the standalone program (or the host's regions under ARA) at their places with their
// waveforms, the ruler's bars and beats, the play head, the backing lane and the take being
// recorded. It rebuilds itself from the processor's snapshot 60 times a second while it shows.
// A click selects a clip, a click on empty timeline moves the play head (the cue while
// playing), and a drag moves a take or trims either end of it. Waveforms are reduced on a
// thread of its own into the thumbnail store the processor shares between views. Message thread.
template <typename Processor>
class ClipTimelineComponent final : public juce::Component,
                                    private juce::Timer
{
public:
    explicit ClipTimelineComponent (Processor& processor);
    ~ClipTimelineComponent() override;

    // Called after a clip was selected, and after anything else the view changed in the
    // processor (a move, a removal, a refusal in the status message).
    std::function<void()> onClipOpened;
    std::function<void()> onTimelineChanged;

    // Takes a new snapshot and repaints when it differs from the one shown.
    void refresh();

    // Asks the user to confirm removing the selected take with this clip id, and removes it as
    // one undoable edit when confirmed; the take being recorded stops and is discarded instead.
    // Standalone main instance only; true when it asked.
    bool removeSelectedClip (const juce::String& clipId);

    // Asks the user to confirm removing the placed backing track, and removes it (undoable).
    // Standalone main instance only; true when it asked.
    bool requestRemoveBacking();

    // The open confirmation, if any.
    teqo::workspacePrompts::Prompt* openPrompt() const noexcept { return prompt.get(); }

    // What the view shows now.
    const teqo::AraTimelineSnapshot& shownSnapshot() const noexcept { return snapshot; }
    bool hasContent() const noexcept;
    const std::vector<teqo::AraTimelineTick>& shownTicks() const noexcept { return ticks; }
    bool showsBacking() const noexcept { return backing != nullptr; }
    const teqo::LiveCaptureWaveform& liveWaveform() const noexcept { return live; }

    // Where a clip of the shown snapshot lies on the view; empty when it is not shown.
    juce::Rectangle<float> clipBounds (std::uint64_t id) const;
    juce::Rectangle<float> backingBounds() const;
    // The x of a time on the view, and back.
    float xForSeconds (double seconds) const noexcept;
    double secondsForX (float x) const noexcept;

    // Whether the thumbnail of this waveform key is in the shared store.
    bool holdsThumbnail (const juce::String& waveformKey) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

    static constexpr int refreshHz = 60;
    static constexpr int rulerHeight = 18;
    static constexpr int backingLaneHeight = 30;
    static constexpr float edgeGrip = 6.0f;
    // Thumbnails keep at most this many peak pairs, whatever the take's length.
    static constexpr int thumbnailPairs = 2048;

private:
    enum class DragKind
    {
        none,
        move,
        trimStart,
        trimEnd
    };

    struct Drag
    {
        std::uint64_t id = 0;
        DragKind kind = DragKind::none;
        teqo::StandaloneClipRange before;
        teqo::StandaloneClipRange after;
        double audioLength = 0.0;
        bool moved = false;
    };

    void timerCallback() override;
    const teqo::AraTimelineClip* clipAt (juce::Point<float> position) const;
    DragKind dragKindAt (const teqo::AraTimelineClip& clip, juce::Point<float> position) const;
    teqo::StandaloneClipRange draggedRange (const Drag& drag, double deltaSeconds) const;
    juce::Rectangle<float> laneArea() const;
    juce::Rectangle<float> boundsFor (double start, double duration) const;
    juce::Rectangle<float> boundsOf (const teqo::AraTimelineClip& clip) const;
    void updateSpan();
    void requestThumbnails();
    void drawRuler (juce::Graphics&) const;
    void drawClip (juce::Graphics&, const teqo::AraTimelineClip&, juce::Rectangle<float>) const;
    void drawBacking (juce::Graphics&) const;
    void drawPlayHead (juce::Graphics&) const;
    void seekTo (double seconds);
    void report (const juce::String& message);
    void ask (const juce::String& title, const juce::String& message, const juce::String& confirm, std::function<void()> onConfirmed);
    void removeClip (const juce::String& clipId);
    void removeLiveTake (const juce::String& clipId);
    bool isStandaloneMain() const;

    Processor& processor;
    teqo::AraTimelineSnapshot snapshot;
    std::vector<teqo::AraTimelineTick> ticks;
    // The region sequences shown, one row each, in their order; one entry for takes.
    std::vector<std::int32_t> laneOrders;
    std::shared_ptr<const teqo::BackingTrackData> backing;
    teqo::LiveCaptureWaveform live;
    double recordedSeconds = 0.0;
    bool overLimit = false;
    double span = 10.0;
    std::optional<Drag> drag;
    std::shared_ptr<teqo::TimelineWaveformCache> thumbnails;
    std::set<juce::String> thumbnailsRequested;
    std::unique_ptr<teqo::workspacePrompts::Prompt> prompt;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::ThreadPool reductionPool { juce::ThreadPoolOptions {}.withThreadName ("TEQO timeline thumbnails").withNumberOfThreads (1) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipTimelineComponent)
};
