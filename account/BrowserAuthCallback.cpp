#include "account/BrowserAuthCallback.h"

#include "service/ServiceConfig.h"

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int acceptWaitMs = 100;
constexpr int readWaitMs = 50;
constexpr std::size_t readPieceBytes = 1024;
constexpr int sendBudgetMs = 1000;
constexpr int sendWaitMs = 50;
constexpr std::size_t sendPieceBytes = 4096;
// After the answer, what the browser still sends is read and dropped for at most this long:
// closing a socket with unread bytes resets the connection, and the browser may lose the answer.
constexpr int lingerBudgetMs = 250;
constexpr int lowestUnprivilegedPort = 1024;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int remainingMs (double start, int budget)
{
    return std::max (0, (int) (start + budget - nowMs()));
}

// Waits for the events on the socket; > 0 when they came, 0 on time-out, < 0 on failure.
int waitFor (int fd, short events, int timeoutMs)
{
    pollfd entry { fd, events, 0 };

    for (;;)
    {
        const auto result = ::poll (&entry, 1, timeoutMs);

        if (result < 0 && errno == EINTR)
            continue;

        if (result > 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0 && (entry.revents & events) == 0)
            return -1;

        return result;
    }
}

juce::String dottedAddress (const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] {};
    return ::inet_ntop (AF_INET, &address.sin_addr, text, sizeof (text)) != nullptr ? juce::String (text) : juce::String();
}
} // namespace

void BrowserAuthCallback::Socket::close() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

BrowserAuthCallback::BrowserAuthCallback (const juce::String& state, std::function<void (const juce::String&, bool)> receiver)
    : BrowserAuthCallback (state, std::move (receiver), Options {})
{
}

BrowserAuthCallback::BrowserAuthCallback (const juce::String& state, std::function<void (const juce::String&, bool)> receiver,
                                          Options chosen)
    : juce::Thread ("TEQO browser callback"),
      expectedState (state),
      onCallback (std::move (receiver)),
      options (std::move (chosen))
{
}

BrowserAuthCallback::~BrowserAuthCallback()
{
    setOutcome (ended);
    signalThreadShouldExit();
    notify();
    // The socket is closed only after the thread has let go of it: a descriptor closed under a
    // poll may be reused by another thread meanwhile.
    stopThread (-1);
    serverSocket.close();
}

