#include "commands/AccountConnectionCommand.h"
#include "service/ServiceConfig.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestBrowser.h"
#include "tests/support/TestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <map>

namespace teqo
{
namespace
{
using workspaceJson::object;

// The editor as the linked-provider commands see it.
class RecordingEditor final : public AccountConnectionEditor
{
public:
    EditorAccount account { true, "token-1", "user-1" };
    juce::String processorToken = "token-1";
    bool online = true;
    std::unique_ptr<AccountConnections> connections;
    juce::String lastProvider;
    int profileRereads = 0;
    int publishes = 0;

    EditorAccount connectionAccount() const override { return account; }
    juce::String connectionAccountName() const override { return "singer"; }
    juce::String processorAccessToken() const override { return processorToken; }
    bool serviceOnline() const override { return online; }
    std::unique_ptr<AccountConnections>& accountConnections() override { return connections; }
    juce::String& lastConnectedProvider() override { return lastProvider; }
    void rereadAccountProfile() override { ++profileRereads; }
    void publishWorkspacePage() override { ++publishes; }

    std::function<AccountConnectionEditor*()> connectionCallbackPointer() override
    {
        return [this, alive = std::weak_ptr<bool> (aliveFlag)]() -> AccountConnectionEditor* { return alive.expired() ? nullptr : this; };
    }

private:
    std::shared_ptr<bool> aliveFlag = std::make_shared<bool> (true);
};

class AccountConnectionCommand : public ::testing::Test
{
protected:
    const test::ScopedServiceEnvironment environment { "https://api.teqo.test", "https://teqo.test", "" };
    test::SignInBrowser browser { browserAuth::newToken() };
    RecordingEditor editor;
    std::vector<std::function<void (int, juce::var)>> reads;
    std::vector<std::pair<juce::String, juce::String>> sent;  // endpoint, token
    std::vector<juce::var> startBodies;
    std::map<juce::String, juce::var> replies;

    AccountConnectionServices services()
    {
        AccountConnectionServices fake;
        fake.read = [this] (const juce::String&, std::function<void (int, juce::var)> done) { reads.push_back (std::move (done)); };
        fake.requestWithSession = [this] (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done,
                                          const juce::String& token)
        {
            sent.emplace_back (endpoint, token);

            if (endpoint == "start")
            {
                startBodies.push_back (body);
                browser.serviceStarted (body);
                done (object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" }, { "native_account", true },
                                { "account_connection", true }, { "device_code", browserAuth::newToken() },
                                { "browser_code", browserAuth::newToken() }, { "expires_in", 300 } }));
                return;
            }

            done (replies.count (endpoint) > 0 ? replies[endpoint] : object ({ { "status", "network_error" } }));
        };
        fake.openUrl = [this] (const juce::URL& address) { return browser.open (address); };
        return fake;
    }

    void command (const juce::String& action, const juce::var& payload = {})
    {
        accountConnectionCommand (editor, action, payload, services());
    }

    void answerRead (const juce::var& reply)
    {
        ASSERT_FALSE (reads.empty());
        reads.back() (200, reply);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! (bool) editor.connections->snapshot()["loading"]; }));
    }

    static juce::var list (bool googleConnected)
    {
        return object ({ { "status", "success" }, { "uid", "user-1" }, { "account_connection", true },
                         { "providers", juce::Array<juce::var> { object ({ { "provider", "google" }, { "connected", googleConnected },
                                                                           { "photo", "" } }) } } });
    }

    juce::String phase() const { return editor.connections->snapshot()["phase"].toString(); }
};

struct AccountCase
{
    const char* name;
    EditorAccount account;
    juce::String processorToken;
};

class AccountRefusals : public AccountConnectionCommand, public ::testing::WithParamInterface<AccountCase> {};

TEST_P (AccountRefusals, LeaveEveryCommandWithoutEffect)
{
    editor.account = GetParam().account;
    editor.processorToken = GetParam().processorToken;

    for (const auto* action : { "readConnections", "cancelConnection", "dismissConnectionPhoto" })
        command (action);

    EXPECT_EQ (editor.connections, nullptr);
    EXPECT_TRUE (reads.empty());
}

