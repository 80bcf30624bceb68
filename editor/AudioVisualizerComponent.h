#pragma once

#include "editor/NativeClipControls.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioPluginAudioProcessor;
template <typename Processor>
class ClipTimelineComponent;

namespace teqo
{
class WorkspaceFileDrop;

// The lowest and highest sample of each column of a waveform, over all channels.
struct WaveformPeaks
{
    std::vector<float> minimum;
    std::vector<float> maximum;

    int columns() const noexcept { return (int) minimum.size(); }
};

// Reduces `length` samples from `start` of every channel to `columns` columns; a range outside the
// buffer is cut to it, and non-finite samples count as silence. Pure; any thread.
WaveformPeaks reduceWaveform (const juce::AudioBuffer<float>& audio, int start, int length, int columns);
} // namespace teqo

// The native clip view of the editor's strip: the clip's waveform (the source, with the
// processed result over it as far as the blend lets it be heard), a processing glow and the
// clip's selection. Apart from its play button, which starts and stops standalone playback and
// then tells the editor, it changes nothing in the processor by itself: selection, blend,
// export and dropped files go out through the editor's hooks. The waveform is reduced on a
// thread of its own. Message thread, apart from that reduction.
class AudioVisualizerComponent final : public juce::Component,
                                       public juce::FileDragAndDropTarget,
                                       private juce::Timer
{
public:
    using Trace = std::function<void (const juce::String&)>;

    // Builds the view and starts its 10 Hz timer; reads the system's reduced-motion setting once.
    AudioVisualizerComponent (AudioPluginAudioProcessor& processor, Trace trace, bool systemReducesMotion);
    ~AudioVisualizerComponent() override;

    //==============================================================================
    // The editor's hooks; the view calls them from its handlers.
    std::function<void()> onClipClicked;
    std::function<void()> onTimelineClipOpened;
    std::function<void (bool original)> setComparisonOriginal;
    std::function<void (float blend)> setClipBlend;
    std::function<void()> onBlendGestureEnded;
    std::function<void()> onExport;
    std::function<void()> onPlaybackToggled;
    // While this is empty the view takes no dropped audio file.
    std::function<void (const juce::File&)> importAudioFile;
    std::function<void (const juce::File&)> importBackingFile;
    // No file is taken while the drawer is showing.
    std::function<bool()> isDrawerShowing;
    // The clip timeline changed the processor: a move, a removal, a seek or a refusal to show.
    std::function<void()> onTimelineChanged;

    //==============================================================================
    // Refreshes: the playback controls, the waveform (reduced again when `rebuild` or when the
    // audio changed), the processing glow and the frame clock.
    void updatePlaybackSelector();
    void updateWaveformCache (bool rebuild);
    void updateAnimation();
    void synchroniseFrameClock();
    // Refreshes the clip timeline while the view shows, and shows it while it has clips.
    void updateAraTimeline();

    // A take starts: the waveform being reduced and the one drawn go.
    void resetForNewRecording();

    // Keeps the native drop view over the view while it shows, placed on its bounds and taking
    // files while an import may start; takes it away when the view leaves the screen.
    void updateNativeFileDrop();
    bool isNativeFileDropAttached() const noexcept;
    bool isFileDragHovering() const noexcept { return fileDragHovering; }

    // Asks the clip timeline to remove the placed backing track; nothing outside the standalone
    // main instance. True when it asked.
    bool removeTimelineBacking();

    // Every take of the timeline, laid over the clip view while there are any.
    ClipTimelineComponent<AudioPluginAudioProcessor>& clipTimeline() noexcept { return *timeline; }

    // Everything refreshed and repainted.
    void markDirty();

    // Whether a dropped file may become a new clip now: in the standalone program without ARA,
    // nothing recording, armed or waiting for the microphone, not processing (unless this is the
    // standalone main instance) and the import hook installed.
    bool canImportAudioFile() const;

    // Marks the clip selected; its accessible title follows.
    void setClipSelected (bool selected);
    bool isClipSelected() const noexcept { return clipSelected; }

    // The user's reduced-motion preference; with it, or with the system's setting read at
    // construction, the glow jumps to its target instead of easing.
    void setReducedMotion (bool reduced);
    bool reducedMotionPreference() const noexcept { return reducedMotion; }
    bool isMotionReduced() const noexcept { return reducedMotion || systemReducesMotion; }

    // The glow's shown value jumps to its target now.
    void settleAnimation();

    // The clip length limit drawn on the clip, in seconds; none clears it.
    void setClipDurationLimit (std::optional<int> seconds);
    std::optional<int> getClipDurationLimit() const noexcept { return durationLimit; }

    // The voice of the shown result and its portrait; both empty hide them.
    void setResultVoice (const juce::String& name, const juce::Image& portrait);
    const juce::String& getResultVoice() const noexcept { return resultVoice; }

    // Set while the view sits in the editor's native strip.
    void setWorkspaceStrip (bool inStrip) noexcept { workspaceStrip = inStrip; }
    bool isInWorkspaceStrip() const noexcept { return workspaceStrip; }

    // Counts changes the editor made to the view.
    void advanceChangeCounter() noexcept { ++changeCounter; }
    std::uint64_t getChangeCounter() const noexcept { return changeCounter; }

    // The waveform now drawn, and how many reductions were started.
    const teqo::WaveformPeaks& getWaveform() const noexcept { return waveform; }
    std::uint64_t getReductionCount() const noexcept { return reductionsStarted; }

    double shownProcessingGlow() const noexcept { return glow; }

    // The playback bar: the play button, the blend control and the comparison and export
    // buttons (the export menu opens at the export button).
    NativeClipPlayButton& playControl() noexcept { return playButton; }
    NativeClipPlaybackSelector& playbackSelector() noexcept { return selector; }
    NativeClipComparisonButton& comparisonControl() noexcept { return comparisonButton; }
    NativeClipExportButton& exportControl() noexcept { return exportButton; }
    juce::Component* exportButtonArea() noexcept { return &exportButton; }

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The 10 Hz refresh.
    void startRefreshTimer() { startTimerHz (timerHz); }
    void stopRefreshTimer() { stopTimer(); }
    bool isRefreshTimerRunning() const { return isTimerRunning(); }

    static constexpr int timerHz = 10;
    static constexpr int barHeight = 28;

private:
    void timerCallback() override;
    juce::File firstAudioFile (const juce::StringArray& files) const;
    bool holdsClip() const;

    // What the drawn waveform was reduced from; a different one asks for a new reduction.
    struct Source
    {
        std::int64_t samples = -1;
        std::uint64_t processedGeneration = 0;
        bool processed = false;
        int columns = 0;

        bool operator== (const Source& other) const noexcept
        {
            return samples == other.samples && processedGeneration == other.processedGeneration
                && processed == other.processed && columns == other.columns;
        }
    };

    // Whether standalone playback runs or waits for tuned audio to start.
    bool playbackRunning() const;
    // Shows the play button in the standalone program, enabled while playback can start or stop.
    void updatePlayButton();
    // The play button: starts or stops standalone playback, then tells the editor.
    void togglePlayback();

    Source currentSource() const;
    void startReduction (const Source& source);

    AudioPluginAudioProcessor& processor;
    Trace trace;
    NativeClipPlaybackSelector selector;
    NativeClipPlayButton playButton;
    NativeClipComparisonButton comparisonButton;
    NativeClipExportButton exportButton;
    const bool systemReducesMotion;
    bool reducedMotion = false;
    bool clipSelected = false;
    bool blendDragOpen = false;
    bool workspaceStrip = false;
    std::optional<int> durationLimit;
    juce::String resultVoice;
    juce::Image resultPortrait;
    std::uint64_t changeCounter = 0;

    double glow = 0.0;
    double glowTarget = 0.0;
    double lastFrameMs = 0.0;

    teqo::WaveformPeaks waveform;
    teqo::WaveformPeaks processedWaveform;
    Source drawnSource;
    Source requestedSource;
    std::uint64_t reductionsStarted = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> reductionGeneration = std::make_shared<std::atomic<std::uint64_t>> (0);
    juce::ThreadPool reductionPool { juce::ThreadPoolOptions {}.withThreadName ("TEQO waveform").withNumberOfThreads (1) };
    std::unique_ptr<ClipTimelineComponent<AudioPluginAudioProcessor>> timeline;
    std::unique_ptr<teqo::WorkspaceFileDrop> nativeDrop;
    bool fileDragHovering = false;

    // Imports the first audio file of a drop the drop view took.
    void importDroppedFiles (const juce::StringArray& files);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualizerComponent)
};
