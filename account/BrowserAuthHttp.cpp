#include "account/BrowserAuthHttp.h"

#include "account/BrowserAuth.h"

#include <vector>

namespace teqo::browserAuth
{
namespace
{
std::string_view trimmed (std::string_view text)
{
    const auto blank = [] (char c) { return c == ' ' || c == '\t'; };

    while (! text.empty() && blank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && blank (text.back()))
        text.remove_suffix (1);

    return text;
}

std::string lowerCase (std::string_view text)
{
    std::string lower (text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return lower;
}

bool equals (std::string_view text, const juce::String& expected)
{
    return text == std::string_view (expected.toRawUTF8(), expected.getNumBytesAsUTF8());
}

// Lines split at LF, CR LF or CR; the text after the last break counts as a line too.
std::vector<std::string_view> lines (std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r' && text[i] != '\n')
            continue;

        result.push_back (text.substr (start, i - start));

        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;

        start = i + 1;
    }

    result.push_back (text.substr (start));
    return result;
}

std::vector<std::string_view> split (std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;

    for (auto found = text.find (separator); found != std::string_view::npos; found = text.find (separator, start))
    {
        parts.push_back (text.substr (start, found - start));
        start = found + 1;
    }

    parts.push_back (text.substr (start));
    return parts;
}

// The host of a base URL in lower case with its port when it names one, without scheme, user or
// path.
std::string authorityOf (const juce::String& baseUrl)
{
    std::string_view url (baseUrl.toRawUTF8(), baseUrl.getNumBytesAsUTF8());

    if (const auto scheme = url.find ("://"); scheme != std::string_view::npos)
        url.remove_prefix (scheme + 3);

    url = url.substr (0, url.find_first_of ("/?#"));

    if (const auto at = url.rfind ('@'); at != std::string_view::npos)
        url.remove_prefix (at + 1);

    return lowerCase (url);
}

bool checkHeaders (const std::vector<std::string_view>& requestLines, const CallbackTarget& target)
{
    auto hosts = 0;

    for (std::size_t i = 1; i < requestLines.size(); ++i)
    {
        const auto line = requestLines[i];
        const auto colon = line.find (':');
        const auto name = lowerCase (line.substr (0, colon));
        const auto value = colon == std::string_view::npos ? std::string_view() : trimmed (line.substr (colon + 1));

        if (name == "host")
        {
            if (++hosts > 1 || ! equals (value, target.hostHeader))
                return false;
        }
        else if (name == "origin")
        {
            if (! acceptedOrigin (value, target.webBaseUrl))
                return false;
        }
        else if (name == "transfer-encoding")
        {
            return false;
        }
        else if (name == "content-length")
        {
            if (value != "0")
                return false;
        }
    }

    return hosts == 1;
}

CallbackRequest checkTarget (std::string_view requestTarget, const CallbackTarget& target)
{
    const auto question = requestTarget.find ('?');

    if (! equals (requestTarget.substr (0, question), target.callbackPath))
        return {};

    const auto query = question == std::string_view::npos ? std::string_view() : requestTarget.substr (question + 1);
    const auto parameters = split (query, '&');

    if (parameters.size() != 2)
        return {};

    std::string_view state, code, error;

    for (const auto parameter : parameters)
    {
        const auto equalsSign = parameter.find ('=');
        const auto key = parameter.substr (0, equalsSign);
        const auto value = equalsSign == std::string_view::npos ? std::string_view() : parameter.substr (equalsSign + 1);
        auto* slot = key == "state" ? &state : key == "code" ? &code : key == "error" ? &error : nullptr;

        if (slot == nullptr || ! slot->empty())
            return {};

        *slot = value;
    }

    const auto stateText = juce::String (juce::CharPointer_UTF8 (state.data()), state.size());

    if (stateText != target.expectedState || ! secret (stateText))
        return {};

    if (error == "access_denied")
        return { true, true, {} };

    const auto codeText = juce::String (juce::CharPointer_UTF8 (code.data()), code.size());

    if (! error.empty() || ! secret (codeText))
        return {};

    return { true, false, codeText };
}

juce::String htmlEscaped (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;").replace ("'", "&#39;");
}

constexpr const char* styleSheet =
    ":root{color-scheme:dark;--bg:#111317;--ink:#f4f3f7;--muted:#b4b2bf;--line:#5b5668;--accent:#c3a4f4;"
    "--accent-hover:#d3baff;--accent-ink:#241334;font-family:-apple-system,BlinkMacSystemFont,\"Segoe UI\",sans-serif;"
    "background:var(--bg);color:var(--ink);-webkit-font-smoothing:antialiased}"
    "*{box-sizing:border-box}"
    "body{margin:0;min-height:100vh;display:flex;padding:48px 24px;line-height:1.6}"
    "main{width:400px;max-width:100%;margin:auto}"
    ".brand{display:flex;align-items:center;justify-content:space-between;gap:20px;margin-bottom:40px}"
    ".wordmark{display:block;width:116px;height:auto}"
    "h1{font-size:28px;line-height:1.25;letter-spacing:-.035em;font-weight:600;margin:0;text-wrap:balance}"
    "p{font-size:15px;margin:12px 0 0;color:var(--muted);text-wrap:pretty}"
    "@media (max-height: 560px){body{padding-top:32px;padding-bottom:32px}}";

juce::String fullPage (const char* heading, const char* sentence, const juce::String& nonce, const juce::MemoryBlock& wordmarkPng)
{
    juce::String page;
    page << "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
         << "<title>TEQO sign-in</title>\n<style>" << styleSheet << "</style>\n</head>\n<body>\n<main>\n"
         << "<div class=\"brand\">";

    if (! wordmarkPng.isEmpty())
        page << "<img class=\"wordmark\" width=\"116\" height=\"39\" alt=\"TEQO\" src=\"data:image/png;base64,"
             << juce::Base64::toBase64 (wordmarkPng.getData(), wordmarkPng.getSize()) << "\">";

    page << "</div>\n<h1>" << heading << "</h1>\n<p>" << sentence << "</p>\n";

    if (secret (nonce))
        page << "<script nonce=\"" << nonce << "\">history.replaceState(null,'',location.pathname);</script>\n";

    page << "</main>\n</body>\n</html>\n";
    return page;
}

juce::String linkPage (const juce::String& completion)
{
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<title>Return to TEQO</title>\n</head>\n<body>\n<p><a href=\""
         + htmlEscaped (completion) + "\">Return to TEQO</a></p>\n</body>\n</html>\n";
}

constexpr const char* notCompletedHeading = "Sign-in wasn't completed";
constexpr const char* notCompletedSentence = "Return to TEQO and try again, or sign in with your password.";
constexpr const char* almostThere = "You're almost there";
} // namespace

bool requestByteAllowed (unsigned char byte) noexcept
{
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte <= 0x7e);
}

