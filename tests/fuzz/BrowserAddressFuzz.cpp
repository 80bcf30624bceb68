// Arbitrary bytes as an address that a page, a service reply or a file asks the desktop browser
// to open: the check takes any text without a crash or undefined behaviour. What it lets through
// begins with "https://", holds only the characters a URL keeps as they are (no space, control,
// quote, backtick or backslash), starts an escape with every "%", and comes back unchanged when
// checked again; the opener hands it on as the one argument after "xdg-open" and starts nothing
// for a refused one.
#include "platform/DesktopBrowser.h"

#include "tests/fuzz/WellFormedText.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

bool onlyUrlCharacters (const juce::String& address)
{
    const auto text = address.toStdString();

    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = (unsigned char) text[i];

        if (c == '%')
            require (i + 2 < text.size() && std::isxdigit ((unsigned char) text[i + 1]) && std::isxdigit ((unsigned char) text[i + 2]));
        else if (! (c < 0x80 && std::isalnum (c)) && std::string ("-._~!$&'()*+,;=:@/?#").find ((char) c) == std::string::npos)
            return false;
    }

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! teqo::fuzz::wellFormedText (data, size))
        return 0;

    const juce::URL url (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    juce::String address;
    const auto checked = teqo::browserAddressOf (url, address);

    juce::StringArray started;
    const auto opened = teqo::openInDesktopBrowser (url, [&started] (const juce::StringArray& arguments)
    {
        started = arguments;
        return juce::Result::ok();
    });

    require (opened.wasOk() == checked.wasOk());

    if (checked.failed())
    {
        require (address.isEmpty() && started.isEmpty() && checked.getErrorMessage().endsWithChar ('.'));
        return 0;
    }

    require (address.startsWith ("https://") && onlyUrlCharacters (address));
    require (started == juce::StringArray (juce::String ("xdg-open"), address));

    juce::String again;
    require (teqo::browserAddressOf (juce::URL (address), again).wasOk() && again == address);
    return 0;
}
