#include "account/AccountForms.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// The sign-in forms reach the processor's one sign-in state and session counter through it, and
// name the wrapper the way the sign-up attribution does.
TEST (ProcessorSignIn, SharesTheAccountsSignInStateAndSessionCounter)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::SignInProcessor& signIn = processor->signIn;
    auto& account = processor->account.accountState();

    signIn.signInState().action = "signup";
    EXPECT_EQ (account.signIn.action, "signup");

    const auto before = account.counters->sessionGeneration.load();
    EXPECT_EQ (signIn.raiseSessionGeneration(), before + 1);
    EXPECT_EQ (signIn.sessionGeneration(), before + 1);
    EXPECT_EQ (account.counters->sessionGeneration.load(), before + 1);

    EXPECT_EQ (signIn.wrapperName(), "VST3");
    EXPECT_EQ (teqo::test::makeProcessor (Wrapper::wrapperType_Undefined, false)->signIn.wrapperName(), "");

    // Without an open editor there is no sign-in page to refresh.
    signIn.refreshActiveSignInPage();
}

TEST (ProcessorSignIn, AReferenceReadsNullOnceTheProcessorHasGone)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    const auto reference = processor->signIn.reference();
    EXPECT_EQ (reference(), &processor->signIn);

    processor.reset();
    EXPECT_EQ (reference(), nullptr);
}
} // namespace
