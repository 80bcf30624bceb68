#pragma once

#include "account/AccountState.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace teqo
{
// What the sign-in page's forms use of the processor, which keeps the sign-in state for its
// whole life so that a request that completes after its editor closed still shows in the next.
// The processor's adapter implements it. Message thread.
class SignInProcessor
{
public:
    virtual ~SignInProcessor() = default;

    // A reference that reads null once this processor has gone. Call it on the message thread.
    using Reference = std::function<SignInProcessor*()>;
    virtual Reference reference() = 0;

    virtual SignInState& signInState() = 0;

    // The account session generation: raised by 1 when a sign-in, sign-up or reset request
    // starts and at sign-out; a completion that carries another value is dropped.
    virtual std::int64_t raiseSessionGeneration() = 0;
    virtual std::int64_t sessionGeneration() const = 0;

    // Shows the sign-in state again on the sign-in page of the processor's open editor, when
    // that editor has one.
    virtual void refreshActiveSignInPage() = 0;

    // The framework's name of the wrapper type ("VST3", "Standalone", ...; empty for one
    // outside the known list) and the host's description (getHostingDAWInfo).
    virtual juce::String wrapperName() const = 0;
    virtual juce::String hostDescription() const = 0;
};
} // namespace teqo
