#include "service/ServiceTransport.h"

#include "service/AccessToken.h"
#include "service/ServiceConfig.h"
#include "service/ServiceTrustStore.h"
#include "utilities/BoundedParsing.h"

#include <juce_events/juce_events.h>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using Clock = std::chrono::steady_clock;

// How often a running transfer looks at its cancel predicate and its silence time-out.
constexpr int pollIntervalMs = 20;

// The connections of one trust store: the share object through which its requests reuse DNS
// answers, and the idle multi handles whose connection caches keep connections
// open between requests. A connection or TLS session is never handed to a request that trusts
// other certificates, as it was verified against this store alone.
//
// Connections are not put into the share: libcurl does not support one shared connection
// cache used by concurrent threads. Each multi handle is used by one request at a time and
// handed on to the next one, on whichever thread, so connections are still reused.
struct ConnectionPool
{
    explicit ConnectionPool (const juce::String& extraCaPath)
        : trustStore (buildServiceTrustStore (extraCaPath)), share (curl_share_init())
    {
        if (share != nullptr)
        {
            curl_share_setopt (share, CURLSHOPT_LOCKFUNC, &ConnectionPool::lock);
            curl_share_setopt (share, CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock);
            curl_share_setopt (share, CURLSHOPT_USERDATA, this);
            // TLS sessions are not shared: libcurl hands a cached session to a new connection
            // and reads it outside the share's lock while another thread may replace it.
            curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
    }

    TrustStoreReference trustStore;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    std::mutex idleLock;
    std::vector<CURLM*> idleMultis;

    static void lock (CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<ConnectionPool*> (user)->locks[(size_t) data].lock();
    }

    static void unlock (CURL*, curl_lock_data data, void* user)
    {
        static_cast<ConnectionPool*> (user)->locks[(size_t) data].unlock();
    }
};

// libcurl's global state and one connection pool per extra CA file the environment has named
// (one for the whole run, unless the environment changes). Created once, kept for the life of
// the process: pool threads may still be finishing requests while static objects are destroyed.
struct CurlShared
{
    std::mutex poolsLock;
    std::map<juce::String, std::unique_ptr<ConnectionPool>> pools;
};

ConnectionPool& connectionPool (const juce::String& extraCaPath)
{
    static auto* shared = []
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);
        return new CurlShared();
    }();

    const std::lock_guard guard (shared->poolsLock);
    auto& pool = shared->pools[extraCaPath];
    if (pool == nullptr)
        pool = std::make_unique<ConnectionPool> (extraCaPath);
    return *pool;
}

// Hands the shared trust store to each new TLS context (one per connection), which takes its
// own reference, in place of the bundle that libcurl would otherwise parse for it.
CURLcode useSharedTrustStore (CURL*, void* sslContext, void* store)
{
    SSL_CTX_set1_cert_store (static_cast<SSL_CTX*> (sslContext), static_cast<X509_STORE*> (store));
    return CURLE_OK;
}

bool isHeaderNameCharacter (juce::juce_wchar c)
{
    // RFC 9110 token characters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || juce::CharPointer_UTF8 ("!#$%&'*+-.^_`|~").indexOf (c) >= 0;
}

bool isAllowedMethod (const juce::String& method)
{
    return method == "GET" || method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// True when the Content-Length value is a decimal number above the cap; read without overflow,
// however many digits the server sends. Anything else is left to libcurl to judge.
bool announcesMoreThan (const juce::String& value, std::size_t cap)
{
    if (value.isEmpty())
        return false;

    std::size_t length = 0;
    for (auto c : value)
    {
        if (c < '0' || c > '9')
            return false;
        const auto digit = (std::size_t) (c - '0');
        if (length > cap / 10 || digit > cap - length * 10)
            return true;
        length = length * 10 + digit;
    }
    return false;
}

} // namespace

