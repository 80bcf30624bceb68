// The Dirovi Zoda requests. The pool task reads, registers and writes the device token file only
// while it holds the file's cross-process lock; everything else runs on the message thread, where
// a reply applies only while the processor exists, its session token is the request's and the
// generation has not moved on.

#include "account/DiroviZoda.h"

#include "account/BackgroundTasks.h"
#include "account/BillingReplies.h"
#include "account/BillingRequests.h"
#include "account/DiroviZodaStatus.h"
#include "utilities/NamedProcessLock.h"
#include "utilities/PrivateFile.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace teqo
{
namespace
{
constexpr const char* statusPath = "/v1/dirovi-zoda";
constexpr const char* devicePath = "/v1/dirovi-zoda/device";
constexpr const char* enrollPath = "/v1/dirovi-zoda/enroll";
constexpr const char* activatePath = "/v1/dirovi-zoda/activate";

struct Request
{
    juce::String token, userName, rewardId;
    bool enroll = false;
    std::uint64_t balanceAtStart = 0;
    std::uint64_t generation = 0;
    int deviceLockWaitMs = DiroviZodaState::defaultDeviceLockWaitMs;
    AccountProcessor::Reference processor;

    bool activation() const { return rewardId.isNotEmpty(); }
};

struct Outcome
{
    juce::var status;
    juce::String message;
    bool settled = false;
};

ServiceRequest diroviZodaRequest (const juce::String& method, const juce::String& path, const juce::String& body,
                                  const Request& request, const juce::String& deviceToken)
{
    auto built = billingRequest::to (method, path, billingReply::diroviZodaCap)
                     .withHeader ("Content-Type", "application/json")
                     .withBearer (request.token);

    if (deviceToken.isNotEmpty())
        built.withHeader (serviceHeader::deviceToken, deviceToken);

    if (body.isNotEmpty())
        built.withBody (body, {});

    return built;
}

// replacePrivateFile makes a missing "processing-devices" (and "Teqo") 0700 and the file 0600
// from its creation on.
bool saveDeviceToken (const juce::File& file, const juce::String& token)
{
    const auto text = token.toStdString();
    return replacePrivateFile (file, juce::MemoryBlock (text.data(), text.size()));
}

// The device token of an activation without one: another process's token when it registered
// while this one waited for the lock, else a newly registered and saved one; empty on failure.
juce::String registerDevice (const Request& request, const juce::File& file)
{
    const ScopedNamedProcessLock lock (diroviZodaLockName (file), request.deviceLockWaitMs, backgroundTaskShouldExit);

    if (! lock.isLocked())
        return {};

    if (auto registered = readDiroviZodaDeviceToken (file); registered.isNotEmpty())
        return registered;

    ServiceFailure failure {};
    const auto reply = billingRequest::sendWithToken (diroviZodaRequest ("POST", devicePath, "{}", request, {}), request.token, failure);
    const auto issued = diroviZodaRegisteredToken (reply);
    return issued.isNotEmpty() && saveDeviceToken (file, issued) ? issued : juce::String();
}

juce::String activationBody (const juce::String& rewardId, const juce::String& deviceToken)
{
    auto body = juce::var (new juce::DynamicObject());
    body.getDynamicObject()->setProperty ("reward_id", rewardId);
    body.getDynamicObject()->setProperty ("device_token", deviceToken);
    return juce::JSON::toString (body, true);
}

Outcome runRequest (const Request& request)
{
    const auto file = diroviZodaCredentialFile (request.userName);
    auto deviceToken = readDiroviZodaDeviceToken (file);
    auto deviceSaved = true;

    if (request.activation() && deviceToken.isEmpty())
    {
        deviceToken = registerDevice (request, file);
        deviceSaved = deviceToken.isNotEmpty();
    }

    JobHttpReply reply;

    if (deviceSaved)
    {
        ServiceFailure failure {};
        const auto sent = request.activation() ? diroviZodaRequest ("POST", activatePath, activationBody (request.rewardId, deviceToken), request, deviceToken)
                          : request.enroll     ? diroviZodaRequest ("POST", enrollPath, "{}", request, deviceToken)
                                               : diroviZodaRequest ("GET", statusPath, {}, request, deviceToken);
        reply = billingRequest::sendWithToken (sent, request.token, failure);
    }

    const auto body = diroviZodaReplyBody (reply);
    Outcome outcome;
    outcome.status = normaliseDiroviZodaStatus (reply.status, body);
    outcome.settled = request.activation() && (! deviceSaved || (reply.status >= 400 && reply.status <= 499));
    outcome.message = diroviZodaReplyMessage (! outcome.status.isVoid(), deviceSaved, reply.status, body, request.enroll);
    return outcome;
}

void applyOutcome (const Request& request, const Outcome& outcome)
{
    auto* processor = request.processor();

    if (processor == nullptr || processor->backgroundToken() != request.token)
        return;

    auto& accountState = processor->accountState();
    auto& state = accountState.diroviZoda;

    if (state.generation != request.generation)
        return;

    state.busy = false;
    state.quiet = false;
    const auto refreshPending = std::exchange (state.refreshPending, false);

    if (outcome.settled)
        state.activationPending = false;

    state.message = outcome.message;

    if (! outcome.status.isVoid())
    {
        accountState.creditRewards.foldHistory (outcome.status["reward_history"], newCompactUuid);
        state.activationPending = false;
        state.status = outcome.status;
        state.receivedAt = accountState.clock();

        // Another update of the balance while the request ran wins over this status.
        auto& balance = accountState.counters->creditBalance;
        auto expected = request.balanceAtStart;

        if (const auto reported = diroviZodaBalance (outcome.status))
            balance.compare_exchange_strong (expected, *reported);
    }

    auto* editor = processor->activeAccountEditor();

    if (editor == nullptr)
    {
        if (refreshPending)
            state.requestedAt = 0.0;

        return;
    }

    if (refreshPending)
        requestDiroviZoda (*editor, {}, false, false);

    editor->publishWorkspacePage();
}
} // namespace

void resetDiroviZodaAccount (AccountState& accountState, const juce::String& accessToken)
{
    auto& state = accountState.diroviZoda;

    if (state.owner == accessToken)
        return;

    state.owner = accessToken;
    state.status = juce::var();
    accountState.creditRewards.reset();
    state.requestedAt = 0.0;
    state.busy = false;
    state.quiet = false;
    state.refreshPending = false;
    state.activationPending = false;
    state.message.clear();
    ++state.generation;
}

void requestDiroviZoda (AccountEditor& editor, const juce::String& rewardId, bool force, bool enroll)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();
    const auto& session = editor.editorSession();
    const auto token = session.account.accessToken;

    if (token.isEmpty() || ! session.account.signedIn || processor.accountToken() != token || ! processor.serviceAvailable())
        return;

    auto& accountState = processor.accountState();
    auto& state = accountState.diroviZoda;
    resetDiroviZodaAccount (accountState, token);

    if (rewardId.isNotEmpty() && (juce::Uuid (rewardId).isNull() || state.status.getDynamicObject() == nullptr))
        return;

    const auto action = rewardId.isNotEmpty() || enroll;

    if (state.busy)
    {
        if (! (action && state.quiet))
        {
            if (! action && force)
                state.refreshPending = true;

            return;
        }

        // The action takes over: the quiet refresh's reply is ignored once the generation moves.
        state.quiet = false;
    }
    else
    {
        state.busy = true;
        state.quiet = ! action && state.status.getDynamicObject() != nullptr;
    }

    if (rewardId.isNotEmpty())
        state.activationPending = true;

    state.requestedAt = accountState.clock();

    if (! state.quiet)
        state.message.clear();

    Request request;
    request.token = token;
    request.userName = session.userName;
    request.rewardId = rewardId;
    request.enroll = enroll;
    request.balanceAtStart = accountState.counters->creditBalance.load();
    request.generation = ++state.generation;
    request.deviceLockWaitMs = state.deviceLockWaitMs;
    request.processor = processor.reference();

    launchBackgroundTask ([request]
    {
        const auto outcome = runRequest (request);
        juce::MessageManager::callAsync ([request, outcome] { applyOutcome (request, outcome); });
    });
}
} // namespace teqo
