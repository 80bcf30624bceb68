#pragma once

#include "account/AccountHost.h"
#include "account/CheckoutRules.h"
#include "account/CreditTransactions.h"
#include "account/PaymentPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace teqo
{
// What billing uses of the editor beyond its account: the workspace page, the drawer, the
// connection card, the sign-in page, the layout, and the payment page with its header. The editor
// implements it. Message thread.
class BillingEditor
{
public:
    virtual ~BillingEditor() = default;

    virtual AccountEditor& accountEditor() = 0;

    // The workspace web view host: whether the editor has one, showing or hiding it, asking its page
    // for a utility view ("account"), its page's presented state and document id, and the answer to
    // a live ticket request (sent only while presented with that document).
    virtual bool hasWorkspacePage() const = 0;
    virtual void setWorkspacePageVisible (bool visible) = 0;
    virtual void showWorkspaceUtility (const juce::String& name) = 0;
    virtual bool workspacePagePresented() const = 0;
    virtual juce::String workspaceDocumentId() const = 0;
    virtual void publishAccountLive (const juce::String& requestId, const juce::String& documentId, const juce::String& ticket) = 0;

    // Closes the drawer, animated.
    virtual void closeDrawer() = 0;
    // Hides the workspace page and lets the connection card take the surface (shown unless the
    // sign-in page is presented), its animation running while it shows.
    virtual void giveSurfaceToConnectionCard() = 0;
    // Brings the sign-in page that showLoginUi made to the front.
    virtual void bringSignInPageToFront() = 0;
    // Lays the editor out again (which places the payment views through layoutPaymentViews).
    virtual void layoutEditor() = 0;

    // Makes the payment page with its handlers; the editor gives it the dark appearance.
    virtual std::unique_ptr<PaymentPage> createPaymentPage (PaymentPageHandlers handlers) = 0;
    // Adds a payment view (the page, "Back", the title) to the editor, hidden.
    virtual void addPaymentView (juce::Component& view) = 0;
    // Gives "Back" the workspace look-and-feel and the title the theme's regular 12-pixel font in
    // its muted colour.
    virtual void stylePaymentHeader (juce::Button& back, juce::Label& title) = 0;
};

// The editor's billing: the notice for the page, checkout in the payment page or the browser with
// its watch, the credit receipt watch, the live ticket, code redemption and opening account links;
// and the account's billing seam (AccountBilling). The editor owns one and forwards its members of
// the same names here; it dies with the editor. Message thread.
class WorkspaceBilling final : public AccountBilling
{
public:
    explicit WorkspaceBilling (BillingEditor& editor);
    ~WorkspaceBilling() override;

    //==============================================================================
    // Hooks, set at construction to the system's and replaceable.

    // Whether the program is in front (true inside an app extension).
    std::function<bool()> workspaceIsForeground;
    // Opens a URL outside the program; true when it opened. The editor sets the desktop
    // browser's opener, which lies in a layer above; empty, nothing opens.
    std::function<bool (const juce::URL&)> workspaceOpenUrl;
    // The high-resolution millisecond clock of the checkout and the live ticket.
    std::function<double()> clock;

    //==============================================================================
    // AccountBilling
    void refreshCloneAccess() override;
    void refreshProcessingAccess (bool force) override;
    void requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll) override;
    void requestMonthlySubscription() override;
    void requestCreditReceipts (bool announce) override;
    bool creditReceiptsLoaded() const override;
    bool creditReceiptsRequestFailed() const override;
    juce::var monthlySubscriptionPublic (const juce::var& reply, juce::Time now) override;
    // Ends any checkout and hides the payment page. A checkout in the browser that loses its
    // account this way (sign-out) leaves the notice that the account changed.
    void closeWorkspacePaylink() override;

    //==============================================================================
    // Checkout.

    // Opens a product ("subscription" or a "price_" identifier): checks it against the product
    // list and, for plans, the subscription state; asks for a payment link and points the payment
    // page at the plan page, over the editor or, with `background`, hidden while the browser takes
    // the checkout. Before a sign-in the product waits for it. Every outcome shows in the notice,
    // the checkout state and the views.
    void openWorkspacePaylink (const juce::String& product, bool startTrial, bool background);
    // One tick of the watch of a checkout in the browser.
    void watchWorkspaceCheckout (int serial);
    // The program came to the front or left it.
    void updateWorkspaceCheckoutFocus (bool foreground);
    void showAppExtensionBillingNotice();
    // The page's "billingLayout": the subscription page's top while it is shown (40 to 512).
    void setSubscriptionPageTop (double top);
    // Places the payment page, "Back" and the title where the editor's layout pass put them
    // (above the strip, which stays usable during a take).
    void layoutPaymentViews (const PaymentPageLayout& layout);
    // The subscription page's top as the page last gave it, clamped by setSubscriptionPageTop.
    int subscriptionPageTop() const noexcept { return subscriptionTop; }
    // A product asked for before the sign-in; the editor carries it across editors ("pendingPlan")
    // and opens it after a sign-in with the processor's account.
    juce::String pendingCheckoutProduct;
    // After a sign-in: opens the waiting product in the background, without trial.
    void openPendingCheckout();

    //==============================================================================
    // Credit receipts, the live ticket, redemption and links.

    void watchCreditReceipts (bool enabled);
    void requestAccountTransactions (const juce::String& filter, const juce::String& cursor, bool refresh);
    void requestAccountLiveTicket (const juce::var& command);
    // Sign-out: no ticket is in flight and none belongs to any account.
    void clearLiveTicketRequest();
    void redeemWorkspaceCode (const juce::String& code);
    void openWorkspaceUrl (const juce::String& url);

    //==============================================================================
    // What the state snapshot reads.

    const juce::String& billingNotice() const noexcept { return notice; }
    void setBillingNotice (const juce::String& text) { notice = text; }
    // {"plan", "status", "revision"}.
    juce::var billingCheckout() const;
    const juce::String& checkoutStatus() const noexcept { return status; }
    const juce::String& checkoutProduct() const noexcept { return product; }
    // The subscription page is shown below the workspace page's header.
    bool subscriptionVisible() const;
    // The payment page exists and is visible.
    bool paymentPageVisible() const;
    // A copy of the credit receipt while the watch belongs to the signed-in account and session.
    juce::var creditReceipt() const;
    // The payment page, null before the first checkout.
    PaymentPage* paymentPage() const noexcept { return page.get(); }
    const juce::String& paymentTitleText() const noexcept { return titleText; }
    bool paymentHeaderVisible() const;

private:
    BillingEditor& editor;
    AccountEditor& account;

    juce::String notice;
    juce::String product, status, checkoutToken, titleText;
    int serial = 0, revision = 0;
    bool focusLeft = false;
    double statusSince = 0.0;
    juce::var productsCache;
    double productsCacheTime = 0.0;
    bool productsRequestPending = false;
    int subscriptionTop = 116;

    std::unique_ptr<PaymentPage> page;
    juce::TextButton backButton { "Back" };
    juce::Label title;

    WorkspaceCreditReceipts receipts;
    juce::String receiptAccount;
    std::int64_t receiptSession = 0, receiptGeneration = 0;
    bool receiptLoading = false, receiptReRequest = false, receiptPendingAnnounce = false, receiptLastFailed = false;

    juce::String ticketAccount;
    bool ticketInFlight = false;
    double lastTicketStart = -30000.0;

    struct Guard;

    void preparePaymentPage();
    void setTitle (const juce::String& text);
    void closeCheckout();
    void publish();
    bool signedInFlag() const;
    juce::String accessToken() const;
    std::int64_t sessionCounter() const;
    void applyProducts (const juce::String& body, const juce::String& forProduct, bool startTrial, bool background, int requestSerial,
                        const juce::String& token);
    void applyPayLink (const juce::String& link, const juce::String& forProduct, bool trial, bool inBackground, int requestSerial,
                       const juce::String& token);
    void failPayLink (const juce::String& message, int requestSerial, const juce::String& token);
    void openExternal (const juce::URL& url);
    void reportPageError();
    void pageClosed();
    void applyReceipts (int httpStatus, const juce::var& reply, std::int64_t generation, std::int64_t session, const juce::String& token,
                        bool announce);
    void deliverTicket (const juce::String& ticket, const juce::String& token, std::int64_t session, const juce::String& requestId,
                        const juce::String& documentId);
    void scheduleWatch (int forSerial);

    JUCE_DECLARE_WEAK_REFERENCEABLE (WorkspaceBilling)
    JUCE_DECLARE_NON_COPYABLE (WorkspaceBilling)
};

} // namespace teqo