bool addReplyHeaderLine (juce::StringPairArray& headers, ReplyHeaderLines& state, const char* data, std::size_t bytes,
                         std::size_t maxBodyBytes)
{
    // A line that is no UTF-8 text is no header this client reads.
    const auto line = textFromUtf8 (data, bytes).trimEnd();

    if (line.isEmpty())
        return true;

    if (line.startsWith ("HTTP/"))
    {
        // A new status line (after an interim 1xx reply) starts a new header set.
        state.sawStatusLine = true;
        headers.clear();
        state.lastHeaderName = {};
        return true;
    }

    // A folded line (starting with a blank) continues the previous header's value.
    if (bytes > 0 && (data[0] == ' ' || data[0] == '\t'))
    {
        const auto more = line.trim();

        if (state.lastHeaderName.isNotEmpty() && more.isNotEmpty())
        {
            const auto previous = headers.getValue (state.lastHeaderName, {});
            headers.set (state.lastHeaderName, previous.isEmpty() ? more : previous + " " + more);
        }

        return true;
    }

    if (! line.containsChar (':'))
        return true;

    const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
    const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

    if (name.isEmpty())
        return true;

    if (name.equalsIgnoreCase ("Content-Length") && announcesMoreThan (value, maxBodyBytes))
        return false;

    const auto previous = headers.getValue (name, {});
    headers.set (name, previous.isEmpty() ? value : previous + ", " + value);
    state.lastHeaderName = name;
    return true;
}

namespace
{
// State of one running transfer, touched only by the sending thread's callbacks.
struct Transfer
{
    JobHttpReply reply;
    std::size_t bodyBytes = 0;  // of reply.body, which may hold spare room until the end
    std::size_t maxBodyBytes = 0;
    bool discardBody = false;
    bool overCap = false;
    bool connected = false;
    ReplyHeaderLines headerLines;
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
    Clock::time_point lastActivity = Clock::now();

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        transfer.lastActivity = Clock::now();
        if (transfer.discardBody)
            return bytes;

        const auto needed = transfer.bodyBytes + bytes;
        if (needed > transfer.maxBodyBytes)
        {
            transfer.overCap = true;
            return 0;
        }

        // Grow geometrically: growing by each chunk moves a large body thousands of times.
        auto& body = transfer.reply.body;
        if (needed > body.getSize())
            body.setSize (juce::jmin (transfer.maxBodyBytes, juce::jmax (needed, body.getSize() * 2)), false);

        std::memcpy (static_cast<char*> (body.getData()) + transfer.bodyBytes, data, bytes);
        transfer.bodyBytes = needed;
        return bytes;
    }

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        transfer.lastActivity = Clock::now();

        if (! addReplyHeaderLine (transfer.reply.headers, transfer.headerLines, data, bytes,
                                  transfer.discardBody ? std::numeric_limits<std::size_t>::max() : transfer.maxBodyBytes))
        {
            transfer.overCap = true;
            return 0;
        }

        return bytes;
    }

    // Called once the connection is up (new or reused), just before the request goes out:
    // from here on silences count against the idle bound.
    static int onConnected (void* user, char*, char*, int, int)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        transfer.connected = true;
        transfer.lastActivity = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    static int onProgress (void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        if (downloaded != transfer.lastDown || uploaded != transfer.lastUp)
        {
            transfer.lastDown = downloaded;
            transfer.lastUp = uploaded;
            transfer.lastActivity = Clock::now();
        }
        return 0;
    }
};

ServiceFailure failureOf (CURLcode code, const Transfer& transfer)
{
    switch (code)
    {
        case CURLE_OK: return ServiceFailure::none;
        // The scheme was checked before sending, so this is a reply that is no HTTP (HTTP/0.9).
        case CURLE_UNSUPPORTED_PROTOCOL: return ServiceFailure::transport;
        case CURLE_URL_MALFORMAT: return ServiceFailure::refusedUrl;
        case CURLE_OPERATION_TIMEDOUT: return ServiceFailure::timedOut;
        case CURLE_FILESIZE_EXCEEDED: return ServiceFailure::bodyTooLarge;
        case CURLE_WRITE_ERROR: return transfer.overCap ? ServiceFailure::bodyTooLarge : ServiceFailure::transport;
        case CURLE_PARTIAL_FILE: return ServiceFailure::truncated;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return transfer.headerLines.sawStatusLine ? ServiceFailure::truncated : ServiceFailure::connection;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SEND_ERROR:
            return ServiceFailure::connection;
        default:
            return ServiceFailure::transport;
    }
}

