#include "processor/auditions/VocalPreviewPolicy.h"

#include "cloud/ProcessingDevice.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerThread.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::RecordedRequest;
using test::ScopedServiceEnvironment;
using workspaceJson::object;

const juce::String storedToken = juce::String::repeatedString ("0123456789abcdef", 4);
const juce::String newerToken = juce::String::repeatedString ("FEDCBA9876543210", 4);
constexpr const char* previewAccessId = "access-1";
constexpr const char* policyPath = "/v1/vocal-previews";
constexpr const char* registrationPath = "/v1/processing-device";
constexpr const char* sharedHomeVariable = "TEQO_TEST_POLICY_HOME";

juce::String deviceHeaderOf (const RecordedRequest& request)
{
    return juce::String (request.header (serviceHeader::processingDevice));
}

std::vector<RecordedRequest> requestsTo (const FakeService& service, const std::string& method, const std::string& path)
{
    std::vector<RecordedRequest> matching;
    for (const auto& request : service.requests())
        if (request.method == method && request.path == path)
            matching.push_back (request);
    return matching;
}

class VocalPreviewPolicyFetch : public ::testing::Test
{
protected:
    juce::var fetch()
    {
        return test::onWorkerThread ([] { return fetchVocalPreviewPolicy (previewAccessId, {}); });
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
};

TEST_F (VocalPreviewPolicyFetch, ARejectedTokenIsDeletedOnlyWhileTheFileStillHoldsIt)
{
    for (const auto anotherProcessStoresANewer : { false, true })
    {
        SCOPED_TRACE (anotherProcessStoresANewer ? "newer token stored meanwhile" : "same token");
        ASSERT_TRUE (saveProcessingDevice (storedToken));
        const auto before = service.requestCount();

        service.on ("GET", policyPath, [&] (const RecordedRequest& request)
        {
            if (deviceHeaderOf (request) != storedToken)
                return FakeReply::json (object ({ { "enabled", true }, { "eligible", true } }));

            // Another process registers while this one's request is on its way.
            if (anotherProcessStoresANewer)
            {
                EXPECT_TRUE (saveProcessingDevice (newerToken));
            }

            return FakeReply::json (object ({ { "code", "invalid_device" } }), 401);
        });

        const auto policy = fetch();
        EXPECT_TRUE ((bool) policy["eligible"]);

        const auto requests = service.requests();
        ASSERT_EQ (requests.size(), before + 2);
        EXPECT_EQ (deviceHeaderOf (requests[before]), storedToken);
        EXPECT_FALSE (requests[before + 1].hasHeader (serviceHeader::processingDevice)) << "the retry goes without a token";
        EXPECT_EQ (requests[before + 1].header ("Authorization"), "Bearer access-1");
        EXPECT_EQ (processingDeviceToken(), anotherProcessStoresANewer ? newerToken : juce::String());
    }
}

TEST_F (VocalPreviewPolicyFetch, RegistersWhenAskedAndReadsThePolicyAgainWithTheNewToken)
{
    service.on ("GET", policyPath, [] (const RecordedRequest& request)
    {
        if (! request.hasHeader (serviceHeader::processingDevice))
            return FakeReply::json (object ({ { "enabled", true }, { "eligible", false }, { "device_registration", true } }));
        return FakeReply::json (object ({ { "enabled", true }, { "eligible", true }, { "seconds", 8 } }));
    });
    service.on ("POST", registrationPath, FakeReply::json (object ({ { "device_token", newerToken } })));

    const auto policy = fetch();
    EXPECT_TRUE ((bool) policy["eligible"]);
    EXPECT_EQ ((int) policy["seconds"], 8);

    const auto posts = requestsTo (service, "POST", registrationPath);
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (posts[0].header ("Authorization"), "Bearer access-1");
    EXPECT_FALSE (posts[0].hasHeader (serviceHeader::processingDevice));
    EXPECT_TRUE (posts[0].body.empty());

    EXPECT_EQ (processingDeviceToken(), newerToken);
    EXPECT_EQ (deviceHeaderOf (service.lastRequest()), newerToken);
}

TEST_F (VocalPreviewPolicyFetch, AFailedRegistrationStoresNothingAndStillReadsThePolicy)
{
    const struct
    {
        const char* name;
        FakeReply registration;
    } cases[] = {
        { "refused", FakeReply::json (object ({ { "device_token", newerToken } }), 500) },
        { "63 characters", FakeReply::json (object ({ { "device_token", newerToken.dropLastCharacters (1) } })) },
        { "not hexadecimal", FakeReply::json (object ({ { "device_token", newerToken.replaceSection (5, 1, "g") } })) },
        { "no JSON", FakeReply::text ("oops") },
    };

    service.on ("GET", policyPath, FakeReply::json (object ({ { "enabled", true }, { "device_registration", true } })));

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        service.on ("POST", registrationPath, row.registration);
        const auto before = service.requestCount();

        EXPECT_TRUE ((bool) fetch()["enabled"]);
        EXPECT_EQ (service.requestCount(), before + 3) << "read, registration, read again";
        EXPECT_FALSE (service.lastRequest().hasHeader (serviceHeader::processingDevice));
        EXPECT_FALSE (processingDeviceFile().exists());
    }
}

