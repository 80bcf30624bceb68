#include "commands/ServiceLinkCommands.h"

#include "commands/CommandNotices.h"
#include "commands/ProcessorCommands.h"
#include "commands/WorkspaceCommands.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
class ServiceLinkCommands : public ::testing::Test
{
protected:
    void send (const juce::String& action, const std::string& keys = {}, const WorkspaceCommandTable& table = workspaceCommandTable())
    {
        auto command = value (R"({"version": 1)" + (keys.empty() ? "" : ", " + keys) + "}");
        command.getDynamicObject()->setProperty ("action", action);
        handleWorkspaceCommand (editor, command, table);
    }

    const ScopedServiceEnvironment environment { "https://api.teqo.test", "https://teqo.test", "" };
    FakeCommandEditor editor;
    RecordingServiceLinks& links = editor.linksFake;
};

struct UtilityCase
{
    const char* name;
    const char* destination;
    const char* userName;
    const char* opened;  // nullptr: nothing
    bool publishes;
};

void PrintTo (const UtilityCase& c, std::ostream* out)
{
    *out << c.name;
}

class UtilityPages : public ServiceLinkCommands, public ::testing::WithParamInterface<UtilityCase> {};

TEST_P (UtilityPages, OpenOnTheServicesWebHost)
{
    const auto& c = GetParam();
    links.name = c.userName;
    send ("utility", R"("destination": ")" + std::string (c.destination) + "\"");

    EXPECT_EQ (links.calls, c.opened != nullptr ? juce::StringArray (juce::String ("openWorkspaceUrl ") + c.opened) : juce::StringArray());
    EXPECT_EQ (editor.forcedPublishes(), c.publishes ? 1 : 0);
    EXPECT_EQ ((int) editor.publishes.size(), editor.forcedPublishes());
}

