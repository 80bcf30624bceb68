#pragma once

#include <juce_core/juce_core.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace teqo::test
{
// What a browser got back from the loopback listener of a browser sign-in.
struct BrowserReply
{
    bool answered = false;  // any byte came back before the connection closed
    int status = 0;
    std::string head;       // status line and header lines
    std::string body;

    // The value of a response header (names compare without regard to case); empty when absent.
    std::string header (const std::string& name) const;
};

// The port of an "http://127.0.0.1:<port>/..." address.
int loopbackPort (const juce::String& url);

// The request a browser sends for an "http://127.0.0.1:<port>/path?query" address: a GET of
// HTTP/1.1 with its Host line and the given extra header lines (each without line end).
std::string browserRequest (const juce::String& url, const std::vector<std::string>& extraHeaderLines = {});

// Sends the bytes to 127.0.0.1 on the port, then reads until the server closes the connection
// or the time-out passes. Blocks: call it off the message thread.
BrowserReply sendToLoopback (int port, const std::string& bytes, int timeoutMs = 10000);

// Connects, sends the bytes and closes at once without reading anything: a browser tab that
// was closed while it waited for the answer. Any thread.
void sendAndHangUp (int port, const std::string& bytes);

// Plays the user's browser in a browser sign-in: when the sign-in opens the service's page, it
// goes to the loopback address that the start request announced, with the state and an
// authorization code (or the provider's "access_denied"), as the service's pages would send it.
// The fake service's "start" route hands it the start request with `serviceStarted`.
class SignInBrowser
{
public:
    // The code the provider hands back; empty makes the visit a refusal ("error=access_denied").
    explicit SignInBrowser (juce::String authorizationCode);

    // Records the start request's "state" and "redirect_uri". Any thread.
    void serviceStarted (const juce::var& startBody);

    // The sign-in's openUrl: notes the address and visits the loopback address on a thread of its
    // own. Returns true. Message thread.
    bool open (const juce::URL& address);

    // The addresses that the sign-in opened.
    std::vector<juce::String> openedAddresses() const;

    // The listener's answer to the visit; waits for it (off the message loop, so only once the
    // sign-in no longer needs the message thread to settle the answer).
    BrowserReply answer (int timeoutMs = 10000);

    // True once the answer has arrived. Any thread.
    bool answered() const;

private:
    juce::String code;
    mutable std::mutex lock;
    juce::String state, redirectUri;
    std::vector<juce::String> opened;
    std::shared_future<BrowserReply> visit;
};
} // namespace teqo::test
