#pragma once

// The contents of the analysis model folder, shared by the program that generates it at build
// time, the reader of its feature tables and the signal-processing models that serve as the
// tempo and key models. Plain C++: the generator links no JUCE.
namespace teqo::analysisModels
{
inline constexpr const char* folderName = "AnalysisModels";
inline constexpr const char* featuresFileName = "features.bin";
inline constexpr const char* tempoModelName = "BeatThisSmall0";
inline constexpr const char* keyModelName = "MusicalKeyCNN";
inline constexpr const char* compiledModelExtension = ".mlmodelc";

inline constexpr char featuresMagic[8] = { 'T', 'E', 'Q', 'O', 'M', 'A', '0', '1' };
inline constexpr int featuresFileLimit = 4194304;

// The log-mel front end: a 1024-point FFT at 22050 Hz (bins 0 to 512) into 128 bands.
inline constexpr int melFftSize = 1024;
inline constexpr int melBins = 513;
inline constexpr int melBands = 128;
inline constexpr double melRate = 22050.0;
inline constexpr double melLowestHz = 30.0;
inline constexpr double melHighestHz = 11000.0;

// The constant-Q front end: 105 bins in five groups. Our kernels give one bin per semitone,
// bin b at MIDI note cqtLowestNote + b (C1 upward), so bin b has pitch class b mod 12.
inline constexpr int cqtBins = 105;
inline constexpr int cqtGroups = 5;
inline constexpr int cqtLowestNote = 24;

// The compiled models are signal-processing stand-ins here. Each file holds exactly one of
// these descriptions, which name the model, its input and its output.
inline constexpr const char* tempoModelDescription =
    "TEQO analysis model\n"
    "name: BeatThisSmall0\n"
    "method: onset strength, tempo by autocorrelation, beats by dynamic programming\n"
    "input: mel 1 1500 128\n"
    "output: beats 1500\n";

inline constexpr const char* keyModelDescription =
    "TEQO analysis model\n"
    "name: MusicalKeyCNN\n"
    "method: chroma from constant-Q bins, correlated with major and minor key profiles\n"
    "input: cqt 1 1 105 frames\n"
    "output: keys 24\n";
} // namespace teqo::analysisModels
