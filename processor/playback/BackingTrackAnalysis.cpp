#include "processor/playback/BackingTrackAnalysis.h"

#include <cmath>

namespace teqo
{
namespace
{
bool isKnownKey (const BackingTrackAnalysis& analysis)
{
    return analysis.key >= 0 && analysis.key <= 11 && (analysis.scale == "maj" || analysis.scale == "min");
}
} // namespace

juce::var BackingTrackAnalysis::state() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("revision", revision);
    object->setProperty ("bpm", bpm);
    object->setProperty ("tempoConfidence", tempoConfidence);
    object->setProperty ("key", key);
    object->setProperty ("scale", scale);
    object->setProperty ("keyConfidence", keyConfidence);
    object->setProperty ("keyCandidate", keyCandidate);
    object->setProperty ("notice", notice);
    return juce::var (object.get());
}

bool BackingTrackAnalysis::current (const juce::var& saved)
{
    return saved["revision"].toString() == revision && saved["notice"].toString().isEmpty();
}

bool BackingTrackAnalysis::reliableKey() const
{
    return isKnownKey (*this) && std::isfinite (keyConfidence) && keyConfidence >= 0.8;
}

bool BackingTrackAnalysis::hasKeySuggestion() const
{
    if (reliableKey())
        return true;

    return isKnownKey (*this) && keyCandidate && std::isfinite (keyConfidence)
        && keyConfidence >= 0.25 && keyConfidence <= 1.0;
}
} // namespace teqo
