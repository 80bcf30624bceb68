#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace teqo::test
{
// What the fake service answers on one route. Build with the factories, adjust with the
// with... functions: FakeReply::json (obj).withDelay (200).
struct FakeReply
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;           // wait before answering (cut short when the service stops)
    long dropAfterBytes = -1;  // announce the whole body, send only this many bytes, then close
    int trickleBytes = 0;      // when > 0: send the body this many bytes at a time...
    int trickleIntervalMs = 0; // ...with this pause between pieces
    bool chunked = false;      // send without Content-Length, in chunked transfer encoding

    static FakeReply json (const juce::var& value, int status = 200);
    static FakeReply text (std::string body, int status = 200, std::string contentType = "text/plain");
    static FakeReply redirect (std::string location, int status = 302);
    static FakeReply ofSize (std::size_t bytes, int status = 200);

    FakeReply& withHeader (std::string name, std::string value);
    FakeReply& withDelay (int milliseconds);
    FakeReply& droppingAfter (long bytes);
    FakeReply& trickling (int bytesPerPiece, int intervalMs);
    FakeReply& inChunks();
};

// One request as the fake service received it.
struct RecordedRequest
{
    std::string method;
    std::string path;     // without the query
    std::string target;   // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<std::pair<std::string, std::string>> formFields;  // multipart: name -> content
    std::vector<std::pair<std::string, std::string>> formFiles;   // multipart: name -> file name

    // Every multipart part with its file name, content type and bytes.
    struct FormPart
    {
        std::string name, fileName, contentType, content;
    };
    std::vector<FormPart> formParts;
    int remotePort = -1;

    // The header's value (names compare without regard to case); empty when absent.
    std::string header (const std::string& name) const;
    bool hasHeader (const std::string& name) const;

    // The body parsed as JSON (void when it is not JSON).
    juce::var json() const;
};

// An HTTPS service on 127.0.0.1 with an ephemeral port and a certificate made for this test
// run, scripted per route and recording every request. Unscripted routes answer 404.
class FakeService
{
public:
    struct Options
    {
        // Host names and addresses the server's certificate is issued for.
        std::vector<std::string> certificateNames { "IP:127.0.0.1", "DNS:localhost" };
        // Connections served at once. A kept-alive connection holds its worker while idle, so a
        // client that keeps many open (a web engine keeps six per host) needs more than that.
        int workerThreads = 8;
    };

    using Handler = std::function<FakeReply (const RecordedRequest&)>;

    FakeService();
    explicit FakeService (Options options);
    ~FakeService();

    FakeService (const FakeService&) = delete;
    FakeService& operator= (const FakeService&) = delete;

    // Scripts a route (method "GET", "POST", ...; path without query) with a fixed reply or a
    // function of the request. A later script of the same route replaces the earlier one.
    void on (const std::string& method, const std::string& path, FakeReply reply);
    void on (const std::string& method, const std::string& path, Handler handler);

    int port() const;
    // "https://127.0.0.1:<port>"
    juce::String baseUrl() const;
    // The base URL followed by the path.
    juce::String url (const juce::String& path) const;
    // The PEM file of the CA that issued the server's certificate.
    juce::File caFile() const;

    std::vector<RecordedRequest> requests() const;
    // The latest request; an empty record when none arrived.
    RecordedRequest lastRequest() const;
    std::size_t requestCount() const;
    // TCP connections the server accepted (each one TLS handshake at most).
    int connectionsAccepted() const;
    // Waits until at least count requests arrived; false on time-out.
    bool waitForRequests (std::size_t count, int timeoutMs = 5000) const;

    // Stops serving; open connections are cut. Called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// An HTTPS server on 127.0.0.1 (certificate from the same test authority as FakeService) that
// answers every request with the given bytes verbatim and closes the connection: for replies
// that a well-behaved server cannot form (folded header lines, bytes that are no UTF-8).
class RawReplyService
{
public:
    explicit RawReplyService (std::string response);
    ~RawReplyService();

    RawReplyService (const RawReplyService&) = delete;
    RawReplyService& operator= (const RawReplyService&) = delete;

    // The base URL followed by the path.
    juce::String url (const juce::String& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Sends the request as the product does, from a thread other than the message thread (which
// the transport must never block), and returns its reply.
JobHttpReply sendFromWorker (const ServiceRequest& request, ServiceFailure& failure);
JobHttpReply sendFromWorker (const ServiceRequest& request);

// Points the service configuration (TEQO_API_URL, TEQO_WEB_URL, TEQO_CA_FILE) at a fake
// service, or at given values, for the guard's life; the previous environment comes back after.
class ScopedServiceEnvironment
{
public:
    explicit ScopedServiceEnvironment (const FakeService& service);
    ScopedServiceEnvironment (const juce::String& apiUrl, const juce::String& webUrl, const juce::String& caFile);
    ~ScopedServiceEnvironment();

    ScopedServiceEnvironment (const ScopedServiceEnvironment&) = delete;
    ScopedServiceEnvironment& operator= (const ScopedServiceEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved;
    void set (const char* name, const juce::String& value);
};
} // namespace teqo::test
