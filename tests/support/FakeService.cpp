#include "tests/support/FakeService.h"
#include "tests/support/WorkerThread.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace teqo::test
{
namespace
{
struct KeyDeleter { void operator() (EVP_PKEY* key) const { EVP_PKEY_free (key); } };
struct CertDeleter { void operator() (X509* cert) const { X509_free (cert); } };
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key makeKey()
{
    return Key (EVP_EC_gen ("P-256"));
}

void addExtension (X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb (&context);
    X509V3_set_ctx (&context, issuer, cert, nullptr, nullptr, 0);
    if (auto* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value.c_str()))
    {
        X509_add_ext (cert, extension, -1);
        X509_EXTENSION_free (extension);
    }
}

// A certificate for key, signed by signer (self-signed when issuer is null).
Cert makeCertificate (EVP_PKEY* key, X509* issuer, EVP_PKEY* signer, const std::string& commonName,
                      bool isAuthority, const std::vector<std::string>& names)
{
    Cert cert (X509_new());
    X509_set_version (cert.get(), 2);
    static std::atomic<long> serial { 1 };
    ASN1_INTEGER_set (X509_get_serialNumber (cert.get()), (long) std::time (nullptr) * 1000 + serial++);
    X509_gmtime_adj (X509_getm_notBefore (cert.get()), -3600);
    X509_gmtime_adj (X509_getm_notAfter (cert.get()), 7L * 24 * 3600);
    X509_set_pubkey (cert.get(), key);

    auto* subject = X509_get_subject_name (cert.get());
    X509_NAME_add_entry_by_txt (subject, "CN", MBSTRING_ASC,
                                reinterpret_cast<const unsigned char*> (commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name (cert.get(), issuer != nullptr ? X509_get_subject_name (issuer) : subject);

    auto* signedBy = issuer != nullptr ? issuer : cert.get();
    addExtension (cert.get(), signedBy, NID_subject_key_identifier, "hash");
    addExtension (cert.get(), signedBy, NID_authority_key_identifier, "keyid:always");

    if (isAuthority)
    {
        addExtension (cert.get(), signedBy, NID_basic_constraints, "critical,CA:TRUE");
        addExtension (cert.get(), signedBy, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    else
    {
        addExtension (cert.get(), signedBy, NID_basic_constraints, "critical,CA:FALSE");
        addExtension (cert.get(), signedBy, NID_key_usage, "critical,digitalSignature");
        addExtension (cert.get(), signedBy, NID_ext_key_usage, "serverAuth");
        std::string alternativeNames;
        for (const auto& name : names)
            alternativeNames += (alternativeNames.empty() ? "" : ",") + name;
        if (! alternativeNames.empty())
            addExtension (cert.get(), signedBy, NID_subject_alt_name, alternativeNames);
    }

    X509_sign (cert.get(), signer, EVP_sha256());
    return cert;
}

// The test run's certificate authority, made once and written to a temporary PEM file.
struct TestAuthority
{
    Key key;
    Cert cert;
    juce::File folder;
    juce::File pemFile;

    TestAuthority()
        : key (makeKey()),
          cert (makeCertificate (key.get(), nullptr, key.get(), "TEQO test authority", true, {}))
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("teqo-fake-service-" + juce::String (getpid()), {}, false);
        folder.createDirectory();
        pemFile = folder.getChildFile ("test-ca.pem");

        if (auto* bio = BIO_new_file (pemFile.getFullPathName().toRawUTF8(), "w"))
        {
            PEM_write_bio_X509 (bio, cert.get());
            BIO_free (bio);
        }
    }

    ~TestAuthority() { folder.deleteRecursively(); }
};

TestAuthority& testAuthority()
{
    static TestAuthority authority;
    return authority;
}

bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    return juce::String (a).equalsIgnoreCase (juce::String (b));
}

// Counts the connections the server accepts on their way to its worker threads.
class CountingQueue final : public httplib::TaskQueue
{
public:
    CountingQueue (std::atomic<int>& counterToUse, std::size_t threads) : counter (counterToUse), pool (threads) {}

    void enqueue (std::function<void()> job) override
    {
        ++counter;
        pool.enqueue (std::move (job));
    }

    void shutdown() override { pool.shutdown(); }

private:
    std::atomic<int>& counter;
    httplib::ThreadPool pool;
};
} // namespace

FakeReply FakeReply::json (const juce::var& value, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = juce::JSON::toString (value, true).toStdString();
    return reply;
}

FakeReply FakeReply::text (std::string body, int status, std::string contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = std::move (body);
    reply.contentType = std::move (contentType);
    return reply;
}

FakeReply FakeReply::redirect (std::string location, int status)
{
    auto reply = text ("moved", status);
    return reply.withHeader ("Location", std::move (location));
}

FakeReply FakeReply::ofSize (std::size_t bytes, int status)
{
    return text (std::string (bytes, 'x'), status, "application/octet-stream");
}

FakeReply& FakeReply::withHeader (std::string name, std::string value)
{
    headers.emplace_back (std::move (name), std::move (value));
    return *this;
}

FakeReply& FakeReply::withDelay (int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}

FakeReply& FakeReply::droppingAfter (long bytes)
{
    dropAfterBytes = bytes;
    return *this;
}

FakeReply& FakeReply::trickling (int bytesPerPiece, int intervalMs)
{
    trickleBytes = bytesPerPiece;
    trickleIntervalMs = intervalMs;
    return *this;
}

FakeReply& FakeReply::inChunks()
{
    chunked = true;
    return *this;
}

std::string RecordedRequest::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase (key, name))
            return value;
    return {};
}

