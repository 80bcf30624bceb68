#include "account/LoginPageFiles.h"

#include <TeqoFonts.h>
#include <TeqoLoginPage.h>

#include <cstring>

namespace teqo
{
namespace
{
struct Served
{
    const char* path;
    const char* resource;  // the embedded file's original name
    const char* mimeType;
    bool themeFont = false;
};

constexpr Served servedFiles[] {
    { "/", "index.html", "text/html" },
    { "/index.html", "index.html", "text/html" },
    { "/login.css", "login.css", "text/css" },
    { "/login.js", "login.js", "text/javascript" },
    { "/password-strength.js", "password-strength.js", "text/javascript" },
    { "/logo.png", "logo.png", "image/png" },
    { "/inter.ttf", "inter.ttf", "font/ttf", true },
    { "/provider-sign-in.css", "provider-sign-in.css", "text/css" },
    { "/google-logo.png", "google-logo.png", "image/png" },
    { "/google-sans-medium.woff2", "google-sans-medium.woff2", "font/woff2" },
    { "/apple-logo.svg", "apple-logo.svg", "image/svg+xml" },
};

// One embedded file of a binary data namespace by its original name.
struct BinaryData
{
    int count;
    const char* const* names;
    const char* const* originalNames;
    const char* (*get) (const char*, int&);

    std::optional<LoginPageFile> find (const char* resource, const char* mimeType) const
    {
        for (int i = 0; i < count; ++i)
        {
            if (std::strcmp (originalNames[i], resource) != 0)
                continue;

            int size = 0;
            const auto* data = get (names[i], size);
            if (data == nullptr || size <= 0)
                return std::nullopt;
            return LoginPageFile { data, static_cast<std::size_t> (size), mimeType };
        }
        return std::nullopt;
    }
};

const BinaryData pageData { TeqoLoginPage::namedResourceListSize, TeqoLoginPage::namedResourceList,
                            TeqoLoginPage::originalFilenames, TeqoLoginPage::getNamedResource };
const BinaryData fontData { TeqoFonts::namedResourceListSize, TeqoFonts::namedResourceList, TeqoFonts::originalFilenames,
                            TeqoFonts::getNamedResource };
} // namespace

std::optional<LoginPageFile> loginPageFile (const juce::String& path)
{
    for (const auto& file : servedFiles)
        if (path == file.path)
            return (file.themeFont ? fontData : pageData).find (file.resource, file.mimeType);

    return std::nullopt;
}

juce::MemoryBlock loginPageLogoPng()
{
    const auto logo = loginPageFile ("/logo.png");
    return logo.has_value() ? juce::MemoryBlock (logo->data, logo->size) : juce::MemoryBlock();
}

juce::String loginPageLicences()
{
    const auto licences = pageData.find ("licences.txt", "text/plain");
    return licences.has_value() ? juce::String::fromUTF8 (static_cast<const char*> (licences->data), (int) licences->size) : juce::String();
}
} // namespace teqo