INSTANTIATE_TEST_SUITE_P (Accounts, AccountRefusals,
                          ::testing::Values (AccountCase { "signedOut", { false, "token-1", "user-1" }, "token-1" },
                                             AccountCase { "noToken", { true, "", "user-1" }, "" },
                                             AccountCase { "processorHoldsAnotherAccount", { true, "token-1", "user-1" }, "token-2" }),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (AccountConnectionCommand, OfflineOnlyCancelAndDismissAct)
{
    editor.online = false;

    for (const auto* action : { "readConnections", "connectAccount", "confirmConnection", "verifyConnection", "previewConnectionPhoto" })
        command (action, object ({ { "provider", "google" }, { "password", "secret" } }));

    EXPECT_EQ (editor.connections, nullptr);
    EXPECT_TRUE (reads.empty());
    EXPECT_TRUE (sent.empty());

    command ("cancelConnection");
    ASSERT_NE (editor.connections, nullptr);
    EXPECT_EQ (phase(), "idle");
    EXPECT_EQ (editor.connections->snapshot()["message"].toString(), "Connection canceled.");
    EXPECT_EQ (editor.publishes, 1);

    command ("dismissConnectionPhoto");
    EXPECT_EQ (editor.publishes, 2);
}

TEST_F (AccountConnectionCommand, AnotherAccountGetsItsOwnConnections)
{
    command ("readConnections");
    auto* first = editor.connections.get();
    ASSERT_NE (first, nullptr);
    ASSERT_GT (first->wordmarkPng.getSize(), 4u);
    EXPECT_EQ (std::string (static_cast<const char*> (first->wordmarkPng.getData()), 4), "\x89PNG") << "the answer pages show our logo";
    EXPECT_EQ (first->getAccessToken(), "token-1");

    command ("unknownAction");
    EXPECT_EQ (editor.connections.get(), first);

    editor.lastProvider = "google";
    editor.account.accessToken = editor.processorToken = "token-2";
    command ("readConnections");
    ASSERT_NE (editor.connections, nullptr);
    EXPECT_EQ (editor.connections->getAccessToken(), "token-2");
    EXPECT_EQ (editor.lastProvider, "");
}

TEST_F (AccountConnectionCommand, AConnectionRereadsTheProfileOnceAndRepublishes)
{
    command ("readConnections");
    answerRead (list (false));

    replies["native/redeem"] = object ({ { "status", "success" }, { "connected_provider", "google" } });
    command ("connectAccount", object ({ { "provider", "google" } }));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return phase() == "connected"; }));

    EXPECT_EQ (editor.lastProvider, "google");
    EXPECT_EQ (editor.profileRereads, 1);
    ASSERT_EQ (startBodies.size(), 1u);
    EXPECT_EQ (startBodies[0]["plugin_version"].toString(), clientVersion());
    EXPECT_EQ (startBodies[0]["os"].toString(), clientOperatingSystem());

    for (const auto& [endpoint, token] : sent)
        EXPECT_EQ (token, "token-1") << endpoint;

    // The reread that follows the connection reports "connected" again: no second profile read.
    const auto publishes = editor.publishes;
    answerRead (list (true));
    EXPECT_EQ (editor.profileRereads, 1);
    EXPECT_GT (editor.publishes, publishes);
}

TEST_F (AccountConnectionCommand, OfflineTheSignInsRequestsAreNotSentButItsCancelIs)
{
    command ("readConnections");
    answerRead (list (false));
    command ("connectAccount", object ({ { "provider", "google" } }));
    editor.online = false;

    // The code comes back while offline: its redeem is answered at once as a network error.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return phase() == "exchanging"; }));
    command ("cancelConnection");

    std::vector<juce::String> endpoints;
    for (const auto& [endpoint, token] : sent)
        endpoints.push_back (endpoint);

    EXPECT_EQ (endpoints, (std::vector<juce::String> { "start", "cancel" }));
    EXPECT_EQ (phase(), "idle");
}
} // namespace
} // namespace teqo
