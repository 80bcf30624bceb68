#pragma once

#include "tests/workspace/RecipeTestValues.h"
#include "workspace/PluginWorkspaceState.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Valid recipe parts and small JSON helpers shared by the workspace state tests.
namespace teqo::test
{
// One-line JSON text of a value, "null" for void (as the state's own comparisons write it).
inline juce::String jsonText (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

inline std::vector<std::string> keysOf (const juce::var& object)
{
    std::vector<std::string> keys;

    if (auto* dynamic = object.getDynamicObject())
        for (auto& property : dynamic->getProperties())
            keys.push_back (property.name.toString().toStdString());

    return keys;
}

inline juce::var validClone()
{
    return minimalClone();
}

inline juce::var validModelReference()
{
    return json (R"({"id": 42, "revision": 3})");
}

inline juce::var validHarmonyStack()
{
    return json (R"({"scale": "Cmaj", "parts": [{"interval": 4, "takes": 1}], "width": 0.5})");
}

inline juce::var validCleanup()
{
    return json (R"({"breath_reduction_db": 6})");
}

inline juce::var validSourceCleanup()
{
    return json (R"({"denoise": true, "dereverb": false})");
}

inline juce::var validGroup()
{
    return json (R"({"mode": "doubles", "count": 2, "takes_per_singer": 1, "seed": 7, "timing_ms": 10,
                     "pitch_cents": 5, "breath_reduction_db": 6, "deess_db": 0})");
}

inline juce::var validChoir()
{
    return json (R"({"ensemble": "mixed", "width": 0.5, "seed": 3, "voices": [
                       {"voice": "Alto", "model_reference": {"id": 1, "revision": 1}, "transpose": 0},
                       {"voice": "Bass", "model_reference": {"id": 2, "revision": 1}, "transpose": -12}]})");
}

inline juce::var validQualitySelection()
{
    return json (R"({"quality": "hq", "qualityQuote": {"mode": "clone", "additional_credits_per_second": 3, "rate_revision": 2}})");
}

inline juce::var validRecordedVocalQuote()
{
    return json (R"({"credits_per_second": 5, "revision": 1})");
}

// A state with every recipe part, a result, a presentation, records and a prompt.
inline void fillState (PluginWorkspaceState& state)
{
    state.setConfigured (true);
    state.setHarmonyStack (validHarmonyStack());
    state.setCleanup (validCleanup());
    state.setSourceCleanup (validSourceCleanup(), true);
    state.setRecordedVocalQuote (validRecordedVocalQuote());
    state.setProcessingQuality (validQualitySelection());
    state.setGroup (validGroup());
    state.setClone (validClone());
    state.setChoir (validChoir());
    state.setModelReference (validModelReference());
    state.setResultSettings (json (R"({"voice": "Nova", "transpose": 2, "timing": 1.5})"));

    auto presentation = json (R"({"view": "history", "historyPage": 2})");
    presentation.getDynamicObject()->setProperty ("clipId", state.getClipId());
    state.setPresentation (presentation);

    state.remember (json (R"({"id": "job-1", "revision": 1, "state": "succeeded", "created_at": "2026-01-02T10:00:00Z",
                              "settings": {"voice": "Nova"}})"));
    state.rememberLocalClip (json (R"({"id": "clip-1", "resultPath": "/tmp/a.wav"})"));
    state.rememberLocalResult ("job-1", json (R"({"id": "clip-1", "resultPath": "/tmp/a.wav",
                                                  "resultSettings": {"voice": "Nova"}})"));

    const std::scoped_lock sl (state.lock);
    state.preserveSetupFromClipId = "previousclip";
    state.inheritedHistoryJobs = json (R"(["job-0"])");
}
} // namespace teqo::test
