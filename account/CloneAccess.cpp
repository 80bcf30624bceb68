// The clone access refresh. A reply applies only while the processor exists, its session token
// is still the request's and no newer request or reset moved the access generation on.

#include "account/CloneAccess.h"

#include "account/AccountHost.h"
#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingRequests.h"
#include "account/CloneAccessTerms.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/RecipePrices.h"
#include "workspace/WorkspaceCloneReferences.h"
#include "workspace/WorkspaceJson.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr const char* accessPath = "/v1/clone/access";
// A longer reply counts as none.
constexpr std::size_t replyCap = 8192;

void applyTerms (const AccountProcessor::Reference& target, const juce::String& token, std::uint64_t generation,
                 const CloneAccessTerms& terms)
{
    auto* processor = target();

    if (processor == nullptr || processor->backgroundToken() != token)
        return;

    auto& store = processor->cloneReferences();
    {
        const juce::ScopedLock held (store.lock);

        if (store.accessGeneration != generation)
            return;

        store.accessOwner = token;
        store.access = terms;
        store.accessLoading = false;
    }

    if (terms.entitled)
    {
        auto& workspace = processor->workspaceState();
        const auto clone = workspace.getClone();

        if (workspaceJson::isObject (clone))
        {
            const auto rate = cloneRecipeRate (terms.creditsPerSecond, terms.stacks, workspace.getGroup(), workspace.getHarmonyStack());

            // A missing, disabled or stale quote leaves the voice rate as it was.
            if (rate >= 0)
                processor->setVoiceRate (rate);
        }
    }

    if (auto* editor = processor->activeAccountEditor())
        editor->publishWorkspacePage();
}
} // namespace

void resetCloneAccess (WorkspaceCloneReferences& store, const juce::String& account)
{
    const juce::ScopedLock held (store.lock);
    store.accessOwner = account;
    store.access = {};
    store.accessLoading = false;
    ++store.accessGeneration;
    store.stagedReference = juce::var();
    store.intakeBusy = false;
    store.intakeMessage.clear();
    ++store.intakeGeneration;
}

void refreshCloneAccess (AccountEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isSignedIn (editor))
        return;

    auto& processor = editor.accountProcessor();
    const auto token = editor.editorSession().account.accessToken;
    auto& store = processor.cloneReferences();
    std::uint64_t generation = 0;
    {
        const juce::ScopedLock held (store.lock);

        if (store.accessOwner != token)
        {
            // The limits stay until the reply; everything else of the old account goes.
            const auto limit = store.access.transposeLimit;
            const auto maxSeconds = store.access.referenceMaxSeconds;
            resetCloneAccess (store, token);
            store.access.transposeLimit = limit;
            store.access.referenceMaxSeconds = maxSeconds;
        }

        store.accessLoading = true;
        generation = ++store.accessGeneration;
    }

    launchBackgroundTask ([target = processor.reference(), token, generation]
    {
        ServiceFailure failure {};
        const auto request = billingRequest::json (accessPath, billingRequest::tokenBody (token), replyCap);
        const auto reply = billingRequest::sendWithToken (request, token, failure);
        const auto terms = cloneAccessTerms (reply.status, reply.status != 0 ? reply.json() : juce::var());

        juce::MessageManager::callAsync ([target, token, generation, terms] { applyTerms (target, token, generation, terms); });
    });
}

ProcessingGateProcessor::CloneAccess cloneAccessOf (const WorkspaceCloneReferences& store)
{
    const juce::ScopedLock held (store.lock);
    ProcessingGateProcessor::CloneAccess access;
    access.granted = store.access.entitled;
    access.creditsPerSecond = store.access.creditsPerSecond;
    access.rateRevision = store.access.rateRevision;
    access.transposeSupported = store.access.transposeSupported;
    access.transposeLimit = store.access.transposeLimit;
    access.stackQuotes = workspaceJson::copy (store.access.stacks);
    access.account = store.accessOwner;
    access.loading = store.accessLoading;
    access.referenceMaxSeconds = store.access.referenceMaxSeconds;
    access.reference = workspaceJson::copy (store.stagedReference);
    return access;
}
} // namespace teqo
