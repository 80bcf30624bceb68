#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class AudioPluginAudioProcessor;

namespace teqo
{
inline constexpr const char* clipChangedResultNotice = "This clip changed. Export its current result again.";
inline constexpr const char* clipChangedOriginalNotice = "This clip changed. Export its current original again.";
inline constexpr const char* resultEncodeNotice = "Could not prepare this result for export. Please try again.";
inline constexpr const char* originalEncodeNotice = "Could not prepare the original audio. Try again.";
inline constexpr const char* unwritableNotice = "Could not save this file. Choose a writable folder and try again.";

// The name the result dialog suggests: the result's voice ("TEQO" when empty) cut to 100
// characters, + " result.wav", made a legal file name. Pure.
juce::String exportResultFileName (const juce::String& voice);

// What the export actions need of the editor.
class ExportEditor
{
public:
    virtual ~ExportEditor() = default;

    struct MenuItem
    {
        int id;
        juce::String text;
        bool enabled;
    };

    virtual bool signedInWithProcessorAccount() = 0;
    virtual void setNotice (const juce::String& text) = 0;
    // Sends the page state at once when the page exists.
    virtual void publishNow() = 0;
    virtual void updateWorkspaceAccess() = 0;
    // Opens the editor's one save dialog (a new one replaces an older one) for "*.wav" in the
    // documents folder, asking before overwriting; chosen is empty when cancelled. The
    // completion is dropped when the editor goes.
    virtual void openSaveDialog (const juce::String& title, const juce::String& fileName,
                                 std::function<void (const juce::File& chosen)> completion) = 0;
    // Shows the export menu at the export button; the answer is the chosen id, 0 when dismissed.
    virtual void showExportMenu (const std::vector<MenuItem>& items, std::function<void (int id)> answer) = 0;
};

// The capture timeline's export job and playability, which the standalone exports go through.
struct TimelineExportLink
{
    std::function<bool()> exportRunning;
    std::function<void()> cancelExport;
    // Starts rendering the whole timeline (empty clip id) or one clip's result into the file;
    // a non-empty answer is the refusal to show.
    std::function<juce::String (const juce::File&, const juce::String& clipId)> beginExport;
    std::function<double()> playbackLength;
    std::function<bool()> canPlayTimeline;
    std::function<bool()> canExportSelectedClip;
};

// The export button and the three exports of the editor; the editor's members forward here.
// Message thread.
class ExportActions
{
public:
    ExportActions (AudioPluginAudioProcessor& processor, ExportEditor& editor, TimelineExportLink timeline);

    void showExportMenu();
    void exportWorkspaceResult();
    void exportStandaloneTimeline();
    void exportWorkspaceOriginal();

    // The plug-in's own writes once a dialog chose a file: the current result or original of
    // the clip `clipId`, or the notice why not. Message thread.
    juce::String writeResult (const juce::File& chosen, const juce::String& clipId);
    juce::String writeOriginal (const juce::File& chosen, const juce::String& clipId);

private:
    bool takeBusy() const;

    AudioPluginAudioProcessor& processor;
    ExportEditor& editor;
    const TimelineExportLink timeline;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExportActions)
};
} // namespace teqo
