#pragma once

#include "account/AccountHost.h"
#include "account/AccountRefresh.h"
#include "tests/account/BackgroundWorkTestSupport.h"
#include "account/EditorCallbackPointer.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace teqo::test
{
// The access token of the signed-in account in the account tests.
inline constexpr auto tokenA = "token-a";

// What the editor-side fakes were asked, in order: one entry per call, named after the call.
using CallLog = std::vector<std::string>;

inline std::size_t countOf (const CallLog& log, const std::string& call)
{
    return (std::size_t) std::count (log.begin(), log.end(), call);
}

// Billing as the account uses it, recording every call.
class RecordingBilling final : public AccountBilling
{
public:
    explicit RecordingBilling (CallLog& calls) : log (calls) {}

    void refreshCloneAccess() override { log.push_back ("refreshCloneAccess"); }
    void refreshProcessingAccess (bool force) override { log.push_back (force ? "refreshProcessingAccess(force)" : "refreshProcessingAccess"); }
    void requestDiroviZoda (const juce::String&, bool, bool) override { log.push_back ("requestDiroviZoda"); }
    void requestMonthlySubscription() override { log.push_back ("requestMonthlySubscription"); }
    void requestCreditReceipts (bool increased) override { log.push_back (increased ? "requestCreditReceipts(increased)" : "requestCreditReceipts"); }
    bool creditReceiptsLoaded() const override { return receiptsLoaded; }
    bool creditReceiptsRequestFailed() const override { return receiptsFailed; }
    juce::var monthlySubscriptionPublic (const juce::var&, juce::Time) override { return juce::JSON::parse (R"({"active": false})"); }
    void closeWorkspacePaylink() override { log.push_back ("closeWorkspacePaylink"); }

    bool receiptsLoaded = true;
    bool receiptsFailed = false;

private:
    CallLog& log;
};

class RecordingCatalogue final : public AccountCatalogue
{
public:
    explicit RecordingCatalogue (CallLog& calls) : log (calls) {}

    void clearModelDisplay() override { log.push_back ("clearModelDisplay"); }
    void refreshWorkspaceCatalog() override { log.push_back ("refreshWorkspaceCatalog"); }

private:
    CallLog& log;
};

// An editor as the account sees it: a component with its alive flag, its account fields and a
// sign-in page flag, recording what it is asked. Its signed-in interface starts the first account
// refresh, as the editor's does.
class RecordingAccountEditor final : public juce::Component, public AccountEditor
{
public:
    explicit RecordingAccountEditor (AccountProcessor& owner) : processor (owner) {}
    ~RecordingAccountEditor() override { alive.markClosing(); }

    AccountProcessor& accountProcessor() override { return processor; }
    AccountBilling& accountBilling() override { return billing; }
    AccountCatalogue& accountCatalogue() override { return catalogue; }
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive.shared(); }
    EditorSession& editorSession() override { return session; }

    bool showsSignInPage() const override { return signInPage; }
    void refreshSignInPage() override { calls.push_back ("refreshSignInPage"); }
    void removeSignInPage() override { signInPage = false; calls.push_back ("removeSignInPage"); }
    void showLoginUi() override { signInPage = true; calls.push_back ("showLoginUi"); }

    void loadLoggedInUi() override
    {
        calls.push_back ("loadLoggedInUi");
        timerRunning = true;

        if (refreshOnLoggedInUi)
            doUpdateAccountInfo (*this, true, true);
    }

    void updateWorkspaceAccess() override { calls.push_back ("updateWorkspaceAccess"); }
    void presentFreshSignIn() override { calls.push_back ("presentFreshSignIn"); }
    void keepAccountConnectionsOf (const juce::String&, const juce::String&) override { calls.push_back ("keepAccountConnectionsOf"); }
    void closeAccountConnections() override { calls.push_back ("closeAccountConnections"); }
    void clearLiveTicketRequest() override { calls.push_back ("clearLiveTicketRequest"); }
    void stopAccountTimer() override { timerRunning = false; calls.push_back ("stopAccountTimer"); }
    void setCreditsText (const juce::String& text) override { credits = text; }
    void closeWebVoiceBrowserIfVisible() override { calls.push_back ("closeWebVoiceBrowserIfVisible"); }
    void publishWorkspacePage() override { ++publishes; }

    AccountProcessor& processor;
    EditorAliveFlag alive;
    CallLog calls;
    RecordingBilling billing { calls };
    RecordingCatalogue catalogue { calls };
    EditorSession session;
    bool signInPage = false;
    bool timerRunning = false;
    bool refreshOnLoggedInUi = true;
    juce::String credits;
    int publishes = 0;
};

// Waits until every background request has returned and the calls they posted have run,
// including the requests those calls started in turn.
inline void settleBackgroundWork()
{
    ASSERT_TRUE (backgroundWorkSettled());
}

// A "/info" reply of a signed-in account.
inline FakeReply infoReply (const juce::String& balance, const juce::String& extra = {})
{
    return FakeReply::text ((R"({"status": "success", "balance": )" + balance + R"(, "available_models": ["Alto"])" + extra + "}").toStdString(),
                            200, "application/json");
}

// A processor of the plug-in, its editor and the fake service they talk to. The processor
// finds `editor` as its open editor.
struct AccountBench
{
    AccountBench()
    {
        processor->account.findOpenEditor = [this]() -> AccountEditor* { return editor.get(); };
        processor->noteServiceConnection (true);
        service.on ("POST", "/info", infoReply ("100"));
        service.on ("GET", "/v1/account/audio-recovery", FakeReply::json (juce::JSON::parse (R"({"audio_recovery": {"enabled": false, "eligible": true}})")));
    }

    ~AccountBench()
    {
        editor.reset();
        processor->account.findOpenEditor = nullptr;
    }

    AccountState& state() { return processor->account.accountState(); }

    std::size_t requestsTo (const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;

        for (const auto& request : service.requests())
            count += request.method == method && request.path == path ? 1 : 0;

        return count;
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    std::unique_ptr<RecordingAccountEditor> editor = std::make_unique<RecordingAccountEditor> (processor->account);
};
} // namespace teqo::test
