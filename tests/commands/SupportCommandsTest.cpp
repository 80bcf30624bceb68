#include "commands/SupportCommands.h"

#include "commands/WorkspaceCommands.h"
#include "commands/WorkspaceHostPage.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/web/WorkspacePageHostTestSupport.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
// The support commands of a presented page on a real web view host, against the fake service.
class SupportCommands : public ::testing::Test
{
protected:
    SupportCommands()
    {
        host.retryLoading();
        present ("doc-1");
        editor.page = &page;
    }

    void present (const juce::String& documentId)
    {
        host.handleReady (value (R"({"version": 1, "documentId": ")" + documentId.toStdString()
                                 + R"(", "mediaConfig": {"portraitRoots": ["https://media.teqo.test/portraits/"]}})"));
        auto presented = value (R"({"version": 1})");
        presented.getDynamicObject()->setProperty ("documentId", documentId);
        presented.getDynamicObject()->setProperty ("presentationId", host.getPresentationId());
        host.handlePresented (presented);
        ASSERT_TRUE (host.presented);
    }

    // A support command of the page: the action, its request id and, for a request, its form.
    void send (const char* action, const juce::String& requestId = "0a1b-2c3d", const juce::var& form = {},
               const WorkspaceCommandTable& table = workspaceCommandTable())
    {
        auto command = value (R"({"documentId": "doc-1"})");
        command.getDynamicObject()->setProperty ("action", action);
        command.getDynamicObject()->setProperty ("requestId", requestId);

        if (! form.isVoid())
            command.getDynamicObject()->setProperty ("payload", form);

        handleWorkspaceCommand (editor, command, table);
    }

    std::vector<juce::var> answers() const { return view.emitted ("teqoSupportResult"); }

    juce::var waitForAnswer()
    {
        const auto before = answers().size();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return answers().size() > before; }, 10000));
        return answers().empty() ? juce::var() : answers().back();
    }

    // The body the service received, once every request has come back.
    std::string lastBody()
    {
        settleBackgroundWork();
        return service.lastRequest().body;
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    BackgroundTaskOwner backgroundTasks;
    RecordingWorkspaceView view;
    ManualClock clock;
    WorkspacePageHost host { view, [] { return value ("{}"); }, [] (const juce::var&) {}, nullptr, nullptr, WorkspacePageSource { workspacePageUrl, nullptr },
                             clock.function() };
    WorkspaceHostPage page { host };
    FakeCommandEditor editor;
};

TEST_F (SupportCommands, ASessionSendsAnEmptyObjectAndRelaysTheStatusAndReply)
{
    service.on ("POST", "/v1/support/session", FakeReply::json (value (R"({"session": "s-1", "fields": [1, 2]})"), 201));

    send ("supportSession");
    const auto answer = waitForAnswer();

    EXPECT_EQ (text (answer), R"({"requestId": "0a1b-2c3d", "documentId": "doc-1", "status": 201, "payload": {"session": "s-1", "fields": [1, 2]}})");
    const auto request = service.lastRequest();
    EXPECT_EQ (request.path, "/v1/support/session");
    // The empty object in the framework's multi-line form.
    EXPECT_EQ (request.body, "{\r\n}");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_FALSE (request.hasHeader ("Authorization"));
}

TEST_F (SupportCommands, ARequestSendsTheFormTheTokenAndTheContextInTheirOrder)
{
    service.on ("POST", "/v1/support/requests", FakeReply::json (value (R"({"status": "received"})")));

    send ("supportRequest", "ab-12",
          value (R"({"website": 3, "extra": "dropped", "topic": "billing", "message": "It\u00e9 \"broke\"", "request_id": "r-1",
                     "form_token": {"t": [1]}})"));
    waitForAnswer();

    // The framework's multi-line form, lines ended by CR LF; a form key the page left out is null.
    EXPECT_EQ (lastBody(), "{\r\n"
                           "  \"request_id\": \"r-1\",\r\n"
                           "  \"form_token\": {\r\n"
                           "    \"t\": [\r\n"
                           "      1\r\n"
                           "    ]\r\n"
                           "  },\r\n"
                           "  \"topic\": \"billing\",\r\n"
                           "  \"message\": \"It\xc3\xa9 \\\"broke\\\"\",\r\n"
                           "  \"screenshot\": null,\r\n"
                           "  \"website\": 3,\r\n"
                           "  \"access_token\": \"token\",\r\n"
                           "  \"context\": {\r\n"
                           "    \"source\": \"plugin\",\r\n"
                           "    \"version\": \"2.0.3\",\r\n"
                           "    \"format\": \"VST3\",\r\n"
                           "    \"os\": \"Linux\",\r\n"
                           "    \"daw\": \"Test Host\"\r\n"
                           "  }\r\n"
                           "}");
    EXPECT_EQ (service.lastRequest().path, "/v1/support/requests");
}