bool BrowserAuthCallback::begin()
{
    const auto pathToken = options.makeToken ? options.makeToken() : juce::String();

    if (! teqo::browserAuth::secret (pathToken))
        return false;

    // Close-on-exec: the browser that the sign-in starts must not inherit the port.
    serverSocket.close();
    serverSocket.fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (serverSocket.fd < 0)
        return false;

    const int reuse = 1;
    ::setsockopt (serverSocket.fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (serverSocket.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (serverSocket.fd, SOMAXCONN) != 0)
    {
        serverSocket.close();
        return false;
    }

    sockaddr_in bound {};
    socklen_t length = sizeof (bound);

    if (::getsockname (serverSocket.fd, reinterpret_cast<sockaddr*> (&bound), &length) != 0
        || ntohs (bound.sin_port) < lowestUnprivilegedPort)
    {
        serverSocket.close();
        return false;
    }

    hostHeader = "127.0.0.1:" + juce::String ((int) ntohs (bound.sin_port));
    callbackPath = "/teqo-auth/" + pathToken;
    redirectUri = "http://" + hostHeader + callbackPath;
    target = { hostHeader, callbackPath, expectedState, teqo::serviceWebBaseUrl() };

    return startThread();
}

void BrowserAuthCallback::setOutcome (Outcome verdict)
{
    if (verdict == signedIn || verdict == ended)
    {
        auto current = outcome.load();

        while (current != signedIn && current != ended && ! outcome.compare_exchange_weak (current, verdict))
        {
        }
    }
    else if (verdict == createAccount || verdict == confirmAccount)
    {
        auto expected = (int) pending;
        outcome.compare_exchange_strong (expected, verdict);
    }

    notify();
}

void BrowserAuthCallback::run()
{
    while (! threadShouldExit())
    {
        if (waitFor (serverSocket.fd, POLLIN, acceptWaitMs) <= 0)
            continue;

        sockaddr_in peer {};
        socklen_t length = sizeof (peer);
        const Socket connection (::accept4 (serverSocket.fd, reinterpret_cast<sockaddr*> (&peer), &length,
                                            SOCK_CLOEXEC | SOCK_NONBLOCK));

        if (connection.fd < 0)
            continue;

        if (serve (connection, dottedAddress (peer)))
            return;
    }
}

bool BrowserAuthCallback::serve (const Socket& connection, const juce::String& hostText)
{
    const auto request = readRequest (connection);
    teqo::browserAuth::CallbackRequest callback;

    if (! threadShouldExit() && fromThisMachine (connection, hostText))
        callback = teqo::browserAuth::checkCallbackRequest (request, target);

    auto answer = teqo::browserAuth::Answer::invalid;

    if (callback.valid)
    {
        if (onCallback)
            onCallback (callback.code, callback.canceled);

        const auto start = nowMs();

        while (outcome.load() == pending && ! threadShouldExit() && remainingMs (start, options.limits.verdictWaitMs) > 0)
            wait (std::min (readWaitMs, remainingMs (start, options.limits.verdictWaitMs)));

        const auto verdict = outcome.load();
        answer = callback.canceled          ? teqo::browserAuth::Answer::canceled
               : verdict == signedIn        ? teqo::browserAuth::Answer::signedIn
               : verdict == createAccount   ? teqo::browserAuth::Answer::createAccount
               : verdict == confirmAccount  ? teqo::browserAuth::Answer::confirmAccount
                                            : teqo::browserAuth::Answer::notCompleted;
    }

    if (callback.valid || ! threadShouldExit())
    {
        const auto nonce = options.makeToken ? options.makeToken() : juce::String();
        sendAnswer (connection, teqo::browserAuth::callbackResponse (answer, nonce, target.webBaseUrl, options.wordmarkPng));
    }

    return callback.valid;
}

std::string BrowserAuthCallback::readRequest (const Socket& connection)
{
    std::string request;
    const auto start = nowMs();

    while (! threadShouldExit() && remainingMs (start, options.limits.requestBudgetMs) > 0)
    {
        if (request.size() > teqo::browserAuth::maxRequestCharacters || request.find ("\r\n\r\n") != std::string::npos)
            break;

        const auto ready = waitFor (connection.fd, POLLIN, std::min (readWaitMs, remainingMs (start, options.limits.requestBudgetMs)));

        if (ready < 0)
            break;
        if (ready == 0)
            continue;

        char piece[readPieceBytes];
        const auto received = ::recv (connection.fd, piece, sizeof (piece), MSG_DONTWAIT);

        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (received <= 0)
            break;

        for (ssize_t i = 0; i < received; ++i)
        {
            if (! teqo::browserAuth::requestByteAllowed ((unsigned char) piece[i]))
                return {};
        }

        request.append (piece, (std::size_t) received);
    }

    return request;
}

bool BrowserAuthCallback::fromThisMachine (const Socket& connection, const juce::String& hostText) const
{
    sockaddr_in peer {};
    socklen_t length = sizeof (peer);
    auto peerText = juce::String ("0.0.0.0");

    if (::getpeername (connection.fd, reinterpret_cast<sockaddr*> (&peer), &length) == 0 && peer.sin_family == AF_INET)
        peerText = dottedAddress (peer);

    const juce::IPAddress peerAddress (peerText);

    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        if (address == peerAddress)
            return true;

    return hostText == "127.0.0.1";
}

void BrowserAuthCallback::sendAnswer (const Socket& connection, const std::string& response)
{
    const auto start = nowMs();
    std::size_t sent = 0;

    while (sent < response.size() && remainingMs (start, sendBudgetMs) > 0)
    {
        if (waitFor (connection.fd, POLLOUT, std::min (sendWaitMs, remainingMs (start, sendBudgetMs))) <= 0)
            break;

        // MSG_NOSIGNAL: a browser that closed its tab must not raise SIGPIPE, which would end
        // the program, or the host that runs the plug-in.
        const auto piece = std::min (sendPieceBytes, response.size() - sent);
        const auto written = ::send (connection.fd, response.data() + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (written <= 0)
            return;

        sent += (std::size_t) written;
    }

    if (sent < response.size())
        return;

    ::shutdown (connection.fd, SHUT_WR);
    const auto lingerStart = nowMs();

    while (remainingMs (lingerStart, lingerBudgetMs) > 0
           && waitFor (connection.fd, POLLIN, std::min (readWaitMs, remainingMs (lingerStart, lingerBudgetMs))) > 0)
    {
        char dropped[readPieceBytes];
        if (::recv (connection.fd, dropped, sizeof (dropped), MSG_DONTWAIT) <= 0)
            break;
    }
}
