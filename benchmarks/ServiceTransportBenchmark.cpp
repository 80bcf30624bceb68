#include "benchmarks/BenchmarkService.h"
#include "service/ServiceTransport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
// The service the requests go to: the one named by TEQO_BENCHMARK_SERVICE_URL (trusted through
// TEQO_CA_FILE), which benchmarks/transport-vs-curl.sh starts for this program and for curl
// alike, or else a fake service of this process on loopback.
struct BenchmarkTarget
{
    std::unique_ptr<teqo::test::FakeService> ownService;
    juce::String url;
};

const BenchmarkTarget& target()
{
    static const auto* created = []
    {
        auto* made = new BenchmarkTarget();
        if (const auto* external = std::getenv ("TEQO_BENCHMARK_SERVICE_URL"); external != nullptr && *external != 0)
        {
            made->url = juce::String (external) + teqo::benchmark::infoPath;
            return made;
        }

        made->ownService = std::make_unique<teqo::test::FakeService>();
        teqo::benchmark::scriptInfoRoute (*made->ownService);
        ::setenv ("TEQO_CA_FILE", made->ownService->caFile().getFullPathName().toRawUTF8(), 1);
        made->url = made->ownService->url (teqo::benchmark::infoPath);
        return made;
    }();
    return *created;
}

teqo::ServiceRequest infoRequest (bool reuseConnection)
{
    auto request = teqo::ServiceRequest::to ("POST", target().url).withBody (teqo::benchmark::infoRequestBody, "application/json");
    request.reuseConnection = reuseConnection;
    return request;
}

bool sendOnce (benchmark::State& state, const teqo::ServiceRequest& request)
{
    const auto reply = teqo::ServiceTransport::send (request);
    if (reply.status != 200)
    {
        state.SkipWithError ("The service did not answer.");
        return false;
    }
    benchmark::DoNotOptimize (reply.body.getSize());
    return true;
}

// A small JSON request and reply over a kept-alive connection (the normal case).
void requestOnOpenConnection (benchmark::State& state)
{
    const auto request = infoRequest (true);
    if (! sendOnce (state, request))
        return;

    for (auto _ : state)
        if (! sendOnce (state, request))
            break;
}

// The first request of a connection: a new TCP connection and a full TLS handshake (no
// session resumed), so the cost of trusting the server's certificate shows.
void firstRequestOnFreshConnection (benchmark::State& state)
{
    const auto request = infoRequest (false);

    for (auto _ : state)
        if (! sendOnce (state, request))
            break;
}

BENCHMARK (requestOnOpenConnection)->Unit (benchmark::kMicrosecond);
BENCHMARK (firstRequestOnFreshConnection)->Unit (benchmark::kMicrosecond);
// Eight threads each making a first request at the same moment, as the background pool and
// clip workers do after start-up: the wall time of one such round.
BENCHMARK (firstRequestOnFreshConnection)->Name ("firstRequestsOfEightThreadsAtOnce")->Threads (8)->UseRealTime()->Unit (benchmark::kMicrosecond);
} // namespace