TEST_F (SupportCommands, AFormGivenAsAnArrayIsSentWithEveryFormKeyNull)
{
    editor.processor.standaloneProgram = true;
    send ("supportRequest", "ab-12", value ("[1, 2]"));
    waitForAnswer();

    const auto body = value (lastBody());
    EXPECT_EQ (text (body), R"({"request_id": null, "form_token": null, "topic": null, "message": null, "screenshot": null, "website": null, )"
                            R"("access_token": "token", "context": {"source": "standalone", "version": "2.0.3", "format": "VST3", "os": "Linux", "daw": "Test Host"}})");
}

TEST_F (SupportCommands, RequestIdsOfHexadecimalDigitsAndHyphensUpTo96CharactersAreAnswered)
{
    // Signed out, every accepted command is answered at once, without a request.
    editor.isSignedIn = false;
    const struct
    {
        const char* name;
        juce::String requestId;
        bool answered;
    } cases[] = {
        { "96 characters", juce::String::repeatedString ("aF0-", 24), true },
        { "one character", "-", true },
        { "97 characters", juce::String::repeatedString ("aF0-", 24) + "a", false },
        { "a g", "abcg", false },
        { "a space", "ab cd", false },
        { "empty", "", false },
        { "a non-ASCII digit", juce::String::fromUTF8 ("ab\xd9\xa1"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = answers().size();
        send ("supportSession", c.requestId);
        EXPECT_EQ (answers().size() - before, c.answered ? 1u : 0u);
    }

    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (SupportCommands, FailedChecksAreAnsweredAtOnceWithTheirStatusAndNothingIsSent)
{
    const struct
    {
        const char* name;
        std::function<void (FakeCommandEditor&)> scene;
        const char* action;
        const char* form;
        int status;
    } cases[] = {
        { "signed out", [] (FakeCommandEditor& e) { e.isSignedIn = false; }, "supportRequest", R"({"topic": "a"})", 401 },
        { "no token", [] (FakeCommandEditor& e) { e.token = e.processor.account = ""; }, "supportSession", nullptr, 401 },
        { "another account than the processor's", [] (FakeCommandEditor& e) { e.processor.account = "token-2"; }, "supportSession", nullptr, 401 },
        { "no user id", [] (FakeCommandEditor& e) { e.userId = ""; }, "supportSession", nullptr, 401 },
        { "offline", [] (FakeCommandEditor& e) { e.processor.available = false; }, "supportSession", nullptr, 503 },
        { "no form", [] (FakeCommandEditor&) {}, "supportRequest", nullptr, 400 },
        { "a text form", [] (FakeCommandEditor&) {}, "supportRequest", R"("topic")", 400 },
        { "a number form", [] (FakeCommandEditor&) {}, "supportRequest", "3", 400 },
        { "a boolean form", [] (FakeCommandEditor&) {}, "supportRequest", "true", 400 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeCommandEditor fresh;
        fresh.page = &page;
        c.scene (fresh);
        auto command = value (R"({"documentId": "doc-1", "requestId": "ab"})");
        command.getDynamicObject()->setProperty ("action", c.action);

        if (c.form != nullptr)
            command.getDynamicObject()->setProperty ("payload", value (c.form));

        handleWorkspaceCommand (fresh, command, workspaceCommandTable());

        ASSERT_FALSE (answers().empty());
        EXPECT_EQ (text (answers().back()), R"({"requestId": "ab", "documentId": "doc-1", "status": )" + std::to_string (c.status) + R"(, "payload": null})");
        EXPECT_TRUE (fresh.publishes.empty());
    }

    settleBackgroundWork();
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (SupportCommands, CommandsOfAnotherPageGetNoAnswer)
{
    const struct
    {
        const char* name;
        std::function<void()> scene;
    } cases[] = {
        { "another document", [this] { present ("doc-2"); } },
        { "a page not presented", [this] { host.resetPresentation(); } },
        { "no web view host", [this] { editor.page = nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.scene();
        send ("supportSession");
    }

    settleBackgroundWork();
    EXPECT_TRUE (answers().empty());
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (SupportCommands, ABodyOf1450001BytesIsRefusedAndOneByteLessIsSent)
{
    service.on ("POST", "/v1/support/requests", FakeReply::json (value ("{}")));
    send ("supportRequest", "ab", value (R"({"screenshot": ""})"));
    waitForAnswer();
    const auto frame = lastBody().size();

    const auto sendScreenshotOfBodySize = [&] (std::size_t bodyBytes)
    {
        auto form = value ("{}");
        form.getDynamicObject()->setProperty ("screenshot", juce::String::repeatedString ("x", (int) (bodyBytes - frame)));
        send ("supportRequest", "ab", form);
    };

    sendScreenshotOfBodySize (refusedSupportBodyBytes);
    ASSERT_FALSE (answers().empty());
    EXPECT_EQ ((int) answers().back()["status"], 413);
    settleBackgroundWork();
    EXPECT_EQ (service.requestCount(), 1u);

    sendScreenshotOfBodySize (refusedSupportBodyBytes - 1);
    EXPECT_EQ ((int) waitForAnswer()["status"], 200);
    EXPECT_EQ (lastBody().size(), refusedSupportBodyBytes - 1);
}

// A JSON reply of exactly this many bytes.
std::string jsonOfBytes (std::size_t bytes)
{
    return R"({"x":")" + std::string (bytes - 8, 'x') + "\"}";
}

TEST_F (SupportCommands, RepliesReachThePageWithTheirStatusAndOnlyReadableBodiesAsPayload)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        int status;
        bool payload;
    } cases[] = {
        { "40000 bytes of JSON", FakeReply::text (jsonOfBytes (40000), 422, "application/json"), 422, false },
        { "40000 bytes of JSON in chunks", FakeReply::text (jsonOfBytes (40000), 200, "application/json").inChunks(), 200, false },
        { "32768 bytes of JSON", FakeReply::text (jsonOfBytes (maxSupportReplyBytes), 200, "application/json"), 200, true },
        { "a text reply", FakeReply::text ("Bad gateway", 502), 502, false },
        { "an empty reply", FakeReply::text ("", 204), 204, false },
        { "a redirect, not followed", FakeReply::redirect ("/v1/support/elsewhere"), 302, false },
        { "nested past the bound", FakeReply::text (std::string (65, '[') + std::string (65, ']'), 200, "application/json"), 200, false },
        { "a lone value", FakeReply::text ("\"queued\"", 200, "application/json"), 200, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("POST", "/v1/support/session", c.reply);
        send ("supportSession");
        const auto answer = waitForAnswer();

        EXPECT_EQ ((int) answer["status"], c.status);
        EXPECT_EQ (! answer["payload"].isVoid(), c.payload);
    }
}

TEST_F (SupportCommands, WithoutAConnectionTheStatusIsZero)
{
    const ScopedServiceEnvironment closed ("https://127.0.0.1:1", "https://teqo.test", service.caFile().getFullPathName());
    send ("supportSession");
    EXPECT_EQ (text (waitForAnswer()), R"({"requestId": "0a1b-2c3d", "documentId": "doc-1", "status": 0, "payload": null})");
}

TEST_F (SupportCommands, AnAccountChangedInFlightGetsA401)
{
    service.on ("POST", "/v1/support/session", FakeReply::json (value (R"({"ok": true})")).withDelay (300));
    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        { "signed out", [this] { editor.token = {}; } },
        { "another user", [this] { editor.userId = "user-2"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.token = "token";
        editor.userId = "user-1";
        const auto requests = service.requestCount();
        send ("supportSession");
        ASSERT_TRUE (service.waitForRequests (requests + 1));
        c.change();

        EXPECT_EQ (text (waitForAnswer()), R"({"requestId": "0a1b-2c3d", "documentId": "doc-1", "status": 401, "payload": null})");
    }
}

TEST_F (SupportCommands, AnAnswerForAReloadedPageOrAGoneEditorIsDropped)
{
    service.on ("POST", "/v1/support/session", FakeReply::json (value (R"({"ok": true})")).withDelay (300));
    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        { "page reloaded", [this] { present ("doc-2"); } },
        { "web view host gone", [this] { editor.page = nullptr; } },
        { "editor gone", [this] { editor.aliveFlag.reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        present ("doc-1");
        editor.page = &page;
        editor.aliveFlag = std::make_shared<bool> (true);
        const auto requests = service.requestCount();

        send ("supportSession");
        ASSERT_TRUE (service.waitForRequests (requests + 1));
        c.change();
        settleBackgroundWork();
    }

    EXPECT_TRUE (answers().empty());
}

TEST_F (SupportCommands, ARequestThatCannotLeaveIsAnsweredAsOneWithoutConnection)
{
    auto table = WorkspaceCommandTable::vocabulary();
    int exchanges = 0;
    addSupportCommands (table, { [] (std::function<void()>) { return false; }, [&exchanges] (const SupportRequest&)
    {
        ++exchanges;
        return SupportReply { 200, {} };
    } });

    send ("supportSession", "0a1b-2c3d", {}, table);

    ASSERT_EQ (answers().size(), 1u);
    EXPECT_EQ ((int) answers()[0]["status"], 0);
    EXPECT_EQ (exchanges, 0);
}
} // namespace
} // namespace teqo::test
