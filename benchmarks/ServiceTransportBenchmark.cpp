#include "cloud/ServiceTransport.h"
#include "tests/support/FakeService.h"

#include <benchmark/benchmark.h>

namespace
{
// One small JSON request and reply against the fake service on loopback, over a kept-alive
// connection (the normal case) or a fresh TCP connection and full TLS handshake each time.
void jsonRoundTrip (benchmark::State& state)
{
    teqo::test::FakeService service;
    const teqo::test::ScopedServiceEnvironment environment (service);

    auto reply = juce::DynamicObject::Ptr (new juce::DynamicObject());
    reply->setProperty ("status", "success");
    reply->setProperty ("balance", 1200);
    service.on ("POST", "/info", teqo::test::FakeReply::json (juce::var (reply.get())));

    auto body = juce::DynamicObject::Ptr (new juce::DynamicObject());
    body->setProperty ("username", "singer");
    body->setProperty ("access_token", "token");
    auto request = teqo::ServiceRequest::to ("POST", service.url ("/info")).withJson (juce::var (body.get()));
    request.reuseConnection = state.range (0) != 0;

    for (auto _ : state)
    {
        const auto result = teqo::ServiceTransport::send (request);
        if (result.status != 200)
        {
            state.SkipWithError ("The fake service did not answer.");
            break;
        }
        benchmark::DoNotOptimize (result.body.getSize());
    }

    state.counters["connections"] = service.connectionsAccepted();
}

BENCHMARK (jsonRoundTrip)->ArgName ("reuse")->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
} // namespace