bool RecordedRequest::hasHeader (const std::string& name) const
{
    for (const auto& entry : headers)
        if (equalsIgnoringCase (entry.first, name))
            return true;
    return false;
}

juce::var RecordedRequest::json() const
{
    juce::var parsed;
    if (juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()), parsed).failed())
        return {};
    return parsed;
}

struct FakeService::Impl
{
    Key serverKey;
    Cert serverCert;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    int boundPort = -1;
    std::atomic<int> connections { 0 };

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<RecordedRequest> recorded;

    // Sleeps, ending early when the service stops; false when it stopped.
    bool pause (int milliseconds)
    {
        std::unique_lock guard (lock);
        return ! changed.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopping; });
    }

    bool isStopping() const
    {
        const std::lock_guard guard (lock);
        return stopping;
    }

    void serve (const httplib::Request& request, httplib::Response& response)
    {
        RecordedRequest record;
        record.method = request.method;
        record.path = request.path;
        record.target = request.target;
        record.body = request.body;
        record.remotePort = request.remote_port;
        for (const auto& [name, value] : request.headers)
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
                record.headers.emplace_back (name, value);
        for (const auto& [name, file] : request.files)
        {
            record.formParts.push_back ({ name, file.filename, file.content_type, file.content });
            if (file.filename.empty())
                record.formFields.emplace_back (name, file.content);
            else
                record.formFiles.emplace_back (name, file.filename);
        }

        Handler handler;
        {
            const std::lock_guard guard (lock);
            recorded.push_back (record);
            if (auto found = routes.find ({ record.method, record.path }); found != routes.end())
                handler = found->second;
        }
        changed.notify_all();

        const auto reply = handler != nullptr
                               ? handler (record)
                               : FakeReply::json (juce::JSON::parse (R"({"status":"error","message":"not found"})"), 404);

        if (reply.delayMs > 0 && ! pause (reply.delayMs))
            return;

        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header (name.c_str(), value);

        if (reply.dropAfterBytes < 0 && reply.trickleBytes <= 0 && ! reply.chunked)
        {
            response.set_content (reply.body, reply.contentType.c_str());
            return;
        }

        auto body = std::make_shared<std::string> (reply.body);
        if (reply.chunked)
        {
            response.set_chunked_content_provider (reply.contentType.c_str(),
                                                   [body] (std::size_t offset, httplib::DataSink& sink)
            {
                if (offset >= body->size())
                {
                    sink.done();
                    return true;
                }
                const auto piece = std::min<std::size_t> (body->size() - offset, 4096);
                return sink.write (body->data() + offset, piece);
            });
            return;
        }

        response.set_content_provider (body->size(), reply.contentType.c_str(),
                                       [this, body, reply] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
        {
            if (reply.dropAfterBytes >= 0 && offset >= (std::size_t) reply.dropAfterBytes)
                return false;  // closes the connection with the body incomplete

            auto piece = length;
            if (reply.trickleBytes > 0)
                piece = std::min (piece, (std::size_t) reply.trickleBytes);
            if (reply.dropAfterBytes >= 0)
                piece = std::min (piece, (std::size_t) reply.dropAfterBytes - offset);

            if (piece > 0 && ! sink.write (body->data() + offset, piece))
                return false;
            if (reply.trickleIntervalMs > 0 && ! pause (reply.trickleIntervalMs))
                return false;
            return true;
        });
    }

    // Cuts the server side of every accepted connection, so that worker threads waiting on
    // kept-alive connections end at once instead of after the keep-alive time-out.
    void cutOpenConnections() const
    {
        const auto maxDescriptor = (int) sysconf (_SC_OPEN_MAX);
        for (int descriptor = 3; descriptor < std::min (maxDescriptor, 65536); ++descriptor)
        {
            sockaddr_in local {};
            sockaddr_in peer {};
            socklen_t localSize = sizeof (local);
            socklen_t peerSize = sizeof (peer);
            if (getsockname (descriptor, reinterpret_cast<sockaddr*> (&local), &localSize) != 0 || local.sin_family != AF_INET)
                continue;
            if (ntohs (local.sin_port) != boundPort)
                continue;
            if (getpeername (descriptor, reinterpret_cast<sockaddr*> (&peer), &peerSize) != 0)
                continue;
            shutdown (descriptor, SHUT_RDWR);
        }
    }
};

