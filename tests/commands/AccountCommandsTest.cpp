#include "commands/AccountCommands.h"

#include "account/AccountRefresh.h"
#include "account/AccountSession.h"
#include "commands/ProcessorCommands.h"
#include "commands/WorkspaceCommands.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
class AccountCommands : public ::testing::Test
{
protected:
    juce::var send (const juce::String& action, const std::string& keys = R"("version": 1)")
    {
        auto command = value ("{" + keys + "}");
        command.getDynamicObject()->setProperty ("action", action);
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
        return command;
    }

    FakeCommandEditor editor;
    RecordingAccountCommands& account = editor.accountFake;
};

struct AccountRouteCase
{
    const char* action;
    const char* call;
    bool publishes;
    // Whether the operation is handed the command itself (else void).
    bool takesCommand;
};

void PrintTo (const AccountRouteCase& c, std::ostream* out)
{
    *out << c.action;
}

class AccountCommandRoutes : public AccountCommands, public ::testing::WithParamInterface<AccountRouteCase> {};

TEST_P (AccountCommandRoutes, ForwardToTheirAccountOperation)
{
    const auto& c = GetParam();
    const auto command = send (c.action, R"("version": 1, "provider": "google", "artistName": "Ada", "enabled": true)");

    EXPECT_EQ (account.calls, juce::StringArray (c.call));
    EXPECT_EQ (editor.forcedPublishes(), c.publishes ? 1 : 0);
    EXPECT_EQ ((int) editor.publishes.size(), editor.forcedPublishes());

    if (! account.commands.empty())
    {
        EXPECT_EQ (account.commands[0].getDynamicObject(), c.takesCommand ? command.getDynamicObject() : nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Actions, AccountCommandRoutes,
    ::testing::Values (AccountRouteCase { "accountLiveConnect", "requestAccountLiveTicket", false, true },
                       AccountRouteCase { "signIn", "showSignInPage", true, false },
                       AccountRouteCase { "signOut", "signOut", true, false },
                       AccountRouteCase { "readProfile", "requestAccountProfile false", true, false },
                       AccountRouteCase { "saveProfile", "requestAccountProfile true", true, true },
                       AccountRouteCase { "readAudioRecovery", "requestAudioRecovery false", true, false },
                       AccountRouteCase { "setAudioRecovery", "requestAudioRecovery true", true, true },
                       AccountRouteCase { "readConnections", "accountConnectionCommand readConnections", true, true },
                       AccountRouteCase { "connectAccount", "accountConnectionCommand connectAccount", true, true },
                       AccountRouteCase { "confirmConnection", "accountConnectionCommand confirmConnection", true, true },
                       AccountRouteCase { "verifyConnection", "accountConnectionCommand verifyConnection", true, true },
                       AccountRouteCase { "cancelConnection", "accountConnectionCommand cancelConnection", true, true },
                       AccountRouteCase { "previewConnectionPhoto", "accountConnectionCommand previewConnectionPhoto", true, true },
                       AccountRouteCase { "dismissConnectionPhoto", "accountConnectionCommand dismissConnectionPhoto", true, true }),
    [] (const auto& row) { return std::string (row.param.action); });

TEST_F (AccountCommands, TheLiveTicketAndTheChangeNoticeNeedTheSignInButNoVersion)
{
    const std::string unversioned = R"("documentId": "doc-1", "session": 7)";

    for (const auto* action : { "accountLiveConnect", "accountChanged", "signOut", "readProfile", "cancelConnection" })
        send (action, unversioned);

    EXPECT_EQ (account.calls, juce::StringArray ({ "requestAccountLiveTicket", "noteAccountChanged" }));

    editor.isSignedIn = false;
    account.calls.clear();

    for (const auto* action : { "accountLiveConnect", "accountChanged", "signOut" })
        send (action, R"("version": 1, )" + unversioned);

    EXPECT_TRUE (account.calls.isEmpty());
}

struct ChangeCase
{
    const char* name;
    std::function<void (FakeCommandEditor&)> scene;
    std::string keys;
    bool noted;
};

void PrintTo (const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class AccountChangeNotices : public AccountCommands, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P (AccountChangeNotices, CountOnlyFromThePresentedPageForTheCurrentSession)
{
    GetParam().scene (editor);
    send ("accountChanged", GetParam().keys);

    EXPECT_EQ (account.calls, GetParam().noted ? juce::StringArray ("noteAccountChanged") : juce::StringArray());
    EXPECT_TRUE (editor.publishes.empty());
}

const auto noChange = [] (FakeCommandEditor&) {};

INSTANTIATE_TEST_SUITE_P (
    Notices, AccountChangeNotices,
    ::testing::Values (ChangeCase { "current", noChange, R"("documentId": "doc-1", "session": 7)", true },
                       ChangeCase { "sessionOver32Bits", [] (FakeCommandEditor& e) { e.processor.session = 4294967303; },
                                    R"("documentId": "doc-1", "session": 4294967303)", true },
                       ChangeCase { "staleSession", noChange, R"("documentId": "doc-1", "session": 6)", false },
                       ChangeCase { "noSession", noChange, R"("documentId": "doc-1")", false },
                       ChangeCase { "sessionAsText", noChange, R"("documentId": "doc-1", "session": "7")", false },
                       ChangeCase { "anotherDocument", noChange, R"("documentId": "doc-2", "session": 7)", false },
                       ChangeCase { "pageNotPresented", [] (FakeCommandEditor& e) { e.pageFake.presented = false; },
                                    R"("documentId": "doc-1", "session": 7)", false },
                       ChangeCase { "noPage", [] (FakeCommandEditor& e) { e.page = nullptr; }, R"("documentId": "doc-1", "session": 7)", false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (AccountCommands, RefreshAccountStartsARefreshOnlyWhenNoneRunsAndTheServiceAnswers)
{
    const struct
    {
        const char* name;
        bool running;
        bool available;
        bool refreshes;
    } cases[] = { { "idle", false, true, true }, { "running", true, true, false }, { "offline", false, false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.processor.refreshRunning = c.running;
        editor.processor.available = c.available;
        account.calls.clear();
        editor.publishes.clear();

        send ("refreshAccount");

        EXPECT_EQ (account.calls, c.refreshes ? juce::StringArray ("refreshAccountInfo") : juce::StringArray());
        EXPECT_EQ (editor.forcedPublishes(), 1);
    }
}

//==============================================================================
// The account operations on the real account session, as the editor forwards them.
class AccountEditorOperations final : public AccountCommandEditor
{
public:
    explicit AccountEditorOperations (AccountEditor& accountEditor) : editor (accountEditor) {}

    void refreshAccountInfo() override { doUpdateAccountInfo (editor, false, true); }
    void noteAccountChanged() override { teqo::noteAccountChanged (editor); }
    void showSignInPage() override { editor.showLoginUi(); }
    void signOut() override { doLogout (editor); }
    void requestAccountProfile (bool, const juce::var&) override {}
    void requestAudioRecovery (bool, const juce::var&) override {}
    void accountConnectionCommand (const juce::String&, const juce::var&) override {}
    void requestAccountLiveTicket (const juce::var&) override {}

private:
    AccountEditor& editor;
};

class AccountCommandsOnTheAccount : public AccountCommands
{
protected:
    AccountCommandsOnTheAccount()
    {
        editor.target = &commands;
        editor.accountTarget = &operations;
        signIn ("token-a");
    }

    void signIn (const juce::String& token)
    {
        bench.editor->refreshOnLoggedInUi = false;
        acceptWorkspaceLogin (*bench.editor, "ada", token, "u-1");
        editor.token = token;
    }

    std::string sessionKeys() const
    {
        return R"("documentId": "doc-1", "session": )" + std::to_string (commands.accountSession());
    }

    std::size_t refreshes() const { return bench.requestsTo ("POST", "/info"); }

    AccountBench bench;
    ProcessorCommands commands { *bench.processor };
    AccountEditorOperations operations { *bench.editor };
};

TEST_F (AccountCommandsOnTheAccount, NoticesDuringARefreshAddExactlyOneRefreshAfterASuccessAndNoneAfterAFailure)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        std::size_t refreshes;
    } cases[] = {
        { "success", infoReply ("5").withDelay (200), 2 },
        { "network failure", FakeReply::json ({}, 500).withDelay (200), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bench.service.on ("POST", "/info", c.reply);
        const auto before = refreshes();

        send ("accountChanged", sessionKeys());
        send ("accountChanged", sessionKeys());
        send ("accountChanged", sessionKeys());
        settleBackgroundWork();

        EXPECT_EQ (refreshes() - before, c.refreshes);
        EXPECT_FALSE (bench.state().refreshInFlight);
    }
}

TEST_F (AccountCommandsOnTheAccount, ANoticeOfAnEndedSessionIsIgnored)
{
    const auto ended = sessionKeys();
    send ("signOut");
    signIn ("token-b");

    send ("accountChanged", ended);
    settleBackgroundWork();
    EXPECT_EQ (refreshes(), 0u);

    send ("accountChanged", sessionKeys());
    settleBackgroundWork();
    EXPECT_EQ (refreshes(), 1u);
}

TEST_F (AccountCommandsOnTheAccount, RefreshAccountDuringARefreshStartsNothingAndQueuesNothing)
{
    bench.service.on ("POST", "/info", infoReply ("5").withDelay (200));
    send ("refreshAccount");
    send ("refreshAccount");
    EXPECT_EQ (editor.forcedPublishes(), 2);
    settleBackgroundWork();

    EXPECT_EQ (refreshes(), 1u);
}
} // namespace
} // namespace teqo::test
