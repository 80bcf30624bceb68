#pragma once

#include "account/SignInState.h"

class AudioPluginAudioProcessor;

namespace teqo
{
// The processor's side of the sign-in page's forms: the sign-in state and session generation it
// keeps in its account, its open editor's sign-in page, and how it is hosted. A member of the
// processor, living as long as it. Message thread.
class ProcessorSignIn final : public SignInProcessor
{
public:
    explicit ProcessorSignIn (AudioPluginAudioProcessor& owner) : processor (owner) {}

    ProcessorSignIn (const ProcessorSignIn&) = delete;
    ProcessorSignIn& operator= (const ProcessorSignIn&) = delete;

    Reference reference() override;
    SignInState& signInState() override;
    std::int64_t raiseSessionGeneration() override;
    std::int64_t sessionGeneration() const override;
    void refreshActiveSignInPage() override;
    juce::String wrapperName() const override;
    juce::String hostDescription() const override;

private:
    AudioPluginAudioProcessor& processor;
};
} // namespace teqo
