#pragma once

#include "account/AccountSession.h"
#include "account/WorkspaceBilling.h"
#include "tests/account/AccountTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace teqo::test
{
inline constexpr auto subscriptionsPath = "/user/subscriptions";

// A payment page that records where checkout pointed it.
class StubPaymentPage final : public juce::Component, public PaymentPage
{
public:
    juce::Component& view() override { return *this; }
    void showLoading() override { calls.push_back ("showLoading"); }

    void openSubscription (const juce::String& userName, const juce::String& token) override
    {
        calls.push_back ("openSubscription " + userName.toStdString() + " " + token.toStdString());
    }

    bool openAuthenticatedPlan (const juce::String& plan, const juce::String& link, bool startTrial, bool checkout, bool background) override
    {
        calls.push_back ("openAuthenticatedPlan " + plan.toStdString() + " " + link.toStdString() + (startTrial ? " trial" : "")
                         + (checkout ? " checkout" : "") + (background ? " background" : ""));
        return acceptLinks;
    }

    bool acceptLinks = true;
    std::vector<std::string> calls;
    PaymentPageHandlers handlers;
};

// An editor as billing sees it: the account editor of the account tests plus the workspace page,
// drawer, connection card and payment views, with the editor's WorkspaceBilling as its billing.
class BillingTestEditor final : public juce::Component, public AccountEditor, public BillingEditor
{
public:
    explicit BillingTestEditor (AccountProcessor& owner) : processor (owner) {}
    ~BillingTestEditor() override
    {
        alive.markClosing();
        billing.reset();
    }

    // AccountEditor
    AccountProcessor& accountProcessor() override { return processor; }
    AccountBilling& accountBilling() override { return *billing; }
    AccountCatalogue& accountCatalogue() override { return catalogue; }
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive.shared(); }
    EditorSession& editorSession() override { return session; }
    bool showsSignInPage() const override { return signInPage; }
    void refreshSignInPage() override {}
    void removeSignInPage() override { signInPage = false; }
    void showLoginUi() override { signInPage = true; calls.push_back ("showLoginUi"); }
    void loadLoggedInUi() override {}
    void updateWorkspaceAccess() override { calls.push_back ("updateWorkspaceAccess"); }
    void presentFreshSignIn() override {}
    void keepAccountConnectionsOf (const juce::String&, const juce::String&) override {}
    void closeAccountConnections() override {}
    void clearLiveTicketRequest() override { billing->clearLiveTicketRequest(); }
    void stopAccountTimer() override {}
    void setCreditsText (const juce::String&) override {}
    void closeWebVoiceBrowserIfVisible() override {}
    void publishWorkspacePage() override { ++publishes; }

    // BillingEditor
    AccountEditor& accountEditor() override { return *this; }
    bool hasWorkspacePage() const override { return workspacePage; }
    void setWorkspacePageVisible (bool visible) override { workspacePageVisible = visible; }
    void showWorkspaceUtility (const juce::String& name) override { calls.push_back ("showWorkspaceUtility " + name.toStdString()); }
    bool workspacePagePresented() const override { return presented; }
    juce::String workspaceDocumentId() const override { return documentId; }

    void publishAccountLive (const juce::String& requestId, const juce::String&, const juce::String& ticket) override
    {
        tickets.push_back ({ requestId.toStdString(), ticket.toStdString() });
    }

    void closeDrawer() override { calls.push_back ("closeDrawer"); }
    void giveSurfaceToConnectionCard() override { calls.push_back ("giveSurfaceToConnectionCard"); }
    void bringSignInPageToFront() override { calls.push_back ("bringSignInPageToFront"); }
    void layoutEditor() override
    {
        billing->layoutPaymentViews (paymentPageLayout (getWidth(), getHeight(), billing->subscriptionVisible(), billing->subscriptionPageTop()));
    }

    std::unique_ptr<PaymentPage> createPaymentPage (PaymentPageHandlers handlers) override
    {
        auto page = std::make_unique<StubPaymentPage>();
        page->handlers = std::move (handlers);
        stubPage = page.get();
        return page;
    }

    void addPaymentView (juce::Component& view) override { addChildComponent (view); }
    void stylePaymentHeader (juce::Button&, juce::Label&) override {}

    // Signs this editor in with the processor's account, without a refresh.
    void signIn (const juce::String& userName, const juce::String& token)
    {
        session.userName = userName;
        session.account = { true, token, "u-1" };
        processor.setAccountAccess (userName, token);
    }

    struct Ticket
    {
        std::string requestId, ticket;
    };

    AccountProcessor& processor;
    EditorAliveFlag alive;
    CallLog calls;
    RecordingCatalogue catalogue { calls };
    EditorSession session;
    bool signInPage = false;
    bool workspacePage = true;
    bool workspacePageVisible = true;
    bool presented = true;
    juce::String documentId { "doc-1" };
    int publishes = 0;
    std::vector<Ticket> tickets;
    StubPaymentPage* stubPage = nullptr;
    std::unique_ptr<WorkspaceBilling> billing = std::make_unique<WorkspaceBilling> (*this);
};

// A processor of the plug-in with a billing editor, talking to the fake service.
struct BillingBench
{
    BillingBench()
    {
        processor->account.findOpenEditor = [this]() -> AccountEditor* { return editor.get(); };
        processor->noteServiceConnection (true);
        editor->setBounds (0, 0, 800, 600);
        editor->billing->workspaceIsForeground = [this]
        {
            ++foregroundAsked;
            return foreground;
        };
        editor->billing->workspaceOpenUrl = [this] (const juce::URL& url)
        {
            opened.push_back (url.toString (true).toStdString());
            return browserOpens;
        };
        editor->billing->clock = [this] { return now; };
        state().clock = [this] { return now; };
        service.on ("POST", "/info", infoReply ("100"));
        service.on ("GET", "/v1/account/audio-recovery", FakeReply::json (juce::JSON::parse (R"({"audio_recovery": {"enabled": false, "eligible": true}})")));
    }

    ~BillingBench()
    {
        settleBackgroundWork();
        editor.reset();
        processor->account.findOpenEditor = nullptr;
    }

    AccountState& state() { return processor->account.accountState(); }
    WorkspaceBilling& billing() { return *editor->billing; }

    std::size_t requestsTo (const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;

        for (const auto& request : service.requests())
            count += request.method == method && request.path == path ? 1 : 0;

        return count;
    }

    // The latest request of that method and path; an empty record when none arrived.
    RecordedRequest lastRequestTo (const std::string& method, const std::string& path) const
    {
        RecordedRequest latest;

        for (const auto& request : service.requests())
            if (request.method == method && request.path == path)
                latest = request;

        return latest;
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    std::unique_ptr<BillingTestEditor> editor = std::make_unique<BillingTestEditor> (processor->account);
    double now = 1'000'000.0;
    bool foreground = true;
    int foregroundAsked = 0;
    bool browserOpens = true;
    std::vector<std::string> opened;
};
} // namespace teqo::test
