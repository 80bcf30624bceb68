#include "platform/DesktopBrowser.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace teqo
{
namespace
{
constexpr const char* https = "https://";
constexpr const char* desktopOpener = "xdg-open";

// Spaces and controls end an argument or a header in the programs a browser address passes
// through (the opener is itself a shell script), so an address holding one is refused rather
// than escaped.
bool isSpaceOrControl (juce::juce_wchar c)
{
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028
        || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool isHexDigit (juce::juce_wchar c)
{
    return juce::CharacterFunctions::getHexDigitValue (c) >= 0;
}

// The characters a URL holds as they are after its host: the unreserved and the sub-delimiters,
// ":", "@", "/" and "?" (RFC 3986); "%" only as the start of an escape, and "#" only once.
bool keepsLiterally (juce::juce_wchar c)
{
    return c < 0x80 && (juce::CharacterFunctions::isLetterOrDigit (c) || std::strchr ("-._~!$&'()*+,;=:@/?", (int) c) != nullptr);
}

void appendEscaped (std::string& target, juce::juce_wchar c)
{
    const auto utf8 = juce::String::charToString (c);

    for (const auto* byte = utf8.toRawUTF8(); *byte != 0; ++byte)
    {
        target += '%';
        target += "0123456789ABCDEF"[(juce::uint8) *byte >> 4];
        target += "0123456789ABCDEF"[(juce::uint8) *byte & 15];
    }
}

// A host name (letters, digits and "-" in dot-separated labels) with an optional port.
bool isPlainHostAndPort (const juce::String& authority)
{
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);

    for (const auto& label : juce::StringArray::fromTokens (host, ".", {}))
        if (label.isEmpty() || ! label.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"))
            return false;

    if (host.isEmpty())
        return false;

    if (! authority.containsChar (':'))
        return true;

    const auto port = authority.fromFirstOccurrenceOf (":", false, false);
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789") && port.getIntValue() >= 1
        && port.getIntValue() <= 65535;
}

// Reaps the openers this process started once they end, so none is left a zombie. A thread of its
// own polls, because a plug-in's code must not be waiting in the kernel when its library goes:
// the thread is stopped and joined at static teardown.
class ChildReaper
{
public:
    ~ChildReaper()
    {
        {
            const std::scoped_lock hold (lock);
            stopping = true;
        }
        wake.notify_all();

        if (thread.joinable())
            thread.join();
    }

    void watch (pid_t child)
    {
        const std::scoped_lock hold (lock);
        children.push_back (child);

        if (! thread.joinable())
            thread = std::thread ([this] { run(); });

        wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock hold (lock);

        while (! stopping)
        {
            std::erase_if (children, [] (pid_t child)
            {
                const auto result = ::waitpid (child, nullptr, WNOHANG);
                return result == child || (result < 0 && errno != EINTR);
            });

            if (children.empty())
                wake.wait (hold, [this] { return stopping || ! children.empty(); });
            else
                wake.wait_for (hold, std::chrono::milliseconds (200), [this] { return stopping; });
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<pid_t> children;
    bool stopping = false;
    std::thread thread;
};

ChildReaper& childReaper()
{
    static ChildReaper reaper;
    return reaper;
}
} // namespace

juce::Result browserAddressOf (const juce::URL& url, juce::String& address)
{
    address.clear();
    const auto text = url.toString (true);

    if (! text.startsWith (https))
        return juce::Result::fail ("Only https addresses open in the browser.");

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isSpaceOrControl (*p))
            return juce::Result::fail ("The address holds a space or a control character, so it does not open in the browser.");

    const auto rest = text.substring ((int) std::strlen (https));
    auto authorityEnd = rest.length();
    for (const auto stop : { '/', '?', '#' })
        if (const auto at = rest.indexOfChar (stop); at >= 0)
            authorityEnd = std::min (authorityEnd, at);

    const auto authority = rest.substring (0, authorityEnd);

    if (! isPlainHostAndPort (authority))
        return juce::Result::fail ("The address names no plain host, so it does not open in the browser.");

    // Everything kept or escaped is ASCII from here on.
    auto encoded = (https + authority).toStdString();
    const auto afterAuthority = rest.substring (authorityEnd);
    std::vector<juce::juce_wchar> tail;
    for (auto p = afterAuthority.getCharPointer(); ! p.isEmpty(); ++p)
        tail.push_back (*p);

    auto fragmentStarted = false;

    for (size_t i = 0; i < tail.size(); ++i)
    {
        const auto c = tail[i];
        const auto escape = c == '%' && i + 2 < tail.size() && isHexDigit (tail[i + 1]) && isHexDigit (tail[i + 2]);

        if (keepsLiterally (c) || escape)
            encoded += (char) c;
        else if (c == '#' && ! fragmentStarted)
            encoded += '#';
        else
            appendEscaped (encoded, c);

        fragmentStarted = fragmentStarted || c == '#';
    }

    address = juce::String (encoded);
    return juce::Result::ok();
}

juce::Result startProgramWithoutShell (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return juce::Result::fail ("No program was named to start.");

    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;

    if (::posix_spawn_file_actions_init (&actions) != 0)
        return juce::Result::fail ("The program " + arguments[0] + " could not be prepared to start.");

    auto status = 0;

    for (int stream = 0; stream <= 2 && status == 0; ++stream)
        status = ::posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", O_RDWR, 0);

    // Nothing of this process (sockets, locks, files, a host's pipes) goes to the program.
    if (status == 0)
        status = ::posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    pid_t child = 0;

    if (status == 0)
        status = ::posix_spawnp (&child, argv.front(), &actions, nullptr, argv.data(), environ);

    ::posix_spawn_file_actions_destroy (&actions);

    if (status != 0)
        return juce::Result::fail ("The program " + arguments[0] + " could not be started: " + juce::String (std::strerror (status)) + ".");

    childReaper().watch (child);
    return juce::Result::ok();
}

juce::Result openInDesktopBrowser (const juce::URL& url, const ProgramStarter& start)
{
    juce::String address;

    if (const auto checked = browserAddressOf (url, address); checked.failed())
        return checked;

    if (start == nullptr)
        return juce::Result::fail ("The browser could not be opened.");

    return start ({ desktopOpener, address });
}

std::function<bool (const juce::URL&)> desktopBrowserOpener()
{
    return [] (const juce::URL& url) { return openInDesktopBrowser (url).wasOk(); };
}
} // namespace teqo
