// The editor's billing. Every background result comes back to the message thread and first checks
// that the editor and this object still live, then the checkout serial (checkout) or the watch's
// generation (receipts) and the account, before it touches anything.

#include "account/WorkspaceBilling.h"

#include "account/CloneAccess.h"

#include "account/AccountLinks.h"
#include "account/AccountPayments.h"
#include "account/AccountRefresh.h"
#include "account/AccountRequests.h"
#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingReplies.h"
#include "account/BillingRequests.h"
#include "account/DiroviZoda.h"
#include "account/EditorCallbackPointer.h"
#include "account/MonthlySubscription.h"
#include "account/ProcessingAccess.h"
#include "account/SubscriptionState.h"
#include "service/ServiceConfig.h"

#include <cmath>

namespace teqo
{
namespace
{
constexpr double productsFreshMs = 60000.0;
constexpr double openingLimitMs = 30000.0;
constexpr int watchIntervalMs = 250;
constexpr int longestTicketRequestId = 100;
constexpr double ticketSpacingMs = 1000.0;
constexpr double ticketAccountChangedStart = -30000.0;
constexpr int lowestSubscriptionTop = 40;
constexpr int highestSubscriptionTop = 512;

constexpr const char* productsPath = "/products?provider=stripe";
constexpr const char* redeemPath = "/user/redeem-code";
constexpr const char* liveTicketPath = "/v1/account/live-ticket";
constexpr const char* subscriptionProduct = "subscription";

bool isPlanKind (const juce::String& kind)
{
    return kind == "monthly" || kind == "annual";
}

bool reachedService (ServiceFailure failure)
{
    return failure == ServiceFailure::none || failure == ServiceFailure::bodyTooLarge || failure == ServiceFailure::truncated;
}
} // namespace

// The editor and this object, as a posted result finds them: both alive, or nothing.
struct WorkspaceBilling::Guard
{
    EditorCallbackPointer<AccountEditor> editor;
    juce::WeakReference<WorkspaceBilling> billing;

    WorkspaceBilling* get() const { return editor.get() != nullptr ? billing.get() : nullptr; }
};

WorkspaceBilling::WorkspaceBilling (BillingEditor& owner)
    : workspaceIsForeground ([this] { return account.accountProcessor().runsAsAppExtension() || juce::Process::isForegroundProcess(); }),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      editor (owner),
      account (owner.accountEditor())
{
}

WorkspaceBilling::~WorkspaceBilling() = default;

//==============================================================================
void WorkspaceBilling::refreshCloneAccess()
{
    teqo::refreshCloneAccess (account);
}

void WorkspaceBilling::refreshProcessingAccess (bool force)
{
    teqo::refreshProcessingAccess (account, force);
}

void WorkspaceBilling::requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll)
{
    teqo::requestDiroviZoda (account, rewardId, force, enroll);
}

void WorkspaceBilling::requestMonthlySubscription()
{
    teqo::requestMonthlySubscription (account);
}

bool WorkspaceBilling::creditReceiptsLoaded() const
{
    return receipts.primed;
}

bool WorkspaceBilling::creditReceiptsRequestFailed() const
{
    return receiptLastFailed;
}

juce::var WorkspaceBilling::monthlySubscriptionPublic (const juce::var& reply, juce::Time now)
{
    return teqo::monthlySubscriptionPublic (reply, now);
}

void WorkspaceBilling::closeWorkspacePaylink()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A sign-out ends a checkout the browser holds for the account that went.
    if (status.isNotEmpty() && (! signedInFlag() || checkoutToken != accessToken()))
        notice = billingMessage::accountChanged;

    closeCheckout();
}

//==============================================================================
bool WorkspaceBilling::signedInFlag() const
{
    return account.editorSession().account.signedIn;
}

juce::String WorkspaceBilling::accessToken() const
{
    return account.editorSession().account.accessToken;
}

std::int64_t WorkspaceBilling::sessionCounter() const
{
    return account.accountProcessor().accountState().counters->sessionGeneration.load();
}

void WorkspaceBilling::publish()
{
    if (editor.hasWorkspacePage())
        account.publishWorkspacePage();
}

void WorkspaceBilling::setTitle (const juce::String& text)
{
    titleText = text;
    title.setText (text, juce::dontSendNotification);
}

