#pragma once

#include "tests/support/FakeService.h"

namespace teqo::benchmark
{
// The path and the JSON body of the benchmarked request, and the small JSON reply the service
// gives it: the shape of an account request.
inline constexpr const char* infoPath = "/info";
inline constexpr const char* infoRequestBody = R"({"username":"singer","access_token":"token"})";

// Scripts the benchmarked route on a fake service.
inline void scriptInfoRoute (test::FakeService& service)
{
    service.on ("POST", infoPath, test::FakeReply::text (R"({"status":"success","balance":1200})", 200, "application/json"));
}
} // namespace teqo::benchmark
