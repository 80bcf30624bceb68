// Arbitrary text as an address the payment page is about to load or open in a new window, and as
// a payment link: nothing but the provider's and the stores' pages may leave the program, and a
// plan page is built only on the payment document.
#include "account/PaymentPagePolicy.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

void checkDecision (const teqo::PaymentNavigation& decision, const teqo::PaymentAddresses& addresses)
{
    using Action = teqo::PaymentNavigation::Action;

    if (decision.action == Action::openExternally)
        require (decision.url.startsWith (teqo::paymentProviderPage::checkoutRoot)
                 || decision.url.startsWith (teqo::paymentProviderPage::billingPortalRoot)
                 || decision.url == teqo::paymentProviderPage::appStoreSubscriptions
                 || decision.url == teqo::paymentProviderPage::googlePlaySubscriptions);

    if (decision.action == Action::loadOnWebHost)
        require (decision.url.startsWith (addresses.webRoot));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    teqo::PaymentAddresses addresses;
    addresses.webHost = "teqo.test";
    addresses.webRoot = "https://teqo.test/";
    addresses.paymentDocument = "https://teqo.test/plugin-workspace/workspace-paylink.html";
    addresses.resourceRoot = "juce://juce.backend/";

    // Addresses come from the web view and links from parsed replies: always well-formed text.
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (! teqo::isWellFormedUtf8 (bytes, size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    checkDecision (teqo::paymentNavigation (text, addresses), addresses);
    checkDecision (teqo::paymentNewWindow (text, addresses), addresses);
    checkDecision (teqo::paymentNavigation (teqo::paymentHandOffUrl (text), addresses), addresses);

    const auto plan = teqo::paymentPlanUrl (addresses, "price_a", text, true, true, true);
    require (plan.isEmpty() || plan.startsWith (addresses.paymentDocument + "?plan=price_a&q="));
    return 0;
}