void WorkspaceBilling::preparePaymentPage()
{
    if (page != nullptr)
        return;

    Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };
    PaymentPageHandlers handlers;
    handlers.onClose = [guard] { if (auto* billing = guard.get()) billing->pageClosed(); };
    handlers.onLoadError = [guard] { if (auto* billing = guard.get()) billing->reportPageError(); };
    handlers.onOpenExternal = [guard] (const juce::URL& url) { if (auto* billing = guard.get()) billing->openExternal (url); };

    page = editor.createPaymentPage (std::move (handlers));
    page->view().setVisible (false);
    editor.addPaymentView (page->view());

    backButton.setWantsKeyboardFocus (false);
    backButton.setMouseClickGrabsKeyboardFocus (false);
    backButton.onClick = [this] { closeWorkspacePaylink(); };
    backButton.setVisible (false);
    title.setVisible (false);
    editor.stylePaymentHeader (backButton, title);
    editor.addPaymentView (backButton);
    editor.addPaymentView (title);
}

bool WorkspaceBilling::paymentPageVisible() const
{
    return page != nullptr && page->view().isVisible();
}

bool WorkspaceBilling::paymentHeaderVisible() const
{
    return backButton.isVisible() && title.isVisible();
}

bool WorkspaceBilling::subscriptionVisible() const
{
    return product == subscriptionProduct && paymentPageVisible();
}

juce::var WorkspaceBilling::billingCheckout() const
{
    auto object = juce::var (new juce::DynamicObject());
    object.getDynamicObject()->setProperty ("plan", status.isNotEmpty() ? product : juce::String());
    object.getDynamicObject()->setProperty ("status", status);
    object.getDynamicObject()->setProperty ("revision", revision);
    return object;
}

//==============================================================================
void WorkspaceBilling::openWorkspacePaylink (const juce::String& requested, bool startTrial, bool background)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = account.accountProcessor();

    if (processor.runsAsAppExtension())
    {
        showAppExtensionBillingNotice();
        return;
    }

    if (! editor.hasWorkspacePage())
        return;

    const auto isSubscription = requested == subscriptionProduct;

    if (status.isNotEmpty() && ! isSubscription)
        return;

    juce::String kind;

    if (! isSubscription)
    {
        if (! validCheckoutProduct (requested))
            return;

        if (productsCache.getDynamicObject() != nullptr && clock() - productsCacheTime <= productsFreshMs)
        {
            kind = checkoutProductKind (productsCache, requested);

            if (kind != "credits" && ! isPlanKind (kind))
            {
                notice = billingMessage::productUnavailable;
                closeCheckout();
                return;
            }
        }
        else
        {
            // One request at a time; it reopens only the product it was made for.
            if (productsRequestPending)
                return;

            productsRequestPending = true;
            const auto requestSerial = ++serial;
            const auto token = accessToken();
            Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };
            auto request = ServiceRequest::to ("GET", serviceApiUrl (productsPath))
                               .withConnectTimeout (ServiceRequest::defaultConnectTimeoutMs)
                               .withMaxBody (billingReply::productsCap)
                               .withCancel (backgroundTaskShouldExit);

            launchBackgroundTask ([guard, request = std::move (request), requested, startTrial, background, requestSerial, token]
            {
                const auto body = checkoutProductsBody (ServiceTransport::send (request));

                juce::MessageManager::callAsync ([guard, body, requested, startTrial, background, requestSerial, token]
                {
                    if (auto* billing = guard.get())
                        billing->applyProducts (body, requested, startTrial, background, requestSerial, token);
                });
            });
            return;
        }
    }

    if (isPlanKind (kind) && isSignedIn (account))
    {
        auto& state = processor.accountState();
        resetMonthlySubscription (state, *this, accessToken());

        if (! state.subscription.requested)
            requestMonthlySubscription();

        const auto refusal = checkoutRefusal (kind, state.subscription.value, juce::Time::getCurrentTime());

        if (refusal.isNotEmpty())
        {
            notice = refusal;
            requestMonthlySubscription();
            publish();
            return;
        }
    }

    const auto inBackground = background && ! isSubscription;
    status = inBackground ? "opening" : "";
    focusLeft = false;
    statusSince = clock();
    ++revision;
    notice.clear();
    editor.closeDrawer();
    const auto trial = kind == "monthly" && startTrial;
    product = requested;

    preparePaymentPage();

    editor.setWorkspacePageVisible (inBackground || isSubscription);
    setTitle (isSubscription ? billingMessage::titleSubscription : billingMessage::titleCheckout);
    page->view().setVisible (! inBackground);
    const auto header = ! inBackground && ! isSubscription;
    backButton.setVisible (header);
    title.setVisible (header);
    publish();
    editor.layoutEditor();
    const auto checkoutSerial = ++serial;

    const auto& session = account.editorSession();

    if (! session.account.signedIn || session.account.accessToken.isEmpty())
    {
        pendingCheckoutProduct = requested;
        closeCheckout();
        account.showLoginUi();
        editor.bringSignInPageToFront();
        return;
    }

    if (isSubscription)
    {
        page->openSubscription (session.userName, session.account.accessToken);
        return;
    }

    checkoutToken = session.account.accessToken;

    if (inBackground)
        watchWorkspaceCheckout (checkoutSerial);

    page->showLoading();
    setTitle (juce::String::fromUTF8 (billingMessage::titleOpening));

    Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };
    const auto token = checkoutToken;

    getPayLink (session.userName, token, processor.hostDescription(),
                [guard, requested, trial, inBackground, checkoutSerial, token] (const juce::String& link)
                {
                    juce::MessageManager::callAsync ([guard, link, requested, trial, inBackground, checkoutSerial, token]
                    {
                        if (auto* billing = guard.get())
                            billing->applyPayLink (link, requested, trial, inBackground, checkoutSerial, token);
                    });
                },
                [guard, checkoutSerial, token] (const juce::String& message)
                {
                    juce::MessageManager::callAsync ([guard, message, checkoutSerial, token]
                    {
                        if (auto* billing = guard.get())
                            billing->failPayLink (message, checkoutSerial, token);
                    });
                });
}

