#pragma once

#include "workspace/PluginWorkspaceState.h"
#include "workspace/ProcessingRequestGate.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

// Fakes of the processor and the editor as the processing request gate sees them. Free of the
// test framework, so that fuzz targets can use them too.
namespace teqo::test
{
// A processor as the gate sees it: every value it reads, and a count of what it changes.
template <typename Base>
class FakeGateProcessorOf : public Base
{
public:
    bool activateAraEditorSession() override { return araSessionOpens; }
    juce::String accountToken() const override { return account; }
    bool serviceAvailable() const override { return available; }
    bool isProcessing() const override { return processing; }
    bool isCapturing() const override { return capturing; }
    bool isStandaloneRecordStarting() const override { return recordStarting; }
    bool isCaptureArmed() const override { return armed; }
    bool isRecordRequested() const override { return recordRequested; }
    bool isBoundToAra() const override { return boundToAra; }
    bool isSourceSyncing() const override { return syncing; }
    bool isStandaloneMainProcessor() const override { return standaloneMain; }
    std::pair<int, int> sourceRange() const override { return range; }
    double clipPositionSampleRate() const override { return rate; }
    double clipSourceStart() const override { return sourceStart; }
    juce::String voice() const override { return voiceName; }
    bool sourceTuningReady() const override { return tuningReady; }
    SourceTuningSettings effectiveSourceTuning() const override { return tuning; }
    double transpose() const override { return transposeValue; }
    double timing() const override { return timingValue; }
    bool hasProcessedResult() const override { return processedResult; }
    bool resultCoversView() const override { return coversView; }
    bool resultRangeComplete() const override { return rangeComplete; }
    juce::String processedRecordingFilePath() const override { return resultPath; }
    ProcessingGateProcessor::CloneAccess cloneAccess() const override { return clone; }
    juce::var processingAccess() const override { return access; }
    void refreshRecordingLimit() override { ++limitRefreshes; }
    int recordingLimitSeconds() const override { return limitSeconds; }
    void setCps (int creditsPerSecond) override { cps = creditsPerSecond; }
    void rememberLocalClip() override { ++localClipsRemembered; }
    void stopStandaloneClip() override { ++playbackStops; }
    PluginWorkspaceState& workspaceState() override { return state; }

    // A clip of this many seconds at the clip rate.
    void setClipSeconds (double seconds) { range = { 0, static_cast<int> (std::llround (seconds * rate)) }; }

    bool araSessionOpens = true;
    juce::String account { "token" };
    bool available = true;
    bool processing = false, capturing = false, recordStarting = false, armed = false, recordRequested = false;
    bool boundToAra = false, syncing = false, standaloneMain = false;
    std::pair<int, int> range { 0, 441000 };
    double rate = 44100.0;
    double sourceStart = 0.0;
    juce::String voiceName { "Nova" };
    bool tuningReady = true;
    SourceTuningSettings tuning;
    double transposeValue = 0.0, timingValue = 0.0;
    bool processedResult = false, coversView = true, rangeComplete = false;
    juce::String resultPath;
    ProcessingGateProcessor::CloneAccess clone { true, 20, 3, true, 12, {}, {}, false, 0, {} };
    juce::var access;
    int limitSeconds = 90;

    int limitRefreshes = 0;
    int cps = -7;
    int localClipsRemembered = 0;
    int playbackStops = 0;
    PluginWorkspaceState state;
};

// An editor as the gate sees it, recording what the gate asks of it.
template <typename Processor>
class FakeGateEditorOf : public ProcessingGateEditor
{
public:
    ProcessingGateProcessor& gateProcessor() override { return processor; }
    bool signedIn() const override { return isSignedIn; }
    juce::String signedInToken() const override { return token; }
    void setStatusText (const juce::String& text) override { statusText = text; }
    void publish (bool force) override { publishes.push_back (force); }

    bool ensureCloneReference (const juce::var& clone, std::function<void (ProcessingGateEditor&)> continuation) override
    {
        referenceRequests.push_back (clone);

        if (referenceReady)
            return true;

        pendingUpload = std::move (continuation);
        return false;
    }

    void fireProcessAction() override { ++actions; }

    Processor processor;
    bool isSignedIn = true;
    juce::String token { "token" };
    bool referenceReady = true;

    juce::String statusText;
    std::vector<bool> publishes;
    std::vector<juce::var> referenceRequests;
    std::function<void (ProcessingGateEditor&)> pendingUpload;
    int actions = 0;
};

using FakeGateProcessor = FakeGateProcessorOf<ProcessingGateProcessor>;
using FakeGateEditor = FakeGateEditorOf<FakeGateProcessor>;
} // namespace teqo::test
