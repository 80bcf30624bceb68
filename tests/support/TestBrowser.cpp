#include "tests/support/TestBrowser.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace teqo::test
{
namespace
{
int connectToLoopback (int port)
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

bool sendAll (int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const auto written = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += (std::size_t) written;
    }
    return true;
}

BrowserReply parsed (const std::string& raw)
{
    BrowserReply reply;
    reply.answered = ! raw.empty();
    const auto end = raw.find ("\r\n\r\n");
    reply.head = raw.substr (0, end);
    reply.body = end == std::string::npos ? std::string() : raw.substr (end + 4);

    if (reply.head.rfind ("HTTP/1.1 ", 0) == 0 && reply.head.size() >= 12)
        reply.status = std::atoi (reply.head.substr (9, 3).c_str());

    return reply;
}
} // namespace

std::string BrowserReply::header (const std::string& name) const
{
    const auto lower = juce::String (name).toLowerCase();
    juce::StringArray lines;
    lines.addLines (juce::String (head));

    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase() == lower)
            return line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();

    return {};
}

int loopbackPort (const juce::String& url)
{
    return url.fromFirstOccurrenceOf ("127.0.0.1:", false, false).getIntValue();
}

std::string browserRequest (const juce::String& url, const std::vector<std::string>& extraHeaderLines)
{
    const auto afterScheme = url.fromFirstOccurrenceOf ("://", false, false);
    const auto host = afterScheme.upToFirstOccurrenceOf ("/", false, false);
    const auto target = afterScheme.fromFirstOccurrenceOf (host, false, false);
    std::string request = "GET " + target.toStdString() + " HTTP/1.1\r\nHost: " + host.toStdString() + "\r\n";

    for (const auto& line : extraHeaderLines)
        request += line + "\r\n";

    return request + "\r\n";
}

BrowserReply sendToLoopback (int port, const std::string& bytes, int timeoutMs)
{
    const auto fd = connectToLoopback (port);
    if (fd < 0)
        return {};

    std::string raw;

    if (sendAll (fd, bytes))
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            pollfd entry { fd, POLLIN, 0 };

            if (left <= 0 || ::poll (&entry, 1, (int) left) <= 0)
                break;

            char piece[4096];
            const auto received = ::recv (fd, piece, sizeof (piece), 0);
            if (received <= 0)
                break;
            raw.append (piece, (std::size_t) received);
        }
    }

    ::close (fd);
    return parsed (raw);
}

void sendAndHangUp (int port, const std::string& bytes)
{
    const auto fd = connectToLoopback (port);
    if (fd < 0)
        return;

    sendAll (fd, bytes);
    ::close (fd);
}

SignInBrowser::SignInBrowser (juce::String authorizationCode) : code (std::move (authorizationCode)) {}

void SignInBrowser::serviceStarted (const juce::var& startBody)
{
    const std::lock_guard guard (lock);
    state = startBody.getProperty ("state", {}).toString();
    redirectUri = startBody.getProperty ("redirect_uri", {}).toString();
}

bool SignInBrowser::open (const juce::URL& address)
{
    const std::lock_guard guard (lock);
    opened.push_back (address.toString (true));
    const auto query = code.isNotEmpty() ? "?state=" + state + "&code=" + code : "?state=" + state + "&error=access_denied";
    const auto url = redirectUri + query;
    visit = std::async (std::launch::async, [url] { return sendToLoopback (loopbackPort (url), browserRequest (url)); }).share();
    return true;
}

std::vector<juce::String> SignInBrowser::openedAddresses() const
{
    const std::lock_guard guard (lock);
    return opened;
}

BrowserReply SignInBrowser::answer (int timeoutMs)
{
    std::shared_future<BrowserReply> pending;
    {
        const std::lock_guard guard (lock);
        pending = visit;
    }

    if (! pending.valid() || pending.wait_for (std::chrono::milliseconds (timeoutMs)) != std::future_status::ready)
        return {};

    return pending.get();
}

bool SignInBrowser::answered() const
{
    const std::lock_guard guard (lock);
    return visit.valid() && visit.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}
} // namespace teqo::test
