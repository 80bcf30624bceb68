#include "processor/PluginProcessor.h"

#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;

constexpr auto reportedJobId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
constexpr auto zeroId = "00000000-0000-0000-0000-000000000000";
constexpr auto pathLikeId = "../../v1/account/abcdef0123456789abcd";

class EventReports : public ::testing::Test
{
protected:
    EventReports()
    {
        for (const auto* suffix : { "/result-received", "/transfer", "/handoff" })
            for (const auto* id : { reportedJobId, zeroId })
                service.on ("POST", "/v1/jobs/" + std::string (id) + suffix, FakeReply::json (juce::var()));
    }

    std::unique_ptr<AudioPluginAudioProcessor> makeSignedIn (const juce::String& accessToken, const juce::String& accountToken,
                                                             bool serviceUp)
    {
        auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
        test::signInProcessor (*processor, accessToken);
        processor->accountToken = accountToken;
        processor->noteServiceConnection (serviceUp);
        return processor;
    }

    FakeService service;
    test::ScopedServiceEnvironment environment { service };
};

TEST_F (EventReports, GatesDropReportsBeforeAnyPoolOrRequest)
{
    enum class Kind { received, transfer, handoff };

    struct GateCase
    {
        std::string name;
        juce::String accessToken, accountToken;
        bool serviceUp;
        Kind kind;
        juce::String id, action;
        bool sent;
    };

    const std::vector<GateCase> cases {
        { "signed out: result received", "", "", true, Kind::received, reportedJobId, "", false },
        { "signed out: transfer", "", "", true, Kind::transfer, reportedJobId, "download", false },
        { "signed out: handoff", "", "", true, Kind::handoff, reportedJobId, "drag", false },
        { "token mismatch: result received", "a", "b", true, Kind::received, reportedJobId, "", false },
        { "token mismatch: transfer", "a", "b", true, Kind::transfer, reportedJobId, "download", false },
        { "token mismatch: handoff still goes", "a", "b", true, Kind::handoff, reportedJobId, "drag", true },
        { "service down: result received still goes", "t", "t", false, Kind::received, reportedJobId, "", true },
        { "service down: transfer", "t", "t", false, Kind::transfer, reportedJobId, "download", false },
        { "service down: handoff", "t", "t", false, Kind::handoff, reportedJobId, "save", false },
        { "all-zero id: result received", "t", "t", true, Kind::received, zeroId, "", true },
        { "all-zero id: handoff", "t", "t", true, Kind::handoff, zeroId, "save", false },
        { "path-like id: result received", "t", "t", true, Kind::received, pathLikeId, "", false },
        { "path-like id: handoff", "t", "t", true, Kind::handoff, pathLikeId, "save", false },
        { "upper-case id: handoff", "t", "t", true, Kind::handoff, juce::String (reportedJobId).toUpperCase(), "save", true },
        { "transfer action drag", "t", "t", true, Kind::transfer, reportedJobId, "drag", false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto before = service.requestCount();
        auto processor = makeSignedIn (row.accessToken, row.accountToken, row.serviceUp);

        switch (row.kind)
        {
            case Kind::received: processor->confirmResultDelivery (row.id); break;
            case Kind::transfer: processor->reportCloudTransfer (row.id, row.action, false); break;
            case Kind::handoff: processor->reportOutputHandoff (row.id, row.action); break;
        }

        if (! row.sent)
        {
            EXPECT_EQ (processor->eventReportPool, nullptr) << "a refused report makes no pool";
            continue;
        }

        ASSERT_TRUE (service.waitForRequests (before + 1));
        const auto request = service.lastRequest();
        EXPECT_EQ (request.header ("Authorization"), "Bearer " + row.accessToken.toStdString());
        EXPECT_TRUE (juce::String (request.path).startsWith ("/v1/jobs/" + row.id + "/"));
    }

    EXPECT_EQ (service.requestCount(), 4u) << "nothing but the passing reports reached the service";
}

TEST_F (EventReports, TransferCarriesTheStoredInstallationIdAndTheClientKind)
{
    auto processor = makeSignedIn ("t", "t", true);
    processor->reportCloudTransfer (reportedJobId, "download", true);

    ASSERT_TRUE (service.waitForRequests (1));
    const auto request = service.lastRequest();
    const auto body = request.json();
    const auto stored = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("TEQO/creator-installation-v1.id").loadFileAsString();

    EXPECT_EQ (request.path, std::string ("/v1/jobs/") + reportedJobId + "/transfer");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_EQ (body["installation_id"].toString(), stored);
    EXPECT_EQ (body["destination_app"].toString(), "plugin");
    EXPECT_EQ (body["download_mode"].toString(), "automatic");
    EXPECT_EQ (body["event_id"].toString().length(), 36);
}

TEST_F (EventReports, AFullPoolDropsNewReportsWhileTransfersQueueToSixteen)
{
    std::promise<void> release;
    const auto released = release.get_future().share();
    service.on ("POST", std::string ("/v1/jobs/") + reportedJobId + "/result-received", [released] (const test::RecordedRequest&)
    {
        released.wait_for (std::chrono::seconds (10));
        return FakeReply::json (juce::var());
    });

    auto processor = makeSignedIn ("t", "t", true);

    for (int i = 0; i < 9; ++i)
        processor->confirmResultDelivery (reportedJobId);

    processor->reportOutputHandoff (reportedJobId, "save");

    for (int i = 0; i < 9; ++i)
        processor->reportCloudTransfer (reportedJobId, "download", false);

    ASSERT_NE (processor->eventReportPool, nullptr);
    EXPECT_EQ (processor->eventReportPool->getNumJobs(), 16);
    release.set_value();

    ASSERT_TRUE (service.waitForRequests (16));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor->eventReportPool->getNumJobs() == 0; }));

    int received = 0, transfers = 0, handoffs = 0;

    for (const auto& request : service.requests())
    {
        received += request.path.ends_with ("/result-received") ? 1 : 0;
        transfers += request.path.ends_with ("/transfer") ? 1 : 0;
        handoffs += request.path.ends_with ("/handoff") ? 1 : 0;
    }

    EXPECT_EQ (received, 8);
    EXPECT_EQ (transfers, 8);
    EXPECT_EQ (handoffs, 0);
}
} // namespace
} // namespace teqo
