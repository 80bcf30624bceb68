#pragma once

#include "standalone/analysis/MusicAnalysisModel.h"

#include <vector>

namespace teqo
{
// The tempo and key models of this platform: signal processing that reads the same inputs and
// gives the same outputs as trained models would, so that the analysis around them runs
// unchanged.
//
// The tempo model reads "mel" [1, 1500, 128] and gives "beats", one logit per frame: an onset
// strength curve from the log-mel frames, a tempo from its autocorrelation (40 to 240 bpm,
// preferring tempos near 120), beats placed on it by dynamic programming, and logits that grow
// with how far the beats rise above the rest of the onset curve, so that noise gets none above
// zero. A beat at frame f is reported at f + 6, where the analysis's beat picking looks for it.
//
// The key model reads "cqt" [1, 1, 105, frames] and gives "keys", 24 logits in the key
// decision's class order: the chroma folded from the constant-Q bins, correlated with major and
// minor key profiles.

// Loads one of the two models from its file, which must hold exactly that model's description
// (analysisModels::tempoModelDescription or keyModelDescription); null otherwise. Any thread.
std::unique_ptr<MusicAnalysisModel> loadSignalAnalysisModel (const juce::File& compiledModel);

// The tempo model's 1500 beat logits for a 1500 × 128 log-mel spectrogram (frame-major). Pure.
std::vector<float> signalBeatLogits (const std::vector<float>& mel);

// The key model's 24 logits for a 105-bin constant-Q spectrogram (bin-major) of `frames`
// frames. Pure.
std::vector<float> signalKeyLogits (const std::vector<float>& cqt, int frames);
} // namespace teqo