// At most this many idle multi handles (and their open connections) are kept.
constexpr std::size_t maxIdleMultis = 8;

struct EasyDeleter { void operator() (CURL* easy) const { curl_easy_cleanup (easy); } };

// Returns the multi handle to its pool's idle ones, keeping its open connections for the next request.
struct MultiReturner
{
    ConnectionPool* pool = nullptr;

    void operator() (CURLM* multi) const
    {
        {
            const std::lock_guard guard (pool->idleLock);
            if (pool->idleMultis.size() < maxIdleMultis)
            {
                pool->idleMultis.push_back (multi);
                return;
            }
        }
        curl_multi_cleanup (multi);
    }
};

// An idle multi handle of the pool (the most recently used one, whose connections are the
// freshest), or a new one.
std::unique_ptr<CURLM, MultiReturner> takeMulti (ConnectionPool& pool)
{
    {
        const std::lock_guard guard (pool.idleLock);
        if (! pool.idleMultis.empty())
        {
            auto* multi = pool.idleMultis.back();
            pool.idleMultis.pop_back();
            return { multi, MultiReturner { &pool } };
        }
    }
    auto* multi = curl_multi_init();
    if (multi != nullptr)
        curl_multi_setopt (multi, CURLMOPT_MAXCONNECTS, 4L);
    return { multi, MultiReturner { &pool } };
}

struct ListDeleter { void operator() (curl_slist* list) const { curl_slist_free_all (list); } };
struct MimeDeleter { void operator() (curl_mime* mime) const { curl_mime_free (mime); } };

// A bearer token goes out only in the form the stored session and the replies are held to;
// several callers write the header by hand, so it is checked here, once for all of them.
bool isAcceptableAuthorization (const juce::String& name, const juce::String& value)
{
    static const juce::String bearer ("Bearer ");

    if (! name.equalsIgnoreCase ("Authorization") || ! value.startsWithIgnoreCase (bearer))
        return true;

    return validAccessToken (value.substring (bearer.length()));
}

bool isCancelled (const ServiceRequest& request)
{
    return request.cancelled != nullptr && request.cancelled();
}

