#pragma once

#include "commands/AccountCommands.h"
#include "commands/BillingCommands.h"
#include "commands/ServiceLinkCommands.h"
#include "commands/WorkspaceCommandPage.h"

#include <juce_core/juce_core.h>

#include <vector>

// Fakes of what the service commands use of the editor and its page, recording every call as one
// line of text ("name argument ..."). Free of the test framework, so that the fuzz target uses
// them too.
namespace teqo::test
{
// A page that is presented, recording its support replies.
class FakeCommandPage final : public WorkspaceCommandPage
{
public:
    struct SupportAnswer
    {
        juce::String requestId, documentId;
        int status = 0;
        juce::var payload;
    };

    bool isPresented() const override { return presented; }
    juce::String documentId() const override { return document; }
    juce::StringArray portraitRoots() const override { return roots; }

    void publishSupport (const juce::String& requestId, const juce::String& pageDocumentId, int status, const juce::var& payload) override
    {
        answers.push_back ({ requestId, pageDocumentId, status, payload });
    }

    bool presented = true;
    juce::String document { "doc-1" };
    juce::StringArray roots { "https://media.teqo.test/portraits/" };
    std::vector<SupportAnswer> answers;
};

class RecordingAccountCommands final : public AccountCommandEditor
{
public:
    void refreshAccountInfo() override { calls.add ("refreshAccountInfo"); }
    void noteAccountChanged() override { calls.add ("noteAccountChanged"); }
    void showSignInPage() override { calls.add ("showSignInPage"); }
    void signOut() override { calls.add ("signOut"); }
    void requestAccountProfile (bool save, const juce::var& command) override { record ("requestAccountProfile " + flag (save), command); }
    void requestAudioRecovery (bool set, const juce::var& command) override { record ("requestAudioRecovery " + flag (set), command); }
    void accountConnectionCommand (const juce::String& action, const juce::var& command) override { record ("accountConnectionCommand " + action, command); }
    void requestAccountLiveTicket (const juce::var& command) override { record ("requestAccountLiveTicket", command); }

    juce::StringArray calls;
    // The command each call with one was given.
    std::vector<juce::var> commands;

private:
    static juce::String flag (bool value) { return value ? "true" : "false"; }

    void record (const juce::String& call, const juce::var& command)
    {
        calls.add (call);
        commands.push_back (command);
    }
};

class RecordingBillingCommands final : public BillingCommandEditor
{
public:
    void acknowledgeCreditFeedback (const juce::String& id) override { calls.add ("acknowledgeCreditFeedback " + id); }
    bool subscriptionPageShowing() const override { return subscriptionShowing; }
    int billingTopInset() const override { return topInset; }
    void setBillingTopInset (int pixels) override { topInset = pixels; }
    void layOutAgain() override { calls.add ("layOutAgain"); }

    void openWorkspacePaylink (const juce::String& product, bool startTrial, bool fromWorkspace) override
    {
        calls.add ("openWorkspacePaylink " + product + " " + flag (startTrial) + " " + flag (fromWorkspace));
    }

    void closeWorkspacePaylink() override { calls.add ("closeWorkspacePaylink"); }
    bool workspaceIsForeground() override { return foreground; }
    void updateWorkspaceCheckoutFocus (bool focused) override { calls.add ("updateWorkspaceCheckoutFocus " + flag (focused)); }
    void watchCreditReceipts (bool enabled) override { calls.add ("watchCreditReceipts " + flag (enabled)); }

    void requestAccountTransactions (const juce::String& filter, const juce::String& cursor, bool refresh) override
    {
        calls.add ("requestAccountTransactions " + filter + " [" + cursor + "] " + flag (refresh));
    }

    void redeemWorkspaceCode (const juce::String& code) override { calls.add ("redeemWorkspaceCode " + code); }

    void requestDiroviZoda (const juce::String& rewardId, bool force, bool enrol) override
    {
        calls.add ("requestDiroviZoda [" + rewardId + "] " + flag (force) + " " + flag (enrol));
    }

    void requestPrivateVoices (bool change, const juce::var& command) override
    {
        calls.add ("requestPrivateVoices " + flag (change));
        commands.push_back (command);
    }

    bool subscriptionShowing = true;
    bool foreground = true;
    int topInset = 116;
    juce::StringArray calls;
    std::vector<juce::var> commands;

private:
    static juce::String flag (bool value) { return value ? "true" : "false"; }
};

class RecordingServiceLinks final : public ServiceLinkEditor
{
public:
    juce::String microphoneSettingsUrl() const override { return microphoneUrl; }

    bool workspaceOpenUrl (const juce::URL& url) override
    {
        calls.add ("workspaceOpenUrl " + url.toString (true));
        return browserOpens;
    }

    void openWorkspaceUrl (const juce::String& url) override
    {
        calls.add ("openWorkspaceUrl " + url);
        if (browser != nullptr)
            browser (juce::URL (url));
    }
    juce::String userName() const override { return name; }

    // What the editor's opener does with an address it is given; nothing when empty.
    std::function<bool (const juce::URL&)> browser;
    juce::String microphoneUrl;
    bool browserOpens = true;
    juce::String name { "singer" };
    juce::StringArray calls;
};
} // namespace teqo::test
