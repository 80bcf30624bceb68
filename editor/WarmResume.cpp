#include "editor/WarmResume.h"

#include "editor/EditorPreferences.h"

namespace teqo::warmResume
{
namespace
{
juce::var copyOrNull (const juce::var& value)
{
    // A missing key is written as null, so every setup has all its keys.
    return value.isVoid() || value.isUndefined() ? juce::var() : value;
}

juce::var setupOf (const juce::var& presentation)
{
    auto setup = juce::var (new juce::DynamicObject());

    for (const auto* name : { "view", "query", "selectedTags", "sort", "libraryPage", "panelOpen", "pendingVoice", "wizard" })
        setup.getDynamicObject()->setProperty (name, copyOrNull (presentation[name]));

    return setup;
}
} // namespace

juce::String recipeWithoutResultPath (const juce::String& signature)
{
    auto parsed = editorPreferences::parseObject (signature);

    if (parsed.isVoid())
        return signature;

    parsed.getDynamicObject()->removeProperty ("resultPath");
    return juce::JSON::toString (parsed, true);
}

juce::String key (const KeyInput& input)
{
    auto object = juce::var (new juce::DynamicObject());
    auto* key = object.getDynamicObject();

    key->setProperty ("clip", input.clipId);
    key->setProperty ("recipe", input.araBound ? recipeWithoutResultPath (input.recipe) : input.recipe);

    if (input.araBound)
    {
        key->setProperty ("sourceSamples", input.sourceSamples);
        key->setProperty ("sourceRate", input.sourceRate);
        key->setProperty ("sourceStart", input.sourceStart);
        key->setProperty ("resultJob", input.resultJob);
        key->setProperty ("resultAvailable", input.resultAvailable);
        key->setProperty ("resultSamples", input.resultSamples);
        key->setProperty ("setup", setupOf (input.presentation));
    }
    else
    {
        key->setProperty ("source", input.source);
        key->setProperty ("jobGeneration", input.jobGeneration);
        key->setProperty ("captureGeneration", input.captureGeneration);
    }

    key->setProperty ("stage", input.stage);
    key->setProperty ("processing", input.processing);
    key->setProperty ("recording", input.recording);
    key->setProperty ("armed", input.armed);
    key->setProperty ("microphone", input.microphone);
    return juce::JSON::toString (object, true);
}

bool shouldPark (const ParkInput& input)
{
    return input.signedIn && input.editorToken.isNotEmpty() && input.processorToken == input.editorToken
        && input.presented && input.pageReusesEditor && input.workspaceOpen
        && ! input.importInProgress && ! input.referenceTransferInProgress;
}

bool shouldReclaim (const ReclaimInput& input)
{
    return input.signedIn && input.editorToken.isNotEmpty() && input.processorToken == input.editorToken
        && input.hostParked && input.parkedToken == input.editorToken
        && input.parkedAccountName == input.processorAccountName
        && input.parkedStateGeneration == input.processorStateGeneration;
}

bool presentationSurvives (bool presented, const juce::String& parkedKey, const juce::String& currentKey,
                           const juce::var& parkedPresentation)
{
    return presented && parkedKey == currentKey && parkedPresentation["checkout"].toString().isEmpty();
}

juce::var presentationObject (const Presentation& presentation)
{
    auto object = juce::var (new juce::DynamicObject());
    auto* fields = object.getDynamicObject();
    fields->setProperty ("width", presentation.width);
    fields->setProperty ("height", presentation.height);
    fields->setProperty ("notice", presentation.notice);
    fields->setProperty ("premium", presentation.premium);
    fields->setProperty ("drawer", presentation.drawer);
    fields->setProperty ("pendingPlan", presentation.pendingPlan);

    if (presentation.checkout.has_value())
        fields->setProperty ("checkout", *presentation.checkout);

    fields->setProperty ("account", presentation.account);

    return object;
}

bool isTooLongFileNotice (const juce::String& notice)
{
    return notice.startsWith ("File is too long. Choose audio of ") && notice.endsWith (" seconds or less.");
}

juce::String restoredNotice (const juce::var& notice)
{
    const auto text = notice.isVoid() ? juce::String() : notice.toString();

    if (text == browserPageNotice || isTooLongFileNotice (text) || text == bluetoothNotice)
        return {};

    return text;
}

std::optional<std::pair<int, int>> restoredSize (const juce::var& presentation, int currentWidth, int currentHeight,
                                                 int minimumHeight)
{
    if (presentation.getDynamicObject() == nullptr || presentation.isArray())
        return std::nullopt;

    const auto width = presentation.hasProperty ("width") ? (int) presentation["width"] : currentWidth;
    const auto height = presentation.hasProperty ("height") ? (int) presentation["height"] : currentHeight;
    return std::pair { juce::jlimit (editorPreferences::minimumWidth, largestRestoredWidth, width),
                       juce::jlimit (minimumHeight, std::max (minimumHeight, largestRestoredHeight), height) };
}
} // namespace teqo::warmResume
