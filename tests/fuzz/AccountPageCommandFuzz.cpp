// Arbitrary bytes as an address that a page of the older account web views navigates to: the
// decoder and the command parser must take any text without a crash or undefined behaviour, a
// command exists only for "teqo://" addresses and is never loaded, decoding never lengthens a
// text, and no command is acted on before a page that may ask has loaded.
#include "account/AccountWebPages.h"
#include "account/PaymentPagePolicy.h"

#include "tests/fuzz/WellFormedText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! teqo::fuzz::wellFormedText (data, size))
        return 0;

    const auto url = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    if (teqo::urlDecode (url).length() > url.length())
        std::abort();

    const auto command = teqo::accountPageCommand (url);
    if (command.has_value() != url.startsWith ("teqo://"))
        std::abort();
    if (command.has_value() && (command->argument.containsChar ('?') || command->name.containsAnyOf ("/?#")))
        std::abort();

    const auto navigation = teqo::accountPageNavigation (url);
    if (navigation.allow == command.has_value() || (navigation.close && ! url.startsWith ("teqo://closebrowser")))
        std::abort();

    teqo::AccountPageCommands commands;
    bool acted = false;
    commands.onSelectVoice = [&acted] (const juce::String& voice, int) { acted = true; juce::ignoreUnused (teqo::urlDecode (voice)); };
    commands.onVoiceSelected = [&acted] { acted = true; };
    commands.onPayment = [&acted] (const juce::String& link)
    {
        acted = true;
        juce::ignoreUnused (teqo::isPaymentProviderRoot (teqo::urlDecode (link)));
    };
    commands.onCloseBrowser = [&acted] { acted = true; };
    commands.openPage = [&acted] (const juce::URL&) { return acted = true; };

    if (commands.handleNavigation (url) == command.has_value() || acted)
        std::abort();

    juce::ignoreUnused (teqo::isServiceWebPage (url), teqo::mayAskToOpenPages (url));
    return 0;
}
