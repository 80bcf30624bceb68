#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace teqo
{
// Makes the drawer's audio settings view for a processor (nothing when the standalone holder
// does not run it); canChange is false while devices must not change. Set once at start-up by
// the standalone program; the plug-in leaves it empty. Message thread.
using StandaloneAudioSettingsFactory =
    std::function<std::unique_ptr<juce::Component> (juce::AudioProcessor&, std::function<bool()> canChange)>;

inline StandaloneAudioSettingsFactory& standaloneAudioSettingsFactory()
{
    static StandaloneAudioSettingsFactory made;
    return made;
}
} // namespace teqo
