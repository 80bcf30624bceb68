#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace teqo
{
// One loaded analysis model: a prediction from one float input to one float output, each named
// as the model names them. Used on the analysis thread only.
class MusicAnalysisModel
{
public:
    virtual ~MusicAnalysisModel() = default;

    // Runs the model on `data`, laid out row-major in `shape`, as the input `inputName`, and
    // returns its output `outputName`; empty on any failure.
    virtual std::vector<float> predict (const juce::String& inputName,
                                        const std::vector<int>& shape,
                                        const std::vector<float>& data,
                                        const juce::String& outputName) = 0;
};

// Loads the compiled model stored at a path of the model folder; null when it cannot.
using MusicAnalysisModelLoader = std::function<std::unique_ptr<MusicAnalysisModel> (const juce::File& compiledModel)>;
} // namespace teqo
