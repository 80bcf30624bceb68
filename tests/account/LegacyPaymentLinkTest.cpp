#include "account/LegacyPaymentLink.h"

#include "tests/account/BillingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace teqo
{
namespace
{
using test::runMessageLoopUntil;

// The older panels with a stub connection probe: each check waits until the test answers it.
class RecordingPanels final : public OlderPanels
{
public:
    explicit RecordingPanels (AccountEditor& editor) : account (editor) {}

    AccountEditor& accountEditor() override { return account; }
    void setCreditsButtonEnabled (bool enabled) override { creditsEnabled = enabled; }
    void setJobLockedControlEnabled (bool enabled) override { jobLockedEnabled = enabled; }
    void disableProcessButton() override { processEnabled = false; }
    void recomputeProcessButton() override { processEnabled = true; }
    void setVoiceLibraryButtonEnabled (bool enabled) override { voiceEnabled = enabled; }
    juce::String voiceLibraryButtonText() const override { return voiceLabel; }
    void setVoiceLibraryButtonText (const juce::String& text) override { voiceLabel = text; }
    void showStatusLine (const juce::String& text) override { statusLine = text; }
    void hideMainArea() override { mainAreaVisible = false; }
    void loadOlderWebPage (const juce::String& url) override { loaded.push_back (url.toStdString()); }
    void showOlderWebPage() override { webPageVisible = true; }
    bool serviceReachable() const override { return reachable; }

    void checkConnection (std::function<void()> onConnected, std::function<void()> onFailed) override
    {
        ++checks;
        pending = { std::move (onConnected), std::move (onFailed) };
    }

    // Answers the waiting connection check as the processor does, on the message thread.
    void answerCheck (bool connected)
    {
        auto [onConnected, onFailed] = std::exchange (pending, {});

        if (connected && onConnected != nullptr)
            onConnected();
        else if (! connected && onFailed != nullptr)
            onFailed();
    }

    AccountEditor& account;
    bool creditsEnabled = true, jobLockedEnabled = true, processEnabled = true, voiceEnabled = false;
    bool mainAreaVisible = true, webPageVisible = false, reachable = false;
    juce::String voiceLabel { legacyPaymentMessage::showLibrary };
    juce::String statusLine;
    std::vector<std::string> loaded;
    int checks = 0;
    std::pair<std::function<void()>, std::function<void()>> pending;
};

class LegacyPaymentLinkTest : public ::testing::Test, public test::BillingBench
{
public:
    LegacyPaymentLinkTest()
    {
        editor->signIn ("ada", "token-a");
        link.requestPayLink = [this] (const juce::String& user, const juce::String& token, const juce::String&,
                                      std::function<void (const juce::String&)> onLink, std::function<void (const juce::String&)> onError)
        {
            ++linkRequests;
            EXPECT_EQ (user, "ada");
            EXPECT_EQ (token, "token-a");

            // The service's answer comes on another thread, as getPayLink's does.
            std::thread ([answer = payLink, onLink = std::move (onLink), onError = std::move (onError)]
            {
                if (answer.isNotEmpty())
                    onLink (answer);
                else
                    onError ("failed to make request");
            }).detach();
        };
    }

    RecordingPanels panels { *editor };
    LegacyPaymentLink link { panels, billing() };
    juce::String payLink;
    int linkRequests = 0;
};

TEST_F (LegacyPaymentLinkTest, ALinkIsLoadedDecodedAndShownAsThePaymentPage)
{
    payLink = "https://teqo.test/pay?name=a%20b+c";
    link.getAndOpenPaylink();
    EXPECT_FALSE (panels.creditsEnabled);
    EXPECT_FALSE (panels.processEnabled);

    link.getAndOpenPaylink();
    EXPECT_EQ (panels.checks, 1) << "a second press while pending does nothing";

    panels.answerCheck (true);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! link.paymentLinkPending(); }));
    ASSERT_EQ (panels.loaded.size(), 1u);
    EXPECT_EQ (panels.loaded[0], "https://teqo.test/pay?name=a b c");
    EXPECT_TRUE (link.paymentPageOpened());
    EXPECT_TRUE (panels.webPageVisible);
    EXPECT_FALSE (panels.mainAreaVisible);
    EXPECT_EQ (panels.voiceLabel, legacyPaymentMessage::hidePaymentPage);
    EXPECT_TRUE (panels.creditsEnabled);
    EXPECT_TRUE (panels.jobLockedEnabled);
}

TEST_F (LegacyPaymentLinkTest, ALinkThatIsNotHttpsIsRefused)
{
    payLink = "http://teqo.test/pay";
    link.getAndOpenPaylink();
    panels.answerCheck (true);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return panels.statusLine == legacyPaymentMessage::invalidLink; }));
    EXPECT_FALSE (link.paymentLinkPending());
    EXPECT_TRUE (panels.loaded.empty());
    EXPECT_TRUE (panels.creditsEnabled);
    EXPECT_FALSE (panels.processEnabled);
}

TEST_F (LegacyPaymentLinkTest, FailuresReEnableTheControlsWithTheirStatusLine)
{
    link.getAndOpenPaylink();
    panels.answerCheck (false);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! link.paymentLinkPending(); }));
    EXPECT_EQ (panels.statusLine, legacyPaymentMessage::noConnection);
    EXPECT_TRUE (panels.creditsEnabled);
    EXPECT_TRUE (panels.jobLockedEnabled);
    EXPECT_TRUE (panels.voiceEnabled);
    EXPECT_FALSE (panels.processEnabled);
    EXPECT_EQ (linkRequests, 0);

    link.getAndOpenPaylink();
    panels.answerCheck (true);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! link.paymentLinkPending(); }));
    EXPECT_EQ (panels.statusLine, legacyPaymentMessage::linkFailed);
    EXPECT_FALSE (link.showsLibrary());
}

TEST_F (LegacyPaymentLinkTest, RetryConnectionChecksOnlyWhileTheServiceIsUnreachable)
{
    panels.voiceLabel = legacyPaymentMessage::retryConnection;
    link.openWebVoiceBrowser();
    EXPECT_EQ (panels.checks, 1);
    EXPECT_FALSE (panels.webPageVisible);
    panels.answerCheck (true);
    EXPECT_EQ (panels.voiceLabel, legacyPaymentMessage::showLibrary);

    panels.voiceLabel = legacyPaymentMessage::retryConnection;
    panels.reachable = true;
    link.openWebVoiceBrowser();
    EXPECT_EQ (panels.checks, 1);
    EXPECT_TRUE (panels.webPageVisible);
    EXPECT_EQ (panels.voiceLabel, legacyPaymentMessage::hideLibrary);
}

TEST_F (LegacyPaymentLinkTest, AnAppExtensionOnlySetsTheNotice)
{
    auto extension = test::makeProcessor (juce::AudioProcessor::wrapperType_AudioUnitv3, false);
    test::BillingTestEditor extensionEditor (extension->account);
    RecordingPanels extensionPanels (extensionEditor);
    LegacyPaymentLink extensionLink (extensionPanels, *extensionEditor.billing);

    extensionLink.getAndOpenPaylink();
    EXPECT_EQ (extensionEditor.billing->billingNotice(), billingMessage::appExtension);
    EXPECT_EQ (extensionPanels.checks, 0);
}
} // namespace
} // namespace teqo
