// Arbitrary bytes as a run of the login page's events into the sign-in page's host: each line is
// one event, its first byte choosing the event (or the service's providers answer, or the
// password sign-in's outcome) and the rest its payload as JSON, texts escaped as the page
// escapes them. No input may crash or reach undefined behaviour, and the host must keep its
// promises: every script it sends is ASCII, a password sign-in is asked for only with inputs
// that pass its checks, and the page counts as presented only for its own presentation.
#include "account/BackgroundTasks.h"
#include "account/BrowserSignInReplies.h"
#include "account/LoginPageHost.h"

#include "tests/fuzz/WellFormedText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

namespace
{
constexpr const char* presentationId = "0123456789abcdef0123456789abcdef";

struct View : teqo::LoginView
{
    bool showing = true;

    void emitIfVisible (const juce::Identifier& event, const juce::var& payload) override
    {
        const auto script = teqo::loginPageEventScript (event.toString(), payload);
        for (auto p = script.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() >= 0x80)
                std::abort();

        if (event.toString() == "teqoSignInResult")
        {
            const auto status = payload.getProperty ("status", {}).toString();
            if (status != "success" && status != "error" && status != "idle")
                std::abort();
        }
    }

    bool isViewShowing() const override { return showing; }
    void bringWindowToFront() override {}
    void loadPage() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The message thread is this one; the background pool lives across inputs.
    static auto* messageManager = juce::MessageManager::getInstance();
    static const teqo::BackgroundTaskOwner pool;
    juce::ignoreUnused (messageManager);

    View view;
    std::deque<std::function<void()>> posted;
    std::vector<std::function<void (juce::var)>> providerAnswers;
    std::vector<std::pair<teqo::LoginPageHost::PasswordSuccess, teqo::LoginPageHost::PasswordFailure>> passwordOutcomes;
    bool presentedPayloadSeen = false;

    teqo::LoginPageEnvironment environment;
    environment.clock = [] { return 0.0; };
    environment.after = [] (int, std::function<void()>) {};
    environment.post = [&posted] (std::function<void()> f) { posted.push_back (std::move (f)); };
    environment.openPage = [] (const juce::URL&) { return true; };
    environment.presentationId = [] { return juce::String (presentationId); };

    teqo::LoginPageHost host (
        view,
        [] (const juce::String&, const juce::String&, const juce::String&, const juce::StringArray&) {},
        [] {},
        [] {},
        [] (std::function<void()> online, std::function<void (const juce::String&)> offline)
        {
            online();
            offline ("offline");
        },
        [&passwordOutcomes] (const juce::String& userName, const juce::String& password, teqo::LoginPageHost::PasswordSuccess success,
                             teqo::LoginPageHost::PasswordFailure failure)
        {
            if (userName.isEmpty() || userName != userName.trim() || userName.length() > 320 || password.isEmpty() || password.length() > 4096)
                std::abort();
            passwordOutcomes.emplace_back (std::move (success), std::move (failure));
        },
        [&providerAnswers] (const juce::String& endpoint, const juce::var&, std::function<void (juce::var)> done)
        {
            if (endpoint == "options")
                providerAnswers.push_back (std::move (done));
        },
        [] (const juce::URL&) { return true; },
        environment);
    host.authState = [&host] { return juce::var (host.isBusy()); };

    if (! teqo::fuzz::wellFormedText (data, size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto& events = teqo::LoginPageHost::pageEvents();

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.isEmpty())
            continue;

        const auto choice = (int) (line[0] % 11);
        const auto payload = teqo::browserSignIn::parseReplyJson (line.substring (1));

        if (choice < (int) events.size())
        {
            const auto decoded = teqo::decodeLoginPageText (payload);

            // A provider the host offers would start a real browser sign-in with its listener.
            if (juce::String (events[(std::size_t) choice].first) == "teqoBrowserSignIn" && host.getProviders().contains (decoded.toString()))
                continue;

            if (juce::String (events[(std::size_t) choice].first) == "teqoAuthPresented"
                && (int) decoded.getProperty ("version", 0) == 1 && decoded.getProperty ("presentationId", {}).toString() == presentationId)
                presentedPayloadSeen = true;

            host.handlePageEvent (events[(std::size_t) choice].first, payload);
        }
        else if (choice == 7 && ! providerAnswers.empty())
        {
            providerAnswers.back() (payload);
        }
        else if (choice == 8 && ! passwordOutcomes.empty())
        {
            passwordOutcomes.back().first (payload["token"].toString(), payload["uid"].toString(), {});
        }
        else if (choice == 9 && ! passwordOutcomes.empty())
        {
            passwordOutcomes.back().second (payload.toString());
        }
        else if (choice == 10)
        {
            view.showing = ! view.showing;
            host.handleNavigation (line.substring (1));
            host.refreshAuthState();
        }

        while (! posted.empty())
        {
            auto next = std::move (posted.front());
            posted.pop_front();
            next();
        }

        if (host.isPresented() && ! presentedPayloadSeen)
            std::abort();
    }

    return 0;
}