INSTANTIATE_TEST_SUITE_P (
    Destinations, UtilityPages,
    ::testing::Values (UtilityCase { "cloneTerms", "clone-terms", "singer", "https://teqo.test/terms#clone", false },
                       UtilityCase { "appleSubscriptions", "apple-subscriptions", "singer", "https://apps.apple.com/account/subscriptions", false },
                       UtilityCase { "privacy", "privacy", "singer", "https://teqo.test/privacy", true },
                       UtilityCase { "terms", "terms", "singer", "https://teqo.test/terms", true },
                       UtilityCase { "appleeula", "appleeula", "singer", "https://teqo.test/appleeula", true },
                       UtilityCase { "telegramStaysOnTheServicesHost", "telegram", "singer", "https://teqo.test/telegram", true },
                       UtilityCase { "deleteAccountEscapesTheName", "delete-account", "a b&c", "https://teqo.test/delete-account#account=a%20b%26c", true },
                       UtilityCase { "deleteAccountWithoutName", "delete-account", "", "https://teqo.test/delete-account", true },
                       UtilityCase { "unknown", "support", "singer", nullptr, true },
                       UtilityCase { "otherCase", "Privacy", "singer", nullptr, true }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (ServiceLinkCommands, AffiliatesOpenOnlyForTheProfileOfThisAccountThatGrantsThem)
{
    const struct
    {
        const char* name;
        CachedAccountProfile profile;
        bool opens;
    } cases[] = {
        { "granted", { "token", value (R"({"affiliateAccess": true})") }, true },
        { "grantedAsNumber", { "token", value (R"({"affiliateAccess": 1})") }, true },
        { "notGranted", { "token", value (R"({"affiliateAccess": false})") }, false },
        { "noFlag", { "token", value (R"({})") }, false },
        { "anotherAccount", { "token-2", value (R"({"affiliateAccess": true})") }, false },
        { "noProfile", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.processor.profile = c.profile;
        links.calls.clear();

        send ("utility", R"("destination": "affiliates")");

        EXPECT_EQ (links.calls, c.opens ? juce::StringArray ("openWorkspaceUrl https://teqo.test/affiliates") : juce::StringArray());
        EXPECT_TRUE (editor.publishes.empty());
    }
}

TEST_F (ServiceLinkCommands, AnnouncementsOpenWhatTheAllowlistAccepts)
{
    juce::StringArray checked;
    auto table = WorkspaceCommandTable::vocabulary();
    addServiceLinkCommands (table, [&checked] (const juce::String& url)
    {
        checked.add (url);
        return url.startsWith ("https://teqo.test/");
    });

    send ("openAnnouncement", R"("url": "https://teqo.test/news?id=1#top")", table);
    send ("openAnnouncement", R"("url": "https://elsewhere.test/")", table);

    EXPECT_EQ (checked, juce::StringArray ({ "https://teqo.test/news?id=1#top", "https://elsewhere.test/" }));
    EXPECT_EQ (links.calls, juce::StringArray ("openWorkspaceUrl https://teqo.test/news?id=1#top"));
    EXPECT_EQ (editor.forcedPublishes(), 2);
    EXPECT_EQ (editor.statusText, "");

    // The program's own table allows the service's web host only.
    send ("openAnnouncement", R"("url": "https://www.teqo.test/news")");
    send ("openAnnouncement", R"("url": "https://teqo.test.elsewhere.test/news")");
    send ("openAnnouncement", R"("url": "http://teqo.test/news")");
    EXPECT_EQ (links.calls, juce::StringArray ({ "openWorkspaceUrl https://teqo.test/news?id=1#top", "openWorkspaceUrl https://www.teqo.test/news" }));
    EXPECT_EQ (editor.forcedPublishes(), 5);
}

// The allowlist checks the host only; the path a service announcement holds reaches the desktop
// browser as one checked argument or not at all.
TEST_F (ServiceLinkCommands, AnnouncementPathsReachTheBrowserAsOneCheckedArgument)
{
    RecordingBrowser browser;
    links.browser = browser.opener();
    const auto announce = [this] (const juce::String& url)
    {
        send ("openAnnouncement", R"("url": )" + juce::JSON::toString (url).toStdString());
    };

    expectEachMetacharacterPassedChecked (
        browser, [&] (const juce::String& character) { announce ("https://teqo.test/a" + character + "b"); },
        "https://teqo.test/a", "b");

    announce ("https://teqo.test/$(touch /tmp/x)");
    announce ("https://teqo.test/\";touch /tmp/x;\"");
    announce ("https://teqo.test/$(touch${IFS}x)");
    EXPECT_EQ (browser.refused, 2);
    EXPECT_EQ (browser.started, (std::vector<juce::StringArray> { { "xdg-open", "https://teqo.test/$(touch$%7BIFS%7Dx)" } }));
}

TEST_F (ServiceLinkCommands, OfflineNoLinkOpensButThePageGetsAFreshState)
{
    editor.processor.available = false;
    auto table = WorkspaceCommandTable::vocabulary();
    addServiceLinkCommands (table, [] (const juce::String&) { return true; });

    send ("openAnnouncement", R"("url": "https://teqo.test/news")", table);
    send ("utility", R"("destination": "clone-terms")", table);
    send ("utility", R"("destination": "affiliates")", table);

    EXPECT_TRUE (links.calls.isEmpty());
    EXPECT_EQ (editor.forcedPublishes(), 3);
}

TEST_F (ServiceLinkCommands, MicrophoneSettingsOpenInTheStandaloneProgramOnly)
{
    const struct
    {
        const char* name;
        bool standalone;
        const char* url;
        bool opens;
        const char* opened;
        const char* notice;
    } cases[] = {
        { "plugIn", false, "x-settings://microphone", true, nullptr, "" },
        { "standaloneWithoutAddress", true, "", true, nullptr, "" },
        { "standaloneOpened", true, "x-settings://microphone", true, "workspaceOpenUrl x-settings://microphone", "" },
        { "standaloneNotOpened", true, "x-settings://microphone", false, "workspaceOpenUrl x-settings://microphone",
          commandNotice::microphoneSettings },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.processor.standaloneProgram = c.standalone;
        links.microphoneUrl = c.url;
        links.browserOpens = c.opens;
        links.calls.clear();
        editor.statusText = {};
        editor.publishes.clear();

        send ("openMicrophoneSettings");

        EXPECT_EQ (links.calls, c.opened != nullptr ? juce::StringArray (c.opened) : juce::StringArray());
        EXPECT_EQ (editor.statusText, c.notice);
        EXPECT_EQ (editor.forcedPublishes(), 1);
    }
}

TEST_F (ServiceLinkCommands, ConnectionHintsRecordOrCheckTheConnection)
{
    const struct
    {
        const char* name;
        std::string keys;
        bool processing;
        bool pending;
        int checks;
        std::vector<bool> notes;
    } cases[] = {
        { "offline", R"("online": false)", false, false, 0, { false } },
        { "offlineAsNumber", R"("online": 0)", false, false, 0, { false } },
        { "online", R"("online": true)", false, false, 1, {} },
        { "noKey", {}, false, false, 1, {} },
        { "whileProcessing", {}, true, false, 0, {} },
        { "whileACheckRuns", {}, false, true, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeCommandEditor fresh;
        fresh.processor.processing = c.processing;
        fresh.processor.checkPending = c.pending;

        auto command = value (R"({"action": "connectionHint", "version": 1)" + (c.keys.empty() ? "" : ", " + c.keys) + "}");
        handleWorkspaceCommand (fresh, command, workspaceCommandTable());

        EXPECT_EQ (fresh.processor.connectionChecks, c.checks);
        EXPECT_EQ (fresh.processor.connectionNotes, c.notes);
        EXPECT_EQ (fresh.forcedPublishes(), 1);
    }
}

//==============================================================================
// The connection commands on a real processor, whose check asks the fake service.
class ConnectionCommandsOnTheProcessor : public ::testing::Test
{
protected:
    ConnectionCommandsOnTheProcessor()
    {
        signInProcessor (*processor, "token");
        editor.target = &commands;
        service.on ("GET", "/", FakeReply::json (value ("{}")).withDelay (200));
    }

    void send (const std::string& command)
    {
        handleWorkspaceCommand (editor, value (command), workspaceCommandTable());
    }

    ServiceConnection::Snapshot connection() const { return processor->serviceConnection.snapshot(); }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    ProcessorCommands commands { *processor };
    FakeCommandEditor editor;
};

TEST_F (ConnectionCommandsOnTheProcessor, TwoChecksInARowStartOneProbe)
{
    send (R"({"action": "checkConnection", "version": 1})");
    send (R"({"action": "checkConnection", "version": 1})");
    EXPECT_TRUE (connection().probing);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! connection().probing; }, 10000));
    EXPECT_EQ (service.requestCount(), 1u);
    EXPECT_EQ (connection().state, ServiceConnection::reachable);
    EXPECT_EQ (editor.forcedPublishes(), 2);
}

TEST_F (ConnectionCommandsOnTheProcessor, AnOfflineHintRecordsTheServiceUnreachableWithoutAskingIt)
{
    processor->noteServiceConnection (true);
    send (R"({"action": "connectionHint", "version": 1, "online": false})");

    EXPECT_EQ (connection().state, ServiceConnection::unreachable);
    EXPECT_FALSE (connection().probing);
    settleBackgroundWork();
    EXPECT_EQ (service.requestCount(), 0u);
}
} // namespace
} // namespace teqo::test