void WorkspaceBilling::applyProducts (const juce::String& body, const juce::String& forProduct, bool startTrial, bool background,
                                      int requestSerial, const juce::String& token)
{
    productsRequestPending = false;

    if (serial != requestSerial || accessToken() != token)
        return;

    const auto products = checkoutProductList (body);

    if (products.isVoid())
    {
        notice = billingMessage::productsNotLoaded;
        closeCheckout();
        return;
    }

    productsCache = products;
    productsCacheTime = clock();
    openWorkspacePaylink (forProduct, startTrial, background);
}

void WorkspaceBilling::applyPayLink (const juce::String& link, const juce::String& forProduct, bool trial, bool inBackground,
                                     int requestSerial, const juce::String& token)
{
    if (serial != requestSerial || accessToken() != token || ! signedInFlag() || page == nullptr)
        return;

    if (page->openAuthenticatedPlan (forProduct, link, trial, inBackground, inBackground))
    {
        setTitle (billingMessage::titleCheckout);
    }
    else if (status.isNotEmpty())
    {
        notice = billingMessage::checkoutFailed;
        closeCheckout();
    }
    else
    {
        setTitle (billingMessage::titleBillingUnavailable);
    }
}

void WorkspaceBilling::failPayLink (const juce::String& message, int requestSerial, const juce::String& token)
{
    if (serial != requestSerial || accessToken() != token)
        return;

    auto& processor = account.accountProcessor();

    if (message == "failed to make request" && ! processor.isProcessing())
        processor.noteServiceConnection (false);

    if (status.isNotEmpty())
    {
        notice = billingMessage::linkRequestFailed;
        closeCheckout();
    }
    else
    {
        setTitle (billingMessage::titleBillingUnavailable);
    }
}

void WorkspaceBilling::openExternal (const juce::URL& url)
{
    if (! signedInFlag() || ! (paymentPageVisible() || status == "opening"))
        return;

    if (status.isNotEmpty() && checkoutToken != accessToken())
    {
        notice = billingMessage::accountChanged;
        closeCheckout();
        return;
    }

    const auto opened = workspaceOpenUrl != nullptr && workspaceOpenUrl (url);

    if (status.isEmpty())
    {
        setTitle (opened ? billingMessage::titleOpenedInBrowser : billingMessage::titleBrowserFailed);
        return;
    }

    if (! opened)
    {
        notice = billingMessage::browserFailed;
        closeCheckout();
        return;
    }

    status = "open";
    focusLeft = ! workspaceIsForeground();
    ++revision;
    publish();
}