FakeService::FakeService() : FakeService (Options {})
{
}

FakeService::FakeService (Options options) : impl (std::make_unique<Impl>())
{
    auto& authority = testAuthority();
    impl->serverKey = makeKey();
    impl->serverCert = makeCertificate (impl->serverKey.get(), authority.cert.get(), authority.key.get(),
                                        "TEQO fake service", false, options.certificateNames);

    impl->server = std::make_unique<httplib::SSLServer> (impl->serverCert.get(), impl->serverKey.get());
    auto* server = impl->server.get();
    auto* state = impl.get();

    server->new_task_queue = [state, workers = options.workerThreads] { return new CountingQueue (state->connections, (std::size_t) workers); };
    server->set_tcp_nodelay (true);
    server->set_keep_alive_max_count (100000);
    server->set_keep_alive_timeout (30);
    server->set_payload_max_length (256 * 1024 * 1024);

    const auto handler = [state] (const httplib::Request& request, httplib::Response& response)
    {
        state->serve (request, response);
    };
    server->Get (".*", handler);
    server->Post (".*", handler);
    server->Put (".*", handler);
    server->Patch (".*", handler);
    server->Delete (".*", handler);

    impl->boundPort = server->bind_to_any_port ("127.0.0.1");
    impl->listener = std::thread ([server] { server->listen_after_bind(); });

    for (int attempt = 0; attempt < 500 && ! server->is_running(); ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

FakeService::~FakeService()
{
    stop();
}

void FakeService::stop()
{
    {
        const std::lock_guard guard (impl->lock);
        if (impl->stopping)
            return;
        impl->stopping = true;
    }
    impl->changed.notify_all();

    impl->server->stop();
    impl->cutOpenConnections();
    if (impl->listener.joinable())
        impl->listener.join();
}

void FakeService::on (const std::string& method, const std::string& path, FakeReply reply)
{
    on (method, path, [reply] (const RecordedRequest&) { return reply; });
}

void FakeService::on (const std::string& method, const std::string& path, Handler handler)
{
    const std::lock_guard guard (impl->lock);
    impl->routes[{ method, path }] = std::move (handler);
}

int FakeService::port() const
{
    return impl->boundPort;
}

juce::String FakeService::baseUrl() const
{
    return "https://127.0.0.1:" + juce::String (impl->boundPort);
}

juce::String FakeService::url (const juce::String& path) const
{
    return baseUrl() + (path.startsWithChar ('/') ? path : "/" + path);
}

juce::File FakeService::caFile() const
{
    return testAuthority().pemFile;
}

std::vector<RecordedRequest> FakeService::requests() const
{
    const std::lock_guard guard (impl->lock);
    return impl->recorded;
}

RecordedRequest FakeService::lastRequest() const
{
    const std::lock_guard guard (impl->lock);
    return impl->recorded.empty() ? RecordedRequest() : impl->recorded.back();
}

std::size_t FakeService::requestCount() const
{
    const std::lock_guard guard (impl->lock);
    return impl->recorded.size();
}

int FakeService::connectionsAccepted() const
{
    return impl->connections.load();
}

bool FakeService::waitForRequests (std::size_t count, int timeoutMs) const
{
    std::unique_lock guard (impl->lock);
    return impl->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                   [this, count] { return impl->recorded.size() >= count; });
}

struct RawReplyService::Impl
{
    std::string response;
    Key key;
    Cert cert;
    SSL_CTX* context = nullptr;
    int listening = -1;
    int port = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;

    // Serves one connection: reads the request head, writes the response, closes.
    void serve (int client)
    {
        // A client that never speaks cannot hold the server (and its destructor) for long.
        timeval limit { 5, 0 };
        setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));

        SSL* ssl = SSL_new (context);
        SSL_set_fd (ssl, client);
        if (SSL_accept (ssl) == 1)
        {
            std::string request;
            char buffer[4096];
            while (request.find ("\r\n\r\n") == std::string::npos)
            {
                const auto got = SSL_read (ssl, buffer, (int) sizeof (buffer));
                if (got <= 0)
                    break;
                request.append (buffer, (std::size_t) got);
            }
            SSL_write (ssl, response.data(), (int) response.size());
            SSL_shutdown (ssl);
        }
        SSL_free (ssl);
        close (client);
    }

    void run()
    {
        while (! stopping)
        {
            pollfd waiting { listening, POLLIN, 0 };
            if (poll (&waiting, 1, 20) <= 0)
                continue;
            const auto client = accept (listening, nullptr, nullptr);
            if (client >= 0)
                serve (client);
        }
    }
};

