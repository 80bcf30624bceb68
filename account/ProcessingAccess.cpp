// The processing access refresh. A reply applies only while the processor exists, its session
// token is still the request's and no reset or newer request moved the generation on.

#include "account/ProcessingAccess.h"

#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingReplies.h"
#include "account/BillingRequests.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr double refreshSpacingMs = 30000.0;
constexpr const char* accessPath = "/v1/processing-access";

void applyAccess (const AccountProcessor::Reference& target, const juce::String& token, std::uint64_t generation,
                  const juce::var& access)
{
    auto* processor = target();

    if (processor == nullptr || processor->backgroundToken() != token)
        return;

    auto& state = processor->accountState().processingAccess;

    if (state.generation != generation)
        return;

    state.access = access;
    state.loading = false;

    if (auto* editor = processor->activeAccountEditor())
        editor->publishWorkspacePage();
}
} // namespace

juce::String billingAccountKey (AccountEditor& editor)
{
    return isSignedIn (editor) ? editor.editorSession().account.accessToken : juce::String();
}

void refreshProcessingAccess (AccountEditor& editor, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();
    auto& accountState = processor.accountState();
    auto& state = accountState.processingAccess;
    const auto key = billingAccountKey (editor);

    if (state.owner != key)
    {
        state.owner = key;
        state.access = juce::var();
        state.loading = false;
        state.requestedAt = 0.0;
        ++state.generation;
    }

    if (key.isEmpty())
        return;

    if (! processor.serviceAvailable())
    {
        state.access = juce::var();
        state.requestedAt = 0.0;

        // The request in flight is disowned.
        if (state.loading)
        {
            state.loading = false;
            ++state.generation;
        }

        return;
    }

    if (state.loading)
        return;

    const auto now = accountState.clock();

    if (! force && state.requestedAt > 0.0 && now - state.requestedAt < refreshSpacingMs)
        return;

    state.requestedAt = now;
    state.loading = true;
    const auto generation = ++state.generation;

    launchBackgroundTask ([target = processor.reference(), key, generation]
    {
        ServiceFailure failure {};
        const auto request = billingRequest::to ("GET", accessPath, billingReply::processingAccessCap).withBearer (key);
        const auto access = processingAccessFromHttpReply (billingRequest::sendWithToken (request, key, failure));

        juce::MessageManager::callAsync ([target, key, generation, access] { applyAccess (target, key, generation, access); });
    });
}
} // namespace teqo