TEST_F (VocalPreviewPolicyFetch, AnythingButA200WithJsonGivesNoPolicy)
{
    const struct
    {
        const char* name;
        FakeReply reply;
    } cases[] = {
        { "server error", FakeReply::json (object ({ { "enabled", true } }), 503) },
        { "signed out", FakeReply::json (object ({ { "code", "unauthorized" } }), 401) },
        { "not JSON", FakeReply::text ("<html>") },
        { "redirect", FakeReply::redirect ("/elsewhere") },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        service.on ("GET", policyPath, row.reply);
        EXPECT_TRUE (fetch().isVoid());
    }

    EXPECT_TRUE (requestsTo (service, "POST", registrationPath).empty());
}

//==============================================================================
// Another process of the system: this test program started again to run only the helper
// below, which reads the policy with the same token file.
TEST (VocalPreviewPolicyHelper, DISABLED_FetchPolicyInAnotherProcess)
{
    const auto* home = std::getenv (sharedHomeVariable);
    ASSERT_NE (home, nullptr);
    ::setenv ("HOME", home, 1);
    ::setenv ("XDG_CONFIG_HOME", (juce::String (home) + "/.config").toRawUTF8(), 1);

    const auto policy = test::onWorkerThread ([] { return fetchVocalPreviewPolicy (previewAccessId, {}); });
    EXPECT_TRUE ((bool) policy["eligible"]);
}

std::unique_ptr<AudioPluginAudioProcessor> signedInProcessor()
{
    auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    processor->setAccessToken (previewAccessId);
    processor->vocalPreview.token = previewAccessId;
    processor->noteServiceConnection (true);
    return processor;
}

