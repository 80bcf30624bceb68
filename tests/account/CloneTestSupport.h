#pragma once

#include "account/CloneAccess.h"
#include "processor/PluginProcessor.h"
#include "tests/account/AccountTestSupport.h"
#include "workspace/WorkspaceCloneReferences.h"

#include <gtest/gtest.h>

namespace teqo::test
{
// The clone terms of an entitled account as "/v1/clone/access" sends them.
inline juce::var cloneAccessReply (int creditsPerSecond = 30, int maxSeconds = 20, const juce::String& extra = {})
{
    return juce::JSON::parse (R"({"entitled": true, "reference_version": 2, "consent_version": "2026-10-08", "credits_per_second": )"
                              + juce::String (creditsPerSecond) + R"(, "rate_revision": 3, "reference_max_seconds": )" + juce::String (maxSeconds)
                              + extra + "}");
}

// A processor signed in with its editor, with the processor's clone state at hand.
struct CloneBench : AccountBench
{
    CloneBench() { signIn ("token-a"); }

    void signIn (const juce::String& token)
    {
        editor->session.userName = "ada";
        editor->session.account = { true, token, "u-1" };
        processor->account.setAccountAccess ("ada", token);
    }

    WorkspaceCloneReferences& store() { return processor->cloneReferences; }

    // Grants the account clone access as a completed refresh would.
    void grantAccess (int maxSeconds = 20)
    {
        const juce::ScopedLock held (store().lock);
        store().accessOwner = editor->session.account.accessToken;
        store().access.entitled = true;
        store().access.creditsPerSecond = 30;
        store().access.rateRevision = 3;
        store().access.referenceMaxSeconds = maxSeconds;
    }
};
} // namespace teqo::test
