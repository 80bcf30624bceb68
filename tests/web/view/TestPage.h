#pragma once

#include "tests/support/TestSupport.h"
#include "web/WorkspacePageHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <optional>

namespace teqo::test
{
// Bytes as a web view resource of the given type.
inline juce::WebBrowserComponent::Resource resourceOf (const juce::MemoryBlock& bytes, const juce::String& mimeType)
{
    const auto* data = static_cast<const std::byte*> (bytes.getData());
    return { std::vector<std::byte> (data, data + bytes.getSize()), mimeType };
}

// The folder of our test page's files, in the checkout.
juce::File testPageFolder();

// Our own test page, served from the provider root as an application's own page would be.
inline WorkspacePageSource testPage()
{
    const auto folder = testPageFolder();

    return { juce::WebBrowserComponent::getResourceProviderRoot() + "workspace-test.html",
             [folder] (const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
             {
                 const auto file = folder.getChildFile (path.trimCharactersAtStart ("/"));
                 juce::MemoryBlock bytes;

                 if (! file.isAChildOf (folder) || ! file.loadFileAsData (bytes))
                     return std::nullopt;

                 return resourceOf (bytes, file.hasFileExtension ("js") ? "text/javascript" : "text/html");
             } };
}

inline constexpr int pageTimeoutMilliseconds = 30000;

// Runs a script in the page and returns its result, or void when none came in time.
inline juce::var evaluateInPage (juce::WebBrowserComponent& view, const juce::String& script)
{
    auto result = std::make_shared<std::optional<juce::var>>();
    view.evaluateJavascript (script, [result] (juce::WebBrowserComponent::EvaluationResult evaluation)
    {
        *result = evaluation.getResult() != nullptr ? *evaluation.getResult() : juce::var();
    });
    runMessageLoopUntil ([result] { return result->has_value(); }, 30000);
    return result->value_or (juce::var());
}

// Evaluates the script until its result passes the check.
inline bool waitForPage (juce::WebBrowserComponent& view, const std::function<bool (const juce::var&)>& check, const juce::String& script)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) pageTimeoutMilliseconds;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (check (evaluateInPage (view, script)))
            return true;
        runMessageLoopFor (20);
    }
    return false;
}
} // namespace teqo::test
