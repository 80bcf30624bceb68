#include "processor/playback/VocalLaneSettings.h"

#include <array>
#include <cmath>

namespace teqo
{
namespace
{
constexpr std::array<const char*, VocalLaneSettings::numberOfNotes> noteNames {
    "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8D", "1/8T"
};

constexpr std::array<double, VocalLaneSettings::numberOfNotes> noteBeats { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.75, 1.0 / 3.0 };

float readNumber (const juce::var& state, const juce::Identifier& key, float fallback)
{
    return (float) (double) state.getProperty (key, (double) fallback);
}
} // namespace

VocalLaneSettings VocalLaneSettings::from (const juce::var& state)
{
    const VocalLaneSettings defaults;
    VocalLaneSettings settings;
    settings.volume = readNumber (state, "volume", defaults.volume);
    settings.reverb = readNumber (state, "reverb", defaults.reverb);
    settings.delay = readNumber (state, "delay", defaults.delay);
    settings.tempo = readNumber (state, "tempo", defaults.tempo);
    settings.feedback = readNumber (state, "feedback", defaults.feedback);
    settings.decay = readNumber (state, "decay", defaults.decay);

    const auto note = noteIndexOf (state.getProperty ("note", noteId (defaults.noteIndex)).toString());
    settings.noteIndex = note >= 0 ? note : defaults.noteIndex;

    if (! settings.isValid())
        return defaults;

    return settings.clamped();
}

double VocalLaneSettings::beats (int index) noexcept
{
    return noteBeats[(size_t) juce::jlimit (0, numberOfNotes - 1, index)];
}

juce::var VocalLaneSettings::state() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("volume", (double) volume);
    object->setProperty ("reverb", (double) reverb);
    object->setProperty ("delay", (double) delay);
    object->setProperty ("tempo", (double) tempo);
    object->setProperty ("note", noteId (noteIndex));
    object->setProperty ("feedback", (double) feedback);
    object->setProperty ("decay", (double) decay);
    return juce::var (object.get());
}

int VocalLaneSettings::noteIndexOf (const juce::String& name)
{
    for (size_t i = 0; i < noteNames.size(); ++i)
        if (name == noteNames[i])
            return (int) i;

    return -1;
}

juce::String VocalLaneSettings::noteId (int index)
{
    return noteNames[(size_t) juce::jlimit (0, numberOfNotes - 1, index)];
}

bool VocalLaneSettings::isValid() const
{
    for (const auto value : { volume, reverb, delay, tempo, feedback, decay })
        if (! std::isfinite (value))
            return false;

    return noteIndex >= 0 && noteIndex < numberOfNotes;
}

VocalLaneSettings VocalLaneSettings::clamped() const
{
    VocalLaneSettings result;
    result.volume = juce::jlimit (0.0f, 1.0f, volume);
    result.reverb = juce::jlimit (0.0f, 1.0f, reverb);
    result.delay = juce::jlimit (0.0f, 1.0f, delay);
    result.tempo = juce::jlimit (minimumTempo, maximumTempo, tempo);
    result.noteIndex = juce::jlimit (0, numberOfNotes - 1, noteIndex);
    result.feedback = juce::jlimit (0.0f, maximumFeedback, feedback);
    result.decay = juce::jlimit (minimumDecay, maximumDecay, decay);
    return result;
}

VocalLaneSettings RealtimeVocalLane::load() const noexcept
{
    VocalLaneSettings settings;
    settings.volume = volume.load();
    settings.reverb = reverb.load();
    settings.delay = delay.load();
    settings.tempo = tempo.load();
    settings.noteIndex = noteIndex.load();
    settings.feedback = feedback.load();
    settings.decay = decay.load();
    return settings;
}

bool RealtimeVocalLane::store (const VocalLaneSettings& settings) noexcept
{
    const auto tempoChanged = ! juce::exactlyEqual (tempo.load(), settings.tempo);

    if (tempoChanged)
        revision.fetch_add (1);

    volume.exchange (settings.volume);
    reverb.exchange (settings.reverb);
    delay.exchange (settings.delay);
    tempo.exchange (settings.tempo);
    noteIndex.exchange (settings.noteIndex);
    feedback.exchange (settings.feedback);
    decay.exchange (settings.decay);
    return tempoChanged;
}
} // namespace teqo
