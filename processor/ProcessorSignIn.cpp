#include "processor/ProcessorSignIn.h"

#include "processor/PluginProcessor.h"

namespace teqo
{
SignInProcessor::Reference ProcessorSignIn::reference()
{
    return [weak = juce::WeakReference<AudioPluginAudioProcessor> (&processor)]() -> SignInProcessor*
    {
        auto* owner = weak.get();
        return owner != nullptr ? &owner->signIn : nullptr;
    };
}

SignInState& ProcessorSignIn::signInState()
{
    return processor.account.accountState().signIn;
}

std::int64_t ProcessorSignIn::raiseSessionGeneration()
{
    return ++processor.account.accountState().counters->sessionGeneration;
}

std::int64_t ProcessorSignIn::sessionGeneration() const
{
    return processor.account.accountState().counters->sessionGeneration.load();
}

void ProcessorSignIn::refreshActiveSignInPage()
{
    if (auto* editor = processor.account.activeAccountEditor(); editor != nullptr && editor->showsSignInPage())
        editor->refreshSignInPage();
}

juce::String ProcessorSignIn::wrapperName() const
{
    // Undefined is outside the framework's list of wrappers.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        return {};

    return juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
}

juce::String ProcessorSignIn::hostDescription() const
{
    return processor.account.hostDescription();
}
} // namespace teqo
