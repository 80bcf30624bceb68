// Every outcome is posted to the message thread and checks first that the editor and this object
// still live.

#include "account/LegacyPaymentLink.h"

#include "account/AccountRequests.h"
#include "account/CheckoutRules.h"
#include "account/EditorCallbackPointer.h"
#include "account/WorkspaceBilling.h"

namespace teqo
{
namespace
{
struct Guard
{
    EditorCallbackPointer<AccountEditor> editor;
    juce::WeakReference<LegacyPaymentLink> link;

    LegacyPaymentLink* get() const { return editor.get() != nullptr ? link.get() : nullptr; }
};

template <typename Apply>
void post (const Guard& guard, Apply apply)
{
    juce::MessageManager::callAsync ([guard, apply = std::move (apply)]
    {
        if (auto* link = guard.get())
            apply (*link);
    });
}
} // namespace

LegacyPaymentLink::LegacyPaymentLink (OlderPanels& olderPanels, WorkspaceBilling& workspaceBilling)
    : requestPayLink (getPayLink),
      decodeLink ([] (const juce::String& link) { return juce::URL::removeEscapeChars (link); }),
      panels (olderPanels),
      billing (workspaceBilling)
{
}

LegacyPaymentLink::~LegacyPaymentLink() = default;

void LegacyPaymentLink::getAndOpenPaylink()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& account = panels.accountEditor();

    if (account.accountProcessor().runsAsAppExtension())
    {
        billing.setBillingNotice (billingMessage::appExtension);
        account.publishWorkspacePage();
        return;
    }

    if (pending)
        return;

    pending = true;
    panels.setCreditsButtonEnabled (false);
    panels.setJobLockedControlEnabled (false);
    panels.disableProcessButton();

    const Guard guard { EditorCallbackPointer<AccountEditor> (&account), this };

    panels.checkConnection (
        [guard]
        {
            auto* self = guard.get();

            if (self == nullptr)
                return;

            auto& session = self->panels.accountEditor().editorSession();
            const auto daw = self->panels.accountEditor().accountProcessor().hostDescription();

            self->requestPayLink (session.userName, session.account.accessToken, daw,
                                  [guard] (const juce::String& link) { post (guard, [link] (LegacyPaymentLink& l) { l.linkArrived (link); }); },
                                  [guard] (const juce::String&) { post (guard, [] (LegacyPaymentLink& l) { l.linkFailed(); }); });
        },
        [guard] { post (guard, [] (LegacyPaymentLink& l) { l.connectionFailed(); }); });
}

void LegacyPaymentLink::connectionFailed()
{
    panels.showStatusLine (legacyPaymentMessage::noConnection);
    panels.setCreditsButtonEnabled (true);
    panels.setJobLockedControlEnabled (true);
    panels.disableProcessButton();
    panels.setVoiceLibraryButtonEnabled (true);
    pending = false;
}

void LegacyPaymentLink::linkFailed()
{
    panels.setCreditsButtonEnabled (true);
    panels.setJobLockedControlEnabled (true);
    panels.setVoiceLibraryButtonEnabled (true);
    panels.disableProcessButton();
    panels.showStatusLine (legacyPaymentMessage::linkFailed);
    libraryShown = false;
    pending = false;
}

void LegacyPaymentLink::linkArrived (const juce::String& link)
{
    if (! link.startsWith ("https://"))
    {
        pending = false;
        post (Guard { EditorCallbackPointer<AccountEditor> (&panels.accountEditor()), this }, [] (LegacyPaymentLink& l)
        {
            l.panels.setCreditsButtonEnabled (true);
            l.panels.setJobLockedControlEnabled (true);
            l.panels.disableProcessButton();
            l.panels.showStatusLine (legacyPaymentMessage::invalidLink);
        });
        return;
    }

    panels.loadOlderWebPage (decodeLink != nullptr ? decodeLink (link) : link);
    pageOpened = true;
    libraryShown = false;
    panels.setVoiceLibraryButtonEnabled (true);
    panels.recomputeProcessButton();
    pending = false;
    panels.setCreditsButtonEnabled (true);
    panels.setJobLockedControlEnabled (true);
    openWebVoiceBrowser();
}

void LegacyPaymentLink::openWebVoiceBrowser()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (panels.voiceLibraryButtonText() == legacyPaymentMessage::retryConnection && ! panels.serviceReachable())
    {
        const Guard guard { EditorCallbackPointer<AccountEditor> (&panels.accountEditor()), this };

        panels.checkConnection (
            [guard]
            {
                if (auto* self = guard.get())
                {
                    self->panels.setVoiceLibraryButtonEnabled (true);
                    self->panels.setVoiceLibraryButtonText (legacyPaymentMessage::showLibrary);
                    self->panels.recomputeProcessButton();
                }
            },
            nullptr);
        return;
    }

    panels.hideMainArea();
    panels.setVoiceLibraryButtonEnabled (true);
    panels.showOlderWebPage();

    if (libraryShown)
    {
        panels.recomputeProcessButton();
        panels.setVoiceLibraryButtonText (legacyPaymentMessage::hideLibrary);
    }
    else
    {
        panels.setVoiceLibraryButtonText (legacyPaymentMessage::hidePaymentPage);
    }
}
} // namespace teqo