CallbackRequest checkCallbackRequest (std::string_view request, const CallbackTarget& target)
{
    if (request.size() > maxRequestCharacters || request.size() < 4 || request.substr (request.size() - 4) != "\r\n\r\n")
        return {};

    for (const auto c : request)
        if (! requestByteAllowed ((unsigned char) c))
            return {};

    const auto requestLines = lines (request);

    if (requestLines.size() < 2)
        return {};

    const auto parts = split (requestLines.front(), ' ');

    if (parts.size() != 3 || parts[0] != "GET" || parts[2] != "HTTP/1.1")
        return {};

    if (! checkHeaders (requestLines, target))
        return {};

    return checkTarget (parts[1], target);
}

bool acceptedOrigin (std::string_view origin, const juce::String& webBaseUrl)
{
    const auto authority = authorityOf (webBaseUrl);
    return ! authority.empty() && (origin == "https://" + authority || origin == "https://www." + authority);
}

juce::String webPageUrl (const juce::String& webBaseUrl, const juce::String& path)
{
    return "https://" + juce::String (authorityOf (webBaseUrl)) + path;
}

juce::String completionUrl (const juce::String& webBaseUrl)
{
    return webPageUrl (webBaseUrl, "/browser-sign-in-complete");
}

std::string callbackResponse (Answer answer, const juce::String& nonce, const juce::String& webBaseUrl,
                              const juce::MemoryBlock& wordmarkPng)
{
    const auto completion = completionUrl (webBaseUrl);
    juce::String status = "HTTP/1.1 200 OK";
    juce::String body;

    switch (answer)
    {
        case Answer::canceled:
            body = fullPage ("Sign-in canceled", "Return to TEQO when you're ready to try again.", nonce, wordmarkPng);
            break;
        case Answer::signedIn:
            status = "HTTP/1.1 303 See Other";
            body = linkPage (completion);
            break;
        case Answer::createAccount:
            status = "HTTP/1.1 303 See Other";
            body = fullPage (almostThere, "Head back to TEQO to accept the terms and create your account. You can close this tab.",
                             nonce, wordmarkPng);
            break;
        case Answer::confirmAccount:
            status = "HTTP/1.1 303 See Other";
            body = fullPage (almostThere, "Head back to TEQO to confirm your account. You can close this tab.", nonce, wordmarkPng);
            break;
        case Answer::notCompleted:
            body = fullPage (notCompletedHeading, notCompletedSentence, nonce, wordmarkPng);
            break;
        case Answer::invalid:
            status = "HTTP/1.1 400 Bad Request";
            body = fullPage (notCompletedHeading, notCompletedSentence, nonce, wordmarkPng);
            break;
    }

    juce::String head;
    head << status << "\r\n";

    if (status.contains ("303"))
        head << "Location: " << completion << "\r\n";

    head << "Content-Type: text/html; charset=utf-8\r\n"
         << "Cache-Control: no-store\r\n"
         << "Referrer-Policy: no-referrer\r\n"
         << "X-Content-Type-Options: nosniff\r\n"
         << "Content-Security-Policy: default-src 'none'; img-src data:; script-src 'nonce-" << nonce
         << "'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
         << "Connection: close\r\n"
         << "Content-Length: " << (int) body.getNumBytesAsUTF8() << "\r\n\r\n";

    return head.toStdString() + body.toStdString();
}
} // namespace teqo::browserAuth
