#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace teqo
{
class WorkspaceCommandTable;

// What the portrait commands use of the editor: its clip view, its portrait cache and the last
// portrait address it asked for. The editor implements it; tests use recording fakes. Message
// thread.
class ResultPortraitEditor
{
public:
    virtual ~ResultPortraitEditor() = default;

    // The result name the clip view shows, and showing a name with an image there
    // (AudioVisualizerComponent::setResultVoice).
    virtual juce::String shownResultName() const = 0;
    virtual void showResultVoice (const juce::String& name, const juce::Image& image) = 0;

    // The address of the last result portrait asked for; the editor keeps it.
    virtual juce::String& lastResultPortraitUrl() = 0;

    // The portrait cache (WorkspacePortraitCache): the decoded image of an address, the portrait
    // of a voice (its exact name, else the part before " - "), each a null image when there is
    // none; and a fetch of a portrait from under the allowed roots, whose image comes to
    // `onImage` on the message thread.
    virtual juce::Image cachedPortrait (const juce::String& url) = 0;
    virtual juce::Image portraitForVoice (const juce::String& name) = 0;
    virtual void requestPortrait (const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                                  std::function<void (const juce::Image&)> onImage) = 0;

    // The built-in artwork of "Clone" and "Choir Builder" (featureResultArtwork); a null image
    // for any other name.
    virtual juce::Image featureResultArtwork (const juce::String& name) = 0;
};

// "resultPortrait" shows the current result's voice on the clip view with the best portrait at
// hand and fetches its portrait; "preloadResultPortrait" fetches the portrait of any voice ahead.
// Both behind both gates; an empty name, a name that is not the current result's ("resultPortrait"
// only), no address, or the same cached portrait again end quietly, a fetch with a forced
// publish.
void addPortraitCommands (WorkspaceCommandTable& table);
} // namespace teqo
