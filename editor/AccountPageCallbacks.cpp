#include "editor/AccountPageCallbacks.h"

#include "account/PaymentPagePolicy.h"
#include "editor/EditorGuard.h"
#include "platform/DesktopBrowser.h"

namespace teqo
{
namespace
{
using Guard = EditorGuard<AccountPagesEditor>;

bool readyToProcess (AccountPagesEditor& editor)
{
    return processReady (editor.processReadiness()) && ! editor.isProcessing();
}
} // namespace

bool processReady (const ProcessReadiness& state)
{
    const auto sourceAudio = state.standalone || state.araBound || state.hostPosition;
    return sourceAudio && state.sourceEnd != 0 && ! state.armed && state.selectedVoice.isNotEmpty();
}

void wireAccountPageCommands (AccountPagesEditor& editor, AccountPageCommands& commands)
{
    const Guard guard (editor);

    commands.onSelectVoice = [guard] (const juce::String& path, int rate)
    {
        auto* target = guard.get();
        if (target == nullptr)
            return;

        const auto name = urlDecode (path);
        target->setVoiceLabelText ("Voice: " + name);
        target->setSelectedVoice (name);
        target->clearModelReference();
        target->setCreditsPerSecond (rate);

        if (const auto enable = readyToProcess (*target); enable != target->processButtonEnabled())
            target->setProcessButtonEnabled (enable);
    };

    commands.onVoiceSelected = [guard]
    {
        if (auto* target = guard.get(); target != nullptr && readyToProcess (*target) && ! target->processButtonEnabled())
            target->setProcessButtonEnabled (true);
    };

    commands.onPayment = [guard] (const juce::String& link)
    {
        auto* target = guard.get();
        if (target == nullptr || target->runsAsAuv3() || link.isEmpty())
            return;

        if (const auto decoded = urlDecode (link); isPaymentProviderRoot (decoded))
            target->openInBrowser (juce::URL (decoded));
    };

    commands.onCloseBrowser = [guard]
    {
        if (auto* target = guard.get())
            target->closeWebVoiceBrowser();
    };
}

std::function<void (const juce::String&)> accountPageFinishedCallback (AccountPagesEditor& editor)
{
    return [guard = Guard (editor)] (const juce::String&)
    {
        if (guard.get() == nullptr)
            return;

        juce::MessageManager::callAsync ([guard]
        {
            auto* target = guard.get();
            if (target == nullptr || ! target->payLinkPending())
                return;

            target->showLibraryView();
            target->enablePayLinkButton();
            target->payLinkPending() = false;
        });
    };
}

std::function<void()> accountWebPageCloseCallback (AccountPagesEditor& editor)
{
    return [guard = Guard (editor)]
    {
        if (auto* target = guard.get())
        {
            target->hideAccountWebPages();
            target->showSignInPageIfAny();
        }
    };
}

std::function<bool()> defaultWorkspaceIsForeground()
{
    return [] { return juce::Process::isForegroundProcess(); };
}

std::function<bool (const juce::URL&)> defaultWorkspaceOpenUrl()
{
    return desktopBrowserOpener();
}
} // namespace teqo