RawReplyService::RawReplyService (std::string response) : impl (std::make_unique<Impl>())
{
    auto& authority = testAuthority();
    impl->response = std::move (response);
    impl->key = makeKey();
    impl->cert = makeCertificate (impl->key.get(), authority.cert.get(), authority.key.get(), "TEQO raw reply service",
                                  false, { "IP:127.0.0.1", "DNS:localhost" });

    impl->context = SSL_CTX_new (TLS_server_method());
    SSL_CTX_use_certificate (impl->context, impl->cert.get());
    SSL_CTX_use_PrivateKey (impl->context, impl->key.get());

    impl->listening = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof (address);
    if (bind (impl->listening, reinterpret_cast<sockaddr*> (&address), size) == 0 && listen (impl->listening, 16) == 0
        && getsockname (impl->listening, reinterpret_cast<sockaddr*> (&address), &size) == 0)
        impl->port = ntohs (address.sin_port);

    impl->thread = std::thread ([state = impl.get()] { state->run(); });
}

RawReplyService::~RawReplyService()
{
    impl->stopping = true;
    impl->thread.join();
    close (impl->listening);
    SSL_CTX_free (impl->context);
}

juce::String RawReplyService::url (const juce::String& path) const
{
    return "https://127.0.0.1:" + juce::String (impl->port) + (path.startsWithChar ('/') ? path : "/" + path);
}

ScopedServiceEnvironment::ScopedServiceEnvironment (const FakeService& service)
    : ScopedServiceEnvironment (service.baseUrl(), service.baseUrl(), service.caFile().getFullPathName())
{
}

ScopedServiceEnvironment::ScopedServiceEnvironment (const juce::String& apiUrl, const juce::String& webUrl, const juce::String& caFile)
{
    set ("TEQO_API_URL", apiUrl);
    set ("TEQO_WEB_URL", webUrl);
    set ("TEQO_CA_FILE", caFile);
}

ScopedServiceEnvironment::~ScopedServiceEnvironment()
{
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    {
        if (it->second != nullptr)
            setenv (it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv (it->first.c_str());
    }
}

void ScopedServiceEnvironment::set (const char* name, const juce::String& value)
{
    const auto* previous = std::getenv (name);
    saved.emplace_back (name, previous != nullptr ? std::make_unique<std::string> (previous) : nullptr);
    if (value.isEmpty())
        unsetenv (name);
    else
        setenv (name, value.toRawUTF8(), 1);
}
JobHttpReply sendFromWorker (const ServiceRequest& request, ServiceFailure& failure)
{
    return onWorkerThread ([&] { return ServiceTransport::send (request, failure); });
}

JobHttpReply sendFromWorker (const ServiceRequest& request)
{
    ServiceFailure failure;
    return sendFromWorker (request, failure);
}
} // namespace teqo::test
