#include "account/AccountWebPages.h"

#include "account/PaymentPagePolicy.h"
#include "service/ServiceConfig.h"

#include <cstring>
#include <limits>
#include <vector>

namespace teqo
{
namespace
{
constexpr const char* scheme = "teqo://";

// Leading decimal digits after an optional sign, as C's atoi reads them, held within 32 bits.
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<long long> (value * 10 + (*p - '0'), (long long) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<long long> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

// The authority of an absolute address ("host" or "host:port"), lower-cased; empty when the
// address has no "scheme://" or names a user.
juce::String authorityOf (const juce::String& url, juce::String& schemeName)
{
    const auto separator = url.indexOf ("://");
    if (separator <= 0)
        return {};

    schemeName = url.substring (0, separator).toLowerCase();
    const auto rest = url.substring (separator + 3);
    auto end = rest.length();
    for (const auto stop : { '/', '?', '#' })
        if (const auto at = rest.indexOfChar (stop); at >= 0)
            end = std::min (end, at);

    const auto authority = rest.substring (0, end);
    if (authority.containsChar ('@') || authority.containsChar ('\\'))
        return {};
    return authority.toLowerCase();
}
} // namespace

juce::String urlDecode (const juce::String& text)
{
    std::vector<juce::juce_wchar> characters;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        characters.push_back (p.getAndAdvance());

    juce::String decoded;
    decoded.preallocateBytes (text.getNumBytesAsUTF8());
    const auto length = characters.size();
    const auto hex = [] (juce::juce_wchar digit) { return juce::CharacterFunctions::getHexDigitValue (digit); };

    for (std::size_t i = 0; i < length; ++i)
    {
        const auto c = characters[i];

        if (c == '+')
        {
            decoded << ' ';
        }
        else if (c == '%' && i + 2 < length && hex (characters[i + 1]) >= 0 && hex (characters[i + 2]) >= 0)
        {
            decoded << juce::String::charToString ((juce::juce_wchar) (hex (characters[i + 1]) * 16 + hex (characters[i + 2])));
            i += 2;
        }
        else
        {
            decoded << juce::String::charToString (c);
        }
    }

    return decoded;
}

std::optional<AccountPageCommand> accountPageCommand (const juce::String& url)
{
    if (! url.startsWith (scheme))
        return std::nullopt;

    const auto rest = url.substring ((int) std::strlen (scheme));
    auto nameEnd = rest.length();
    for (const auto stop : { '/', '?', '#' })
        if (const auto at = rest.indexOfChar (stop); at >= 0)
            nameEnd = std::min (nameEnd, at);

    AccountPageCommand command;
    command.name = rest.substring (0, nameEnd);

    auto tail = rest.substring (nameEnd);
    if (const auto fragment = tail.indexOfChar ('#'); fragment >= 0)
        tail = tail.substring (0, fragment);

    const auto queryStart = tail.indexOfChar ('?');
    const auto path = queryStart >= 0 ? tail.substring (0, queryStart) : tail;
    const auto query = queryStart >= 0 ? tail.substring (queryStart + 1) : juce::String();
    command.argument = path.startsWithChar ('/') ? path.substring (1) : path;

    for (const auto& parameter : juce::StringArray::fromTokens (query, "&", {}))
    {
        const auto equals = parameter.indexOfChar ('=');
        const auto name = equals >= 0 ? parameter.substring (0, equals) : parameter;

        if (name == "cps")
        {
            command.creditsPerSecond = equals >= 0 ? leadingInteger (urlDecode (parameter.substring (equals + 1))) : 0;
            break;
        }
    }

    return command;
}

bool isServiceWebPage (const juce::String& url)
{
    juce::String pageScheme, baseScheme;
    const auto page = authorityOf (url, pageScheme);
    const auto base = authorityOf (serviceWebBaseUrl(), baseScheme);
    return pageScheme == "https" && baseScheme == "https" && page.isNotEmpty() && page == base;
}

AccountPageNavigation accountPageNavigation (const juce::String& url)
{
    if (! url.startsWith (scheme))
        return {};

    return { false, url.startsWith ("teqo://closebrowser") };
}

bool mayAskToOpenPages (const juce::String& url)
{
    return isServiceWebPage (url) || isPaymentProviderRoot (url);
}

void AskingPageWatch::pageStartsLoading (const juce::String& url)
{
    if (! mayAskToOpenPages (url) && url != "about:blank")
        askingPageShown = false;
}

void AskingPageWatch::pageFinishedLoading (const juce::String& url)
{
    askingPageShown = mayAskToOpenPages (url);
}

//==============================================================================
bool AccountPageCommands::handleNavigation (const juce::String& url)
{
    const auto command = accountPageCommand (url);

    if (! command.has_value())
    {
        askingPage.pageStartsLoading (url);
        return true;
    }

    if (askingPage.mayAsk())
        perform (*command);

    return false;
}

void AccountPageCommands::handlePageFinished (const juce::String& url)
{
    askingPage.pageFinishedLoading (url);
}

void AccountPageCommands::perform (const AccountPageCommand& command)
{
    if (command.name == "selectvoice")
    {
        if (onSelectVoice != nullptr)
            onSelectVoice (command.argument, command.creditsPerSecond);
        if (onVoiceSelected != nullptr)
            onVoiceSelected();
    }
    else if (command.name == "payment")
    {
        if (onPayment != nullptr)
            onPayment (command.argument);
    }
    else if (command.name == "closebrowser")
    {
        if (onCloseBrowser != nullptr)
            onCloseBrowser();
    }
    else if (command.name == "update")
    {
        if (openPage != nullptr)
            openPage (juce::URL (serviceWebUrl ("/" + command.argument)));
    }
    // "appleAppStore", "applePaylink" and any other command do nothing.
}
} // namespace teqo
