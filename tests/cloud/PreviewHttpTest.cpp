#include "cloud/PreviewHttp.h"

#include "cloud/AsyncJobClient.h"
#include "cloud/ProcessingDevice.h"
#include "tests/support/FakeService.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::RecordedRequest;
using test::ScopedServiceEnvironment;

const juce::String previewDeviceToken = juce::String::repeatedString ("0123456789abcdef", 4);

class PreviewHttp : public ::testing::Test
{
protected:
    JobHttpReply exchange (const std::string& path, const juce::String& method = "GET", const juce::String& headers = {},
                           std::vector<ServiceFormPart> form = {})
    {
        return test::onWorkerThread ([&] { return previewHttp (service.url (path), method, headers, std::move (form)); });
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
};

TEST_F (PreviewHttp, ReadsABodyUpToTwoMebibytesAndRefusesOneByteMore)
{
    service.on ("GET", "/at-cap", FakeReply::ofSize (previewReplyMaxBytes));
    service.on ("GET", "/over-cap", FakeReply::ofSize (previewReplyMaxBytes + 1));
    service.on ("GET", "/over-unannounced", FakeReply::ofSize (previewReplyMaxBytes + 1).inChunks());

    const auto atCap = exchange ("/at-cap");
    EXPECT_EQ (atCap.status, 200);
    EXPECT_EQ (atCap.body.getSize(), previewReplyMaxBytes);

    for (const auto* path : { "/over-cap", "/over-unannounced" })
    {
        SCOPED_TRACE (path);
        const auto over = exchange (path);
        const auto expected = AsyncJobClient::error ("The vocal preview could not be read. Try again.", {});
        EXPECT_EQ (over.status, 500);
        EXPECT_EQ (over.bodyText(), expected.bodyText());
        EXPECT_EQ (over.json()["status"].toString(), "error");
    }
}

TEST_F (PreviewHttp, SendsTheDeviceHeaderOnlyWithAToken)
{
    service.on ("GET", "/v1/vocal-previews", FakeReply::json (juce::var (new juce::DynamicObject())));

    for (const auto& token : { juce::String(), previewDeviceToken })
    {
        SCOPED_TRACE (token.isEmpty() ? "no token" : "token");
        const auto reply = exchange ("/v1/vocal-previews", "GET", previewHeaderLines ("access-1", token));
        ASSERT_EQ (reply.status, 200);

        const auto request = service.lastRequest();
        EXPECT_EQ (request.header ("Authorization"), "Bearer access-1");
        EXPECT_EQ (request.hasHeader (serviceHeader::processingDevice), token.isNotEmpty());
        EXPECT_EQ (juce::String (request.header (serviceHeader::processingDevice)), token);
    }
}

TEST_F (PreviewHttp, FollowsNoRedirectAndReportsNoConnectionAsAnEmptyReply)
{
    service.on ("GET", "/moved", FakeReply::redirect ("/elsewhere"));
    service.on ("GET", "/elsewhere", FakeReply::text ("followed"));

    EXPECT_EQ (exchange ("/moved").status, 302);
    EXPECT_EQ (service.requestCount(), 1u);

    const auto closedPort = service.url ("/v1/vocal-previews");
    service.stop();
    const auto reply = test::onWorkerThread ([&] { return previewHttp (closedPort, "GET", {}); });
    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (reply.headers.size(), 0);
    EXPECT_EQ (reply.body.getSize(), 0u);
}

TEST_F (PreviewHttp, SendsTheCreationForm)
{
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (juce::var (new juce::DynamicObject())));
    const std::string wav = "RIFF....WAVE", metadata = R"({"voice":"a"})";

    const auto reply = exchange ("/v1/vocal-previews", "POST", previewHeaderLines ("access-1", {}),
                                 { { "toprocess", "preview.wav", "audio/wav", juce::MemoryBlock (wav.data(), wav.size()) },
                                   { "metadata", "metadata.json", "application/json",
                                     juce::MemoryBlock (metadata.data(), metadata.size()) } });
    ASSERT_EQ (reply.status, 200);

    // The fake service keeps the parts by name, so they are compared in that order.
    const std::vector<RecordedRequest::FormPart> expected { { "metadata", "metadata.json", "application/json", metadata },
                                                            { "toprocess", "preview.wav", "audio/wav", wav } };
    auto parts = service.lastRequest().formParts;
    std::sort (parts.begin(), parts.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ (parts.size(), expected.size());

    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_EQ (parts[i].name, expected[i].name);
        EXPECT_EQ (parts[i].fileName, expected[i].fileName);
        EXPECT_EQ (parts[i].contentType, expected[i].contentType);
        EXPECT_EQ (parts[i].content, expected[i].content);
    }

}
} // namespace
} // namespace teqo