void WorkspaceBilling::reportPageError()
{
    if (status.isNotEmpty())
    {
        notice = billingMessage::checkoutFailed;
        closeCheckout();
    }
    else if (product == subscriptionProduct && paymentPageVisible())
    {
        notice = billingMessage::subscriptionFailed;
        closeCheckout();
    }
    else
    {
        setTitle (billingMessage::titleBillingFailed);
    }
}

void WorkspaceBilling::pageClosed()
{
    if (product == subscriptionProduct && page != nullptr)
    {
        const auto wasVisible = page->view().isVisible();
        closeCheckout();

        if (wasVisible && editor.hasWorkspacePage())
            editor.showWorkspaceUtility ("account");

        return;
    }

    closeCheckout();
}

void WorkspaceBilling::closeCheckout()
{
    const auto wasVisible = paymentPageVisible();

    ++serial;
    status.clear();
    checkoutToken.clear();
    focusLeft = false;
    ++revision;

    if (page != nullptr)
    {
        page->view().setVisible (false);
        page->showLoading();
    }

    backButton.setVisible (false);
    title.setVisible (false);

    if (editor.hasWorkspacePage())
    {
        if (isSignedIn (account))
        {
            account.updateWorkspaceAccess();
            account.publishWorkspacePage();
        }
        else
        {
            editor.giveSurfaceToConnectionCard();
        }
    }

    if (wasVisible && signedInFlag())
        doUpdateAccountInfo (account, false, true);
}

void WorkspaceBilling::watchWorkspaceCheckout (int forSerial)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (forSerial != serial || status.isEmpty())
        return;

    if (! signedInFlag() || checkoutToken != accessToken())
    {
        notice = billingMessage::accountChanged;
        closeCheckout();
    }
    else if (status == "opening" && clock() - statusSince > openingLimitMs)
    {
        notice = billingMessage::checkoutTooSlow;
        closeCheckout();
    }
    else
    {
        const auto foreground = workspaceIsForeground();

        if (status == "open")
        {
            if (! foreground)
            {
                focusLeft = true;
            }
            else if (focusLeft)
            {
                closeCheckout();
                doUpdateAccountInfo (account, false, true);
            }
        }
    }

    scheduleWatch (forSerial);
}

void WorkspaceBilling::scheduleWatch (int forSerial)
{
    if (forSerial != serial || status.isEmpty())
        return;

    Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };
    juce::Timer::callAfterDelay (watchIntervalMs, [guard, forSerial]
    {
        if (auto* billing = guard.get())
            billing->watchWorkspaceCheckout (forSerial);
    });
}

void WorkspaceBilling::updateWorkspaceCheckoutFocus (bool foreground)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (status != "open")
        return;

    if (! foreground)
    {
        focusLeft = true;
    }
    else if (focusLeft)
    {
        closeCheckout();
        doUpdateAccountInfo (account, false, true);
    }
}

void WorkspaceBilling::showAppExtensionBillingNotice()
{
    notice = billingMessage::appExtension;
    publish();
}

void WorkspaceBilling::setSubscriptionPageTop (double top)
{
    if (! subscriptionVisible() || ! std::isfinite (top) || top < lowestSubscriptionTop || top > highestSubscriptionTop)
        return;

    const auto next = (int) std::ceil (top);

    if (next != subscriptionTop)
    {
        subscriptionTop = next;
        editor.layoutEditor();
    }
}

void WorkspaceBilling::layoutPaymentViews (const PaymentPageLayout& layout)
{
    if (page == nullptr)
        return;

    backButton.setBounds (layout.back);
    title.setBounds (layout.title);
    page->view().setBounds (layout.page);
}

void WorkspaceBilling::openPendingCheckout()
{
    if (pendingCheckoutProduct.isEmpty() || ! isSignedIn (account))
        return;

    const auto waiting = std::exchange (pendingCheckoutProduct, {});
    openWorkspacePaylink (waiting, false, true);
}

