// The editor's preferences file and its window sizes.

#include "editor/PluginEditor.h"

bool AudioPluginAudioProcessorEditor::isStandaloneMainInstance() const
{
    return audioProcessor.isStandaloneMainProcessor();
}

juce::var AudioPluginAudioProcessorEditor::readPreferences() const
{
    return teqo::editorPreferences::readPreferences (teqo::editorPreferences::preferencesFile());
}

void AudioPluginAudioProcessorEditor::setPreference (const juce::String& name, const juce::var& value)
{
    // A failed write is not reported: the editor keeps the new value for its own life.
    teqo::editorPreferences::setPreference (teqo::editorPreferences::preferencesFile(), name, value);
}

void AudioPluginAudioProcessorEditor::onSizeSelected (int id)
{
    setPreference ("sizeID", id);
    sizeId = id;
    const auto size = teqo::editorPreferences::editorSize (id, isStandaloneMainInstance());
    setBounds (getX(), getY(), size.width, size.height);
    updateConstrainer();
    resized();
}

void AudioPluginAudioProcessorEditor::updateConstrainer()
{
    const auto limits = teqo::editorPreferences::resizeLimits (isStandaloneMainInstance());
    constrainer.setSizeLimits (limits.minimumWidth, limits.minimumHeight, limits.maximumWidth, limits.maximumHeight);
}