JobHttpReply perform (const ServiceRequest& request, ServiceFailure& failure)
{
    failure = ServiceFailure::none;

    // Everything that could leak a request to a wrong place is checked before any byte is sent.
    if (! request.url.startsWithIgnoreCase ("https://") || request.url.containsAnyOf ("\r\n\t "))
    {
        failure = ServiceFailure::refusedUrl;
        return {};
    }
    if (! isAllowedMethod (request.method))
    {
        failure = ServiceFailure::refusedMethod;
        return {};
    }
    if (request.malformedHeaderLines)
    {
        failure = ServiceFailure::refusedHeader;
        return {};
    }
    for (const auto& [name, value] : request.headers)
    {
        if (! ServiceTransport::isSafeHeader (name, value) || ! isAcceptableAuthorization (name, value))
        {
            failure = ServiceFailure::refusedHeader;
            return {};
        }
    }
    if (isCancelled (request))
    {
        failure = ServiceFailure::cancelled;
        return {};
    }

    auto& pool = connectionPool (serviceExtraCaFile());
    // Declared before the handle that points into them, so that they outlive the handle.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    // The multi handle goes back to the idle ones only after the easy handle is gone.
    auto multi = takeMulti (pool);
    std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    if (easy == nullptr || multi == nullptr || pool.trustStore == nullptr)
    {
        failure = ServiceFailure::transport;
        return {};
    }

    auto* handle = easy.get();
    const auto connectTimeoutMs = request.connectTimeoutMs > 0 ? request.connectTimeoutMs : ServiceRequest::defaultConnectTimeoutMs;
    const auto idleTimeout = std::chrono::milliseconds (request.idleTimeoutMs > 0 ? request.idleTimeoutMs : ServiceRequest::defaultIdleTimeoutMs);
    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;
    transfer.discardBody = request.discardBody;

    const auto url = request.url.toStdString();
    const auto userAgent = clientUserAgent().toStdString();
    curl_easy_setopt (handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    if (request.maxRedirects > 0)
        curl_easy_setopt (handle, CURLOPT_MAXREDIRS, (long) request.maxRedirects);
    curl_easy_setopt (handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs);
    if (request.totalTimeoutMs > 0)
        curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, (long) request.totalTimeoutMs);
    if (! request.discardBody)
        curl_easy_setopt (handle, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) request.maxBodyBytes);
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt (handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (handle, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    curl_easy_setopt (handle, CURLOPT_PREREQDATA, &transfer);

    // Certificates come from the shared store alone (the system's plus the extra CA file),
    // so that libcurl loads no bundle of its own for the connection.
    curl_easy_setopt (handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt (handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt (handle, CURLOPT_SSL_CTX_FUNCTION, &useSharedTrustStore);
    curl_easy_setopt (handle, CURLOPT_SSL_CTX_DATA, pool.trustStore.get());

    if (request.reuseConnection && pool.share != nullptr)
    {
        curl_easy_setopt (handle, CURLOPT_SHARE, pool.share);
    }
    else
    {
        curl_easy_setopt (handle, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt (handle, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt (handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    // A header that cannot be added fails the request rather than sending it without the header.
    const auto appendHeader = [&headers] (const char* line)
    {
        auto* appended = curl_slist_append (headers.get(), line);
        if (appended == nullptr)
            return false;
        headers.release();
        headers.reset (appended);
        return true;
    };
    for (const auto& [name, value] : request.headers)
    {
        if (! appendHeader ((name + ": " + value).toRawUTF8()))
        {
            failure = ServiceFailure::transport;
            return {};
        }
    }
    // Never wait for a "100 Continue" before sending a body.
    if (! appendHeader ("Expect:"))
    {
        failure = ServiceFailure::transport;
        return {};
    }
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers.get());

    static const char emptyBody[] = "";
    const auto sendsBody = request.method != "GET" && request.method != "DELETE";

    if (! request.formParts.empty() && request.method != "GET")
    {
        // A part that cannot be built fails the request rather than sending the form without it.
        mime.reset (curl_mime_init (handle));
        for (const auto& part : request.formParts)
        {
            auto* field = mime != nullptr ? curl_mime_addpart (mime.get()) : nullptr;
            if (field == nullptr)
            {
                failure = ServiceFailure::transport;
                return {};
            }
            curl_mime_name (field, part.name.toRawUTF8());
            curl_mime_data (field, static_cast<const char*> (part.data.getData()), part.data.getSize());
            if (part.fileName.isNotEmpty())
                curl_mime_filename (field, part.fileName.toRawUTF8());
            if (part.contentType.isNotEmpty())
                curl_mime_type (field, part.contentType.toRawUTF8());
        }
        curl_easy_setopt (handle, CURLOPT_MIMEPOST, mime.get());
    }
    else if (sendsBody || ! request.body.isEmpty())
    {
        const auto* data = request.body.isEmpty() ? emptyBody : static_cast<const char*> (request.body.getData());
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.getSize());
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, data);
    }
    else
    {
        curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
    }

    // A body would otherwise turn a GET into a POST.
    if (request.method != "POST" && (request.method != "GET" || ! request.body.isEmpty()))
        curl_easy_setopt (handle, CURLOPT_CUSTOMREQUEST, request.method.toRawUTF8());

    curl_multi_add_handle (multi.get(), handle);

    // Driven here rather than by curl_easy_perform so that a cancel or a silent server is
    // noticed within one poll interval instead of libcurl's one-second progress rhythm.
    auto code = CURLE_OK;
    auto finished = false;
    for (;;)
    {
        auto running = 0;
        if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
        {
            failure = ServiceFailure::transport;
            break;
        }

        auto queued = 0;
        while (auto* message = curl_multi_info_read (multi.get(), &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            {
                code = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0)
            break;

        if (isCancelled (request))
        {
            failure = ServiceFailure::cancelled;
            break;
        }
        // Until the connection is up, libcurl's connection bound applies.
        if (transfer.connected && Clock::now() - transfer.lastActivity > idleTimeout)
        {
            failure = ServiceFailure::timedOut;
            break;
        }

        curl_multi_poll (multi.get(), nullptr, 0, pollIntervalMs, nullptr);
    }

    long status = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle (multi.get(), handle);

    if (failure == ServiceFailure::none)
        failure = finished ? failureOf (code, transfer) : ServiceFailure::transport;

    if (failure == ServiceFailure::none && status <= 0)
        failure = ServiceFailure::transport;

    transfer.reply.body.setSize (transfer.bodyBytes);
    transfer.reply.status = failure == ServiceFailure::none ? (int) status : 0;
    transfer.reply.overCapStatus = failure == ServiceFailure::bodyTooLarge && status > 0 ? (int) status : 0;
    return std::move (transfer.reply);
}
} // namespace

juce::String JobHttpReply::bodyText() const
{
    return textFromUtf8 (body.getData(), body.getSize());
}

juce::var JobHttpReply::json() const
{
    return parseJson (bodyText());
}

ServiceRequest ServiceRequest::to (const juce::String& method, const juce::String& url)
{
    ServiceRequest request;
    request.method = method;
    request.url = url;
    return request;
}

ServiceRequest& ServiceRequest::withHeader (const juce::String& name, const juce::String& value)
{
    headers.emplace_back (name, value);
    return *this;
}

ServiceRequest& ServiceRequest::withBearer (const juce::String& accessToken)
{
    return withHeader ("Authorization", "Bearer " + accessToken);
}

ServiceRequest& ServiceRequest::withNoStore()
{
    return withHeader ("Cache-Control", "no-store");
}

ServiceRequest& ServiceRequest::withHeaderLines (const juce::String& lines)
{
    auto rest = lines;
    while (rest.isNotEmpty())
    {
        const auto end = rest.indexOf ("\r\n");
        const auto line = end < 0 ? rest : rest.substring (0, end);
        rest = end < 0 ? juce::String() : rest.substring (end + 2);

        if (line.isEmpty())
            continue;

        const auto colon = line.indexOfChar (':');
        if (colon <= 0)
        {
            malformedHeaderLines = true;
            continue;
        }
        withHeader (line.substring (0, colon).trim(), line.substring (colon + 1).trimStart());
    }
    return *this;
}

ServiceRequest& ServiceRequest::withJson (const juce::var& value)
{
    return withBody (juce::JSON::toString (value), "application/json");
}

ServiceRequest& ServiceRequest::withBody (const juce::String& text, const juce::String& contentType)
{
    body.reset();
    body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (contentType.isNotEmpty())
        withHeader ("Content-Type", contentType);
    return *this;
}

ServiceRequest& ServiceRequest::withConnectTimeout (int milliseconds)
{
    connectTimeoutMs = milliseconds;
    return *this;
}

ServiceRequest& ServiceRequest::withIdleTimeout (int milliseconds)
{
    idleTimeoutMs = milliseconds;
    return *this;
}

ServiceRequest& ServiceRequest::withMaxBody (std::size_t bytes)
{
    maxBodyBytes = bytes;
    return *this;
}

ServiceRequest& ServiceRequest::withCancel (std::function<bool()> predicate)
{
    cancelled = std::move (predicate);
    return *this;
}

ServiceRequest& ServiceRequest::followingRedirects (int count)
{
    maxRedirects = juce::jmax (0, count);
    return *this;
}

ServiceRequest& ServiceRequest::discardingBody()
{
    discardBody = true;
    return *this;
}

JobHttpReply ServiceTransport::send (const ServiceRequest& request)
{
    ServiceFailure failure;
    return send (request, failure);
}

JobHttpReply ServiceTransport::send (const ServiceRequest& request, ServiceFailure& failure)
{
    // A request blocks for up to its time-outs: never on the message thread.
    jassert (! juce::MessageManager::existsAndIsCurrentThread());
    return perform (request, failure);
}

bool ServiceTransport::isSafeHeader (const juce::String& name, const juce::String& value)
{
    if (name.isEmpty())
        return false;

    for (auto c : name)
        if (! isHeaderNameCharacter (c))
            return false;

    // CR and LF would end the line and start another header (or the body); NUL ends the text.
    for (auto c : value)
        if (c == '\r' || c == '\n' || c == 0)
            return false;

    return true;
}
} // namespace teqo
