#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace teqo
{
// One file of the login page as the program embeds it: its bytes and MIME type.
struct LoginPageFile
{
    const void* data = nullptr;
    std::size_t size = 0;
    const char* mimeType = "";
};

// The login page's file for a path of the page's resource root ("/", "/login.js", ...), compared
// exactly and case-sensitively; none for any other path. Any thread.
std::optional<LoginPageFile> loginPageFile (const juce::String& path);

// The program's logo as a PNG, shown on the page and on the browser sign-in's answer pages.
// Any thread.
juce::MemoryBlock loginPageLogoPng();

// The licences of the page's files that come from elsewhere, as embedded with them. Any thread.
juce::String loginPageLicences();
} // namespace teqo
