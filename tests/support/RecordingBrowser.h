#pragma once

#include "platform/DesktopBrowser.h"

#include <gtest/gtest.h>

#include <vector>

namespace teqo::test
{
// The product's desktop browser opener with a starter that records the argument vector instead
// of starting a program: what a path hands to the browser, checked as the product checks it.
struct RecordingBrowser
{
    std::vector<juce::StringArray> started;
    int refused = 0;

    ProgramStarter starter()
    {
        return [this] (const juce::StringArray& arguments)
        {
            started.push_back (arguments);
            return juce::Result::ok();
        };
    }

    std::function<bool (const juce::URL&)> opener()
    {
        return [this] (const juce::URL& url)
        {
            const auto result = openInDesktopBrowser (url, starter());
            refused += result.failed() ? 1 : 0;
            return result.wasOk();
        };
    }
};

// One of each character a shell reads as syntax, as it stands in a URL's path once the address
// has been checked: kept where a URL holds it, escaped where it does not, and null for a newline,
// which refuses the address.
struct ShellMetacharacter
{
    const char* text;
    const char* inPath;
};

inline const std::vector<ShellMetacharacter> shellMetacharacters {
    { "\"", "%22" }, { "'", "'" }, { "`", "%60" }, { "$", "$" }, { ";", ";" },
    { "|", "%7C" },  { "&", "&" }, { "\\", "%5C" }, { "\n", nullptr },
};

// Drives a path once per shell metacharacter (`drive` builds its input around the character)
// and checks what the path handed the opener: nothing for the refused newline, else "xdg-open"
// and `before`, the character as a checked path holds it, and `after`.
inline void expectEachMetacharacterPassedChecked (RecordingBrowser& browser, const std::function<void (const juce::String&)>& drive,
                                                  const juce::String& before, const juce::String& after)
{
    for (const auto& character : shellMetacharacters)
    {
        browser.started.clear();
        drive (character.text);

        if (character.inPath == nullptr)
            EXPECT_TRUE (browser.started.empty()) << character.text;
        else
            EXPECT_EQ (browser.started, (std::vector<juce::StringArray> { { "xdg-open", before + character.inPath + after } }))
                << character.text;
    }

    browser.started.clear();
    browser.refused = 0;
}
} // namespace teqo::test
