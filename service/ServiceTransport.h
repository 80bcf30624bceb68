#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace teqo
{
// Names of the service's own request headers.
namespace serviceHeader
{
inline constexpr const char* idempotencyKey = "Idempotency-Key";
inline constexpr const char* deviceToken = "X-Teqo-Device-Token";
inline constexpr const char* processingDevice = "X-Teqo-Processing-Device";
} // namespace serviceHeader

// One HTTP reply of the service: status 0 means that there is no usable reply (no connection,
// refused request, time-out, cancelled, truncated or over-long body).
struct JobHttpReply
{
    int status = 0;
    juce::StringPairArray headers { true };
    juce::MemoryBlock body;
    // The status the server sent with a body longer than the request's cap (status is then 0
    // and the body incomplete); 0 for every other reply.
    int overCapStatus = 0;

    // The body as UTF-8 text; empty when it is not well-formed UTF-8. Any thread.
    juce::String bodyText() const;

    // The body parsed as JSON; void when it is not valid JSON. Any thread.
    juce::var json() const;
};

// What the reading of one reply's header lines remembers between lines.
struct ReplyHeaderLines
{
    juce::String lastHeaderName;
    bool sawStatusLine = false;
};

// Adds one header line of a reply, as the server sent it (line end included), to its headers: a
// status line starts a new set (after an interim reply), a folded line continues the previous
// header, a repeated header is joined with ", ", and a line that is no UTF-8 is skipped. False
// when its Content-Length announces more than maxBodyBytes: the transfer stops there. Any
// thread.
bool addReplyHeaderLine (juce::StringPairArray& headers, ReplyHeaderLines& state, const char* data, std::size_t bytes,
                         std::size_t maxBodyBytes);

// Why a request gave no usable reply; none when the server's reply came through whole.
enum class ServiceFailure
{
    none,
    refusedUrl,      // not an https:// URL
    refusedMethod,   // a method other than GET, POST, PUT, PATCH or DELETE
    refusedHeader,   // a header name or value that could split the request, or an unfit bearer token
    connection,      // no connection, TLS failure or an untrusted certificate
    timedOut,        // no connection within the connection bound, or a longer silence than the idle bound
    cancelled,       // the caller's cancel predicate said so
    bodyTooLarge,    // the body exceeded the caller's cap
    truncated,       // the connection ended before the announced body was complete
    transport        // any other failure of the HTTP stack
};

// One part of a multipart/form-data upload (audio files and their form fields).
struct ServiceFormPart
{
    juce::String name;
    juce::String fileName;     // empty for a plain form field
    juce::String contentType;  // empty lets the transport choose
    juce::MemoryBlock data;
};

// Everything one service request needs. Build it, then hand it to ServiceTransport::send.
struct ServiceRequest
{
    static constexpr int defaultConnectTimeoutMs = 10000;
    // A service endpoint may think for a while before its first byte; a silence this long
    // means it is gone.
    static constexpr int defaultIdleTimeoutMs = 60000;
    static constexpr std::size_t defaultMaxBodyBytes = 1024 * 1024;

    juce::String method { "GET" };
    juce::String url;
    std::vector<std::pair<juce::String, juce::String>> headers;
    juce::MemoryBlock body;
    std::vector<ServiceFormPart> formParts;  // when not empty, sent as multipart/form-data

    // Bounds the connection (TCP and TLS handshake); 0 or less means the default.
    int connectTimeoutMs = defaultConnectTimeoutMs;
    // Bounds every silence once connected (waiting for the first byte of the reply included);
    // 0 or less means the default.
    int idleTimeoutMs = defaultIdleTimeoutMs;
    // Bounds the whole exchange; 0 for no bound beyond the two above.
    int totalTimeoutMs = 0;
    // A longer reply body is a failure (status 0), never a truncated success.
    std::size_t maxBodyBytes = defaultMaxBodyBytes;
    // Polled during the transfer from the sending thread; true ends the request at once.
    std::function<bool()> cancelled;
    // False opens a fresh connection (and TLS session) that is closed afterwards.
    bool reuseConnection = true;
    // Set by withHeaderLines when a line did not split cleanly; such a request is refused.
    bool malformedHeaderLines = false;
    // Redirects followed before the reply counts, each hop https:// only; 0 makes a 3xx the reply.
    // An Authorization header is not carried on to another host or port.
    int maxRedirects = 0;
    // The reply body is read and dropped: no cap applies and the reply carries no body.
    bool discardBody = false;

    // A request of the given method and URL. Any thread.
    static ServiceRequest to (const juce::String& method, const juce::String& url);

    // Adds one header line. Any thread.
    ServiceRequest& withHeader (const juce::String& name, const juce::String& value);

    // Adds "Authorization: Bearer <token>". Any thread.
    ServiceRequest& withBearer (const juce::String& accessToken);

    // Adds "Cache-Control: no-store". Any thread.
    ServiceRequest& withNoStore();

    // Adds header lines given as text ("Name: value\r\n" each); a line that does not split
    // cleanly makes the request refused when sent. Any thread.
    ServiceRequest& withHeaderLines (const juce::String& lines);

    // Sets the body to the JSON text of the value (the framework's multi-line layout) and the
    // content type to JSON. Any thread.
    ServiceRequest& withJson (const juce::var& value);

    // Sets the body to the given text with the given content type. Any thread.
    ServiceRequest& withBody (const juce::String& text, const juce::String& contentType);

    // Sets a time-out, the body cap or the cancel predicate. Any thread.
    ServiceRequest& withConnectTimeout (int milliseconds);
    ServiceRequest& withIdleTimeout (int milliseconds);
    ServiceRequest& withMaxBody (std::size_t bytes);
    ServiceRequest& withCancel (std::function<bool()> predicate);

    // Follows up to `count` redirects, each to an https:// URL only. Any thread.
    ServiceRequest& followingRedirects (int count);

    // Reads the reply body and drops it. Any thread.
    ServiceRequest& discardingBody();
};

// The one HTTPS transport of every service request. It sends only https:// URLs, follows a
// redirect only when the request opts in (and then only to https:// URLs; otherwise a 3xx is
// the reply), never turns certificate or host-name verification off, and reuses connections
// to the same host across threads and requests.
class ServiceTransport
{
public:
    // Performs the request and blocks until it ends; any thread except the message thread
    // (it blocks; debug builds assert it). Every failure gives status 0.
    static JobHttpReply send (const ServiceRequest& request);

    // As above, and tells why a request gave no usable reply.
    static JobHttpReply send (const ServiceRequest& request, ServiceFailure& failure);

    // True when the name and value can be sent as one header line. Any thread.
    static bool isSafeHeader (const juce::String& name, const juce::String& value);
};
} // namespace teqo
