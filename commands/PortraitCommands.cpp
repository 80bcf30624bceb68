#include "commands/PortraitCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "commands/WorkspaceCommandPage.h"
#include "workspace/PluginWorkspaceState.h"

namespace teqo
{
namespace
{
// The name the clip views give the current result: "Clone", "Choir Builder", or its voice up to
// " - ".
juce::String currentResultName (WorkspaceCommandEditor& editor)
{
    auto& processor = editor.commandProcessor();
    return processor.workspaceState().resultDisplayName (processor.voice());
}

// Fetches the portrait; a fetched image reaches the clip view while its name is still the current
// result's.
void fetchPortrait (WorkspaceCommandEditor& editor, const juce::String& name, const juce::String& url)
{
    const auto* page = editor.commandPage();
    const auto roots = page != nullptr ? page->portraitRoots() : juce::StringArray();

    editor.resultPortraits().requestPortrait (name, url, roots, [editorPointer = editor.callbackPointer(), name] (const juce::Image& image)
    {
        auto* current = editorPointer != nullptr ? editorPointer() : nullptr;

        if (current != nullptr && image.isValid() && currentResultName (*current) == name)
            current->resultPortraits().showResultVoice (name, image);
    });
}

CommandEnd portrait (WorkspaceCommandEditor& editor, const CommandPayload& payload, bool preload)
{
    const auto name = payload.text ("name");

    if (name.isEmpty() || (! preload && name != currentResultName (editor)))
        return CommandEnd::quiet;

    const auto url = payload.text ("url");
    auto& portraits = editor.resultPortraits();

    if (url.isEmpty())
    {
        if (! preload)
            portraits.showResultVoice (name, portraits.featureResultArtwork (name));

        return CommandEnd::quiet;
    }

    if (! preload)
    {
        auto& lastUrl = portraits.lastResultPortraitUrl();

        if (url == lastUrl && name == portraits.shownResultName() && portraits.cachedPortrait (url).isValid())
            return CommandEnd::quiet;

        lastUrl = url;

        auto image = portraits.portraitForVoice (name);

        if (! image.isValid())
            image = portraits.cachedPortrait (url);

        if (! image.isValid())
            image = portraits.featureResultArtwork (name);

        portraits.showResultVoice (name, image);
    }

    fetchPortrait (editor, name, url);
    return CommandEnd::publish;
}
} // namespace

void addPortraitCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("resultPortrait", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        return portrait (editor, payload, false);
    });
    table.setHandler ("preloadResultPortrait", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        return portrait (editor, payload, true);
    });
}
} // namespace teqo
