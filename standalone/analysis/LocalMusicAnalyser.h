#pragma once

#include "processor/playback/BackingTrackAnalysis.h"
#include "standalone/analysis/MusicAnalysisModel.h"

#include <memory>
#include <optional>

namespace teqo
{
// Finds the tempo and key of a backing track on this machine: a beat model reads log-mel
// spectrograms of up to three 29.7 s windows, a key model constant-Q spectrograms of up to three
// 20 s windows and, when those do not settle the key, one long context window. The feature
// tables and the models come from the folder "AnalysisModels". Runs on the backing-track
// loader's thread; takes no lock. In the plug-in it only says where the analysis is available.
class LocalMusicAnalyser final : public BackingTrackAnalyser
{
public:
    struct Options
    {
        juce::File modelFolder;              // empty: "AnalysisModels" beside the running program
        MusicAnalysisModelLoader loadModel;  // empty: this platform's signal-processing models
        std::optional<bool> plugIn;          // empty: whether the running deliverable is the plug-in
    };

    static constexpr const char* plugInNotice =
        "Automatic tempo and key analysis is available in the Mac standalone. Set them manually here.";
    static constexpr const char* filesNotice = "Local analysis files are unavailable. Set tempo and key manually.";
    static constexpr const char* tempoModelNotice = "Local tempo analysis could not start. Set Delay tempo manually.";
    static constexpr const char* keyModelNotice = "Local key analysis could not start. Keep tuning settings manual.";
    static constexpr const char* tempoFailedNotice = "Tempo analysis could not finish. Set Delay tempo manually.";
    static constexpr const char* keyFailedNotice = "Key analysis could not finish. Keep tuning settings manual.";

    LocalMusicAnalyser();
    explicit LocalMusicAnalyser (Options options);
    ~LocalMusicAnalyser() override;

    // The tempo and key of the track; the default analysis when the track is too short, silent
    // or at an unusable rate, or when keepGoing turns false. Loader thread.
    BackingTrackAnalysis analyse (const juce::AudioBuffer<float>& buffer,
                                  double sampleRate,
                                  const std::function<bool()>& keepGoing) override;

    // "AnalysisModels" beside the running program. Any thread.
    static juce::File defaultModelFolder();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace teqo