TEST_F (VocalPreviewPolicyFetch, ProcessorsInOneAndInAnotherProcessRegisterOnce)
{
    // Every reader is held at its first read until all three have seen that no token is
    // stored, so that all of them go on to register.
    std::mutex lock;
    std::condition_variable arrived;
    int firstReads = 0;

    service.on ("GET", policyPath, [&] (const RecordedRequest& request)
    {
        if (request.hasHeader (serviceHeader::processingDevice))
            return FakeReply::json (object ({ { "enabled", true }, { "eligible", true } }));

        std::unique_lock guard (lock);
        ++firstReads;
        arrived.notify_all();
        arrived.wait_for (guard, std::chrono::seconds (20), [&] { return firstReads >= 3; });
        return FakeReply::json (object ({ { "enabled", true }, { "device_registration", true } }));
    });
    service.on ("POST", registrationPath, FakeReply::json (object ({ { "device_token", newerToken } })).withDelay (200));

    ::setenv (sharedHomeVariable, test::temporaryHome().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess other;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto started = other.start (juce::StringArray { self.getFullPathName(),
                                                          "--gtest_filter=VocalPreviewPolicyHelper.DISABLED_FetchPolicyInAnotherProcess",
                                                          "--gtest_also_run_disabled_tests" },
                                      0);
    ::unsetenv (sharedHomeVariable);
    ASSERT_TRUE (started);

    auto first = signedInProcessor();
    auto second = signedInProcessor();
    first->refreshVocalPreviewPolicy();
    second->refreshVocalPreviewPolicy();

    EXPECT_TRUE (test::runMessageLoopUntil ([&]
    {
        return first->vocalPreview.policyValidUntil.load() > 0.0 && second->vocalPreview.policyValidUntil.load() > 0.0
            && ! other.isRunning();
    }, 60000));
    EXPECT_EQ (other.getExitCode(), 0u) << other.readAllProcessOutput();

    {
        const std::lock_guard guard (lock);
        EXPECT_EQ (firstReads, 3) << "both processors and the other process read without a token";
    }
    EXPECT_EQ (requestsTo (service, "POST", registrationPath).size(), 1u);
    EXPECT_EQ (processingDeviceToken(), newerToken);

    for (auto* processor : { first.get(), second.get() })
        EXPECT_TRUE ((bool) processor->vocalPreview.object["eligible"]);
}

//==============================================================================
class ProcessorVocalPreviewPolicy : public ::testing::Test
{
protected:
    FakeService service;
    ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = signedInProcessor();
};

TEST_F (ProcessorVocalPreviewPolicy, AnIneligiblePolicyClearsThePreviewButIsStillCopied)
{
    processor->setVocalPreviewAttribution ("preview-1", "voice", "mic", 0);
    auto& page = processor->vocalPreview.object;
    ASSERT_NE (page.getDynamicObject(), nullptr);
    page.getDynamicObject()->setProperty ("allowance", 3);

    const auto before = (double) juce::Time::currentTimeMillis();
    const auto generation = ++processor->vocalPreviewPolicyGeneration;
    processor->acceptVocalPreviewPolicy (previewAccessId, generation,
                                         object ({ { "enabled", true }, { "eligible", false }, { "seconds", 8 }, { "extra", 1 } }));

    EXPECT_TRUE (processor->vocalPreview.id.isEmpty()) << "the preview was cleared";
    EXPECT_GE (processor->vocalPreview.policyValidUntil.load(), before + vocalPreviewPolicyValidMs);
    EXPECT_LE (processor->vocalPreview.policyValidUntil.load(), (double) juce::Time::currentTimeMillis() + vocalPreviewPolicyValidMs);

    const auto& copied = processor->vocalPreview.object;
    EXPECT_TRUE ((bool) copied["enabled"]);
    EXPECT_FALSE ((bool) copied["eligible"]);
    EXPECT_EQ ((int) copied["seconds"], 8);
    EXPECT_TRUE (copied.hasProperty ("allowance") && copied["allowance"].isVoid()) << "a missing key is copied as void";
    EXPECT_FALSE (copied.hasProperty ("extra"));
}

TEST_F (ProcessorVocalPreviewPolicy, AReplyForAnOlderRequestOrAnotherAccountIsDropped)
{
    processor->setVocalPreviewAttribution ("preview-1", "voice", "mic", 0);
    const auto generation = ++processor->vocalPreviewPolicyGeneration;

    processor->acceptVocalPreviewPolicy (previewAccessId, generation - 1, {});
    processor->acceptVocalPreviewPolicy ("another-account", generation, {});

    EXPECT_EQ (processor->vocalPreview.id, "preview-1");
    EXPECT_EQ (processor->vocalPreview.policyValidUntil.load(), 0.0);
}

TEST_F (ProcessorVocalPreviewPolicy, AFailedReadClearsThePreview)
{
    service.on ("GET", policyPath, FakeReply::text ("down", 503));
    processor->setVocalPreviewAttribution ("preview-1", "voice", "mic", 0);

    processor->refreshVocalPreviewPolicy();

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor->vocalPreview.policyValidUntil.load() > 0.0; }));
    EXPECT_TRUE (processor->vocalPreview.id.isEmpty());
    EXPECT_TRUE (processor->vocalPreview.object["enabled"].isVoid());
}

TEST_F (ProcessorVocalPreviewPolicy, TheTimerAsksOnlyWhileSignedInAndWhenDue)
{
    service.on ("GET", policyPath, FakeReply::json (object ({ { "enabled", true }, { "eligible", true } })));
    EXPECT_TRUE (processor->isPolicyTimerRunning());
    EXPECT_EQ (processor->policyTimerPeriod(), AudioPluginAudioProcessor::policyTimerMilliseconds);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return service.requestCount() == 1; }));
    const auto due = processor->vocalPreviewPolicyDue;
    EXPECT_GE (due, (double) juce::Time::currentTimeMillis() + vocalPreviewPolicyIntervalMs - 5000.0);

    // Signed out: no timer, and a direct refresh does nothing either.
    processor->setAccessToken ({});
    processor->vocalPreview.token = {};
    EXPECT_FALSE (processor->isPolicyTimerRunning());

    const auto generation = processor->vocalPreviewPolicyGeneration;
    processor->refreshVocalPreviewPolicy();
    EXPECT_EQ (processor->vocalPreviewPolicyGeneration, generation);
}

TEST_F (ProcessorVocalPreviewPolicy, NoRequestForAnotherAccountOrWhileTheServiceIsUnreachable)
{
    const auto generation = processor->vocalPreviewPolicyGeneration;

    processor->vocalPreview.token = "another-account";
    processor->refreshVocalPreviewPolicy();

    processor->vocalPreview.token = previewAccessId;
    processor->noteServiceConnection (false);
    processor->refreshVocalPreviewPolicy();

    EXPECT_EQ (processor->vocalPreviewPolicyGeneration, generation);
    EXPECT_EQ (processor->vocalPreviewPolicyDue, 0.0);
}

TEST (ProcessorVocalPreviewPolicyTimer, AWorkerHasNone)
{
    auto worker = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, true);
    worker->setAccessToken (previewAccessId);
    EXPECT_FALSE (worker->isPolicyTimerRunning());
}
} // namespace
} // namespace teqo