//==============================================================================
void WorkspaceBilling::watchCreditReceipts (bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto token = accessToken();
    const auto session = sessionCounter();

    if (receiptAccount == token && receiptSession == session && receipts.watching == enabled)
        return;

    ++receiptGeneration;
    receiptLoading = false;
    receiptReRequest = false;
    receiptPendingAnnounce = false;
    receiptLastFailed = false;
    receipts.seenIds.clear();
    receipts.receipt = juce::var();
    receipts.primed = false;
    receipts.watching = enabled;
    receiptAccount = token;
    receiptSession = session;

    if (enabled)
        requestCreditReceipts (false);
}

void WorkspaceBilling::requestCreditReceipts (bool announce)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! receipts.watching || ! isSignedIn (account) || ! account.accountProcessor().serviceAvailable())
        return;

    const auto token = accessToken();
    const auto session = sessionCounter();

    if (receiptAccount != token || receiptSession != session)
    {
        // Another account or sign-in: a new baseline, never a receipt.
        watchCreditReceipts (true);
        return;
    }

    announce = announce || receiptPendingAnnounce;
    receiptPendingAnnounce = announce;

    if (receiptLoading)
    {
        receiptReRequest = true;
        return;
    }

    receiptLoading = true;
    receiptReRequest = false;
    receiptPendingAnnounce = false;
    receiptLastFailed = false;
    const auto generation = ++receiptGeneration;

    auto body = billingRequest::tokenBody (token);
    body.getDynamicObject()->setProperty ("filter", "payments");
    Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };

    requestAccountPaymentsPage (body, [guard, generation, session, token, announce] (int httpStatus, const juce::var& reply)
    {
        juce::MessageManager::callAsync ([guard, httpStatus, reply, generation, session, token, announce]
        {
            if (auto* billing = guard.get())
                billing->applyReceipts (httpStatus, reply, generation, session, token, announce);
        });
    });
}

void WorkspaceBilling::applyReceipts (int httpStatus, const juce::var& reply, std::int64_t generation, std::int64_t session,
                                      const juce::String& token, bool announce)
{
    if (! signedInFlag() || token.isEmpty() || accessToken() != token || account.accountProcessor().accountToken() != token
        || sessionCounter() != session || receiptGeneration != generation || ! receipts.watching)
        return;

    receiptLoading = false;
    const auto succeeded = httpStatus == 200 && receipts.accept (reply, announce, newCompactUuid);

    if (! succeeded)
    {
        receiptLastFailed = true;
        receiptPendingAnnounce = receiptPendingAnnounce || announce;
    }

    const auto reRequest = std::exchange (receiptReRequest, false);
    account.publishWorkspacePage();

    if (succeeded && reRequest)
        requestCreditReceipts (false);
}

juce::var WorkspaceBilling::creditReceipt() const
{
    if (! isSignedIn (account) || receiptAccount != accessToken() || receiptSession != sessionCounter())
        return {};

    return receipts.receipt.clone();
}

void WorkspaceBilling::requestAccountTransactions (const juce::String& filter, const juce::String& cursor, bool refresh)
{
    teqo::requestAccountTransactions (account, filter, cursor, refresh);
}

//==============================================================================
void WorkspaceBilling::requestAccountLiveTicket (const juce::var& command)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto requestId = billingReply::text (command["requestId"]);
    const auto documentId = billingReply::text (command["documentId"]);

    if (! editor.hasWorkspacePage() || ! editor.workspacePagePresented() || editor.workspaceDocumentId() != documentId
        || requestId.isEmpty() || requestId.length() > longestTicketRequestId)
        return;

    const auto now = clock();
    const auto token = accessToken();

    if (ticketAccount != token)
    {
        ticketAccount = token;
        ticketInFlight = false;
        lastTicketStart = ticketAccountChangedStart;
    }
    else if (ticketInFlight)
    {
        editor.publishAccountLive (requestId, documentId, {});
        return;
    }

    if (now - lastTicketStart < ticketSpacingMs)
    {
        editor.publishAccountLive (requestId, documentId, {});
        return;
    }

    ticketInFlight = true;
    lastTicketStart = now;
    const auto session = sessionCounter();
    Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };

    launchBackgroundTask ([guard, token, session, requestId, documentId]
    {
        juce::String ticket;

        if (usableTicketToken (token))
        {
            ServiceFailure failure {};
            const auto request = billingRequest::to ("POST", liveTicketPath, billingReply::liveTicketCap)
                                     .withBody ("{}", "application/json")
                                     .withBearer (token);
            ticket = liveTicketFromReply (billingRequest::sendWithToken (request, token, failure));
        }

        juce::MessageManager::callAsync ([guard, ticket, token, session, requestId, documentId]
        {
            if (auto* billing = guard.get())
                billing->deliverTicket (ticket, token, session, requestId, documentId);
        });
    });
}

