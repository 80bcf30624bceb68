#pragma once

#include "standalone/StandaloneSessions.h"
#include "tests/standalone/sessions/SessionTestSupport.h"

#include <functional>

namespace teqo::test
{
// The processor as the session controller sees it, held as a plain state tree that tests change,
// with every flag the controller reads and a record of what it was asked. Message thread.
class FakeSessionHost final : public SessionHost
{
public:
    juce::ValueTree state = sessions::stateTree ({ { "voice", "Alto" } });

    // Changes the workspace as the processor would, announcing it to the controller.
    void change (const char* property, const juce::var& value)
    {
        state.setProperty (property, value, nullptr);

        if (listener != nullptr)
            listener->audioProcessorChanged (nullptr, juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }

    void addListener (juce::AudioProcessorListener& l) override { listener = &l; }
    void removeListener (juce::AudioProcessorListener&) override { listener = nullptr; }

    juce::MemoryBlock saveState() override
    {
        ++saves;
        return sessions::blobOf (state);
    }

    void loadState (const juce::MemoryBlock& blob) override
    {
        ++loads;
        state = StandaloneSessionFile::decode (blob);

        if (onLoad != nullptr)
            onLoad (*this);
    }

    juce::Identifier stateType() override { return "TeqoParameters"; }
    std::vector<std::pair<juce::String, float>> parameterDefaults() override { return { { "timing", 0.0f }, { "transpose", 0.0f }, { "blend", 1.0f } }; }

    bool editOpen() override { return edit; }

    void closeOpenEdit() override
    {
        if (std::exchange (edit, false))
            ++editsClosed;
    }

    bool recording() override { return isRecording; }
    bool capturing() override { return isCapturing; }

    void finishCapture() override
    {
        isCapturing = false;
        ++captureFinishes;
        state.setProperty ("finishedTakes", captureFinishes, nullptr);
    }

    bool replacementStaged() override { return staged; }
    bool processing() override { return isProcessing; }
    bool hasClipSource() override { return clipSource; }
    void stopPlayback() override { ++playbackStops; }
    Timeline timeline() override { return { takes, takeJob }; }
    bool exportRunning() override { return exporting; }
    bool backingLoading() override { return loading; }
    bool backingImporting() override { return importing; }

    void pollBacking() override
    {
        if (loading && --pollsUntilLoaded <= 0)
            loading = false;
    }

    juce::var backingSnapshot() override { return backing; }
    void setSessionCommandHandler (std::function<void (const juce::var&)> h) override { handler = std::move (h); }
    void setSessionDocument (const juce::var& d) override { document = d; }
    juce::var sessionDocument() override { return document; }

    juce::AudioProcessorListener* listener = nullptr;
    std::function<void (const juce::var&)> handler;
    juce::var document;
    std::function<void (FakeSessionHost&)> onLoad;

    int saves = 0, loads = 0, editsClosed = 0, captureFinishes = 0, playbackStops = 0;
    bool edit = false, isRecording = false, isCapturing = false, staged = false, isProcessing = false, clipSource = false;
    int takes = 0;
    bool takeJob = false, exporting = false;
    bool loading = false, importing = false;
    int pollsUntilLoaded = 0;
    juce::var backing;
};
} // namespace teqo::test
