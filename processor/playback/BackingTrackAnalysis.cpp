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

BackingTrackAnalysis BackingTrackAnalysis::fromSaved (const juce::var& saved)
{
    const auto number = [&saved] (const char* property)
    {
        const auto& value = saved[property];
        return value.isVoid() || value.isUndefined() ? 0.0 : (double) value;
    };

    BackingTrackAnalysis analysis;
    analysis.bpm = number ("bpm");
    analysis.tempoConfidence = number ("tempoConfidence");
    analysis.keyConfidence = number ("keyConfidence");

    if (! std::isfinite (analysis.bpm) || ! std::isfinite (analysis.tempoConfidence) || ! std::isfinite (analysis.keyConfidence))
        return {};

    // A key far outside int range would make the conversion undefined; it is no key anyway.
    const auto& savedKey = saved["key"];
    const auto keyNumber = savedKey.isVoid() || savedKey.isUndefined() ? -1.0 : (double) savedKey;
    analysis.key = std::isfinite (keyNumber) && std::abs (keyNumber) < 1.0e9 ? (int) keyNumber : -1;
    analysis.scale = saved["scale"].toString();
    analysis.notice = saved["notice"].toString();
    analysis.keyCandidate = saved["keyCandidate"].isBool() && (bool) saved["keyCandidate"];
    return analysis;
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