void WorkspaceBilling::deliverTicket (const juce::String& ticket, const juce::String& token, std::int64_t session,
                                      const juce::String& requestId, const juce::String& documentId)
{
    if (accessToken() != token)
        return;

    // A new sign-in under the same token drops the ticket but must not leave the request in flight:
    // every later ticket of this editor would be empty until sign-out.
    ticketInFlight = false;

    if (sessionCounter() != session)
        return;

    if (editor.hasWorkspacePage())
        editor.publishAccountLive (requestId, documentId, ticket);
}

void WorkspaceBilling::clearLiveTicketRequest()
{
    ticketInFlight = false;
    ticketAccount.clear();
}

//==============================================================================
void WorkspaceBilling::redeemWorkspaceCode (const juce::String& code)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = account.accountProcessor();

    if (processor.runsAsAppExtension())
    {
        showAppExtensionBillingNotice();
        return;
    }

    auto& redemption = processor.accountState().codeRedemption;

    if (redemption.busy)
        return;

    redemption.success = false;

    if (! processor.serviceAvailable())
    {
        redemption.message = accountLinkMessage::connectToRedeem;
        return;
    }

    const auto trimmed = code.trim();
    const auto token = accessToken();

    if (! signedInFlag() || token.isEmpty())
    {
        redemption.message = accountLinkMessage::signInToRedeem;
        return;
    }

    if (! validRedemptionCode (trimmed))
    {
        redemption.message = accountLinkMessage::invalidCode;
        return;
    }

    redemption.busy = true;
    redemption.message.clear();

    auto body = billingRequest::tokenBody (token);
    body.getDynamicObject()->setProperty ("code", trimmed);
    auto request = billingRequest::json (redeemPath, body, billingReply::redemptionCap);

    launchBackgroundTask ([target = processor.reference(), token, request = std::move (request)]
    {
        ServiceFailure failure {};
        const auto reply = billingRequest::sendWithToken (request, token, failure);
        const auto outcome = readRedemptionReply (reply, reachedService (failure));

        juce::MessageManager::callAsync ([target, token, outcome]
        {
            auto* owner = target();

            if (owner == nullptr)
                return;

            auto& state = owner->accountState().codeRedemption;
            state.busy = false;

            if (owner->backgroundToken() != token)
                return;

            state.success = outcome.success;
            state.message = outcome.message;

            if (auto* open = owner->activeAccountEditor())
            {
                if (outcome.success)
                    doUpdateAccountInfo (*open, false, true);

                open->publishWorkspacePage();
            }
        });
    });
}

void WorkspaceBilling::openWorkspaceUrl (const juce::String& url)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto opened = workspaceOpenUrl != nullptr && workspaceOpenUrl (juce::URL (url));
    notice = opened ? juce::String() : juce::String (accountLinkMessage::browserNotOpened);
    account.publishWorkspacePage();
}

//==============================================================================
PaymentPageLayout paymentPageLayout (int width, int height, bool subscriptionShown, int subscriptionTop)
{
    PaymentPageLayout layout;

    if (subscriptionShown)
    {
        const auto top = juce::jmin (height, subscriptionTop < 40 ? 40 : juce::jmin (juce::jmax (height, 84) - 44, subscriptionTop));
        layout.page = { 0, top, width, height - top };
        return layout;
    }

    const auto header = juce::jmin (height, 44);
    const auto row = juce::jmax (header - 8, 0);
    const auto available = juce::jmax (width - 40, 0);
    const auto button = juce::jmin (available, 132);
    const auto gap = juce::jmin (available - button, 14);
    layout.back = { 20, 4, button, row };
    layout.title = { 20 + button + gap, 4, available - button - gap, row };
    layout.page = { 0, header, width, height - header };
    return layout;
}
} // namespace teqo
