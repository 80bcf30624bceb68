#include "cloud/JobEventReports.h"

#include "cloud/AsyncJobClient.h"
#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"
#include "utilities/NamedProcessLock.h"
#include "utilities/PrivateFile.h"

#include <cstdint>

namespace teqo
{
namespace
{
constexpr int reportConnectTimeoutMs = 3000;

// The id in the file, or empty when the file holds anything but one lower-case dashed UUID
// (white space around it aside).
juce::String readInstallationId (const juce::File& idFile)
{
    const auto text = idFile.loadFileAsString().trim();

    if (text.length() != 36)
        return {};

    const juce::Uuid parsed (text);
    return ! parsed.isNull() && parsed.toDashedString() == text ? text : juce::String();
}

void postReport (const juce::String& accessToken, const juce::String& jobId, const juce::String& suffix,
                 const juce::String& jsonBody)
{
    auto request = ServiceRequest::to ("POST", serviceApiUrl ("/v1/jobs/" + jobId + suffix))
                       .withBearer (accessToken)
                       .withConnectTimeout (reportConnectTimeoutMs)
                       // A processor going away stops its report pool; the reply is never read,
                       // so a report cut short loses nothing.
                       .withCancel ([]
                                    {
                                        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
                                        return job != nullptr && job->shouldExit();
                                    });

    if (jsonBody.isNotEmpty())
        request.withBody (jsonBody, "application/json");

    ServiceTransport::send (request);
}

juce::String jsonText (const juce::DynamicObject::Ptr& object)
{
    return juce::JSON::toString (juce::var (object.get()));
}
} // namespace

juce::File creatorInstallationFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO");
}

juce::String creatorInstallationLockName (const juce::File& idFile)
{
    // The framework's 64-bit string hash, read as unsigned, in lower-case hexadecimal.
    auto hash = (std::uint64_t) idFile.getFullPathName().hashCode64();
    juce::String hex;

    do
    {
        hex = juce::String::charToString ("0123456789abcdef"[hash & 15]) + hex;
        hash >>= 4;
    } while (hash != 0);

    return "teqo-creator-installation-" + hex;
}

juce::String creatorInstallationId (const juce::File& folder)
{
    const auto idFile = folder.getChildFile ("creator-installation-v1.id");

    if (auto id = readInstallationId (idFile); id.isNotEmpty())
        return id;

    // Tried once: a caller never waits for another process, which is writing the id anyway.
    const ScopedNamedProcessLock lock (creatorInstallationLockName (idFile), 0);

    if (! lock.isLocked())
        return readInstallationId (idFile);

    if (auto id = readInstallationId (idFile); id.isNotEmpty())
        return id;

    if (! folder.createDirectory())
        return {};

    const auto id = juce::Uuid().toDashedString();
    const auto utf8 = id.toUTF8();
    return replacePrivateFile (idFile, juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1)) ? id : juce::String();
}

juce::String reportClientKind (bool standalone)
{
    return standalone ? "standalone" : "plugin";
}

juce::String transferReportBody (const juce::String& eventId, const juce::String& installationId,
                                 const juce::String& clientKind, const juce::String& action, bool automatic)
{
    juce::DynamicObject::Ptr body (new juce::DynamicObject());
    body->setProperty ("event_id", eventId);
    body->setProperty ("installation_id", installationId);
    body->setProperty ("destination_app", clientKind);
    body->setProperty ("action", action);

    if (action != "drag_started")
        body->setProperty ("download_mode", automatic ? "automatic" : "manual");

    return jsonText (body);
}

juce::String handoffReportBody (const juce::String& eventId, const juce::String& clientKind, const juce::String& method)
{
    juce::DynamicObject::Ptr body (new juce::DynamicObject());
    body->setProperty ("event_id", eventId);
    body->setProperty ("platform", clientKind);
    body->setProperty ("method", method);
    return jsonText (body);
}

bool isTransferAction (const juce::String& action)
{
    return action == "download" || action == "download_failed" || action == "drag_started";
}

bool isHandoffJobId (const juce::String& jobId)
{
    return isServiceUuid (jobId) && ! juce::Uuid (jobId).isNull();
}

juce::String newReportEventId()
{
    return juce::Uuid().toDashedString();
}

void sendResultReceivedReport (const juce::String& accessToken, const juce::String& jobId)
{
    postReport (accessToken, jobId, "/result-received", {});
}

void sendTransferReport (const juce::String& accessToken, const juce::String& jobId, const juce::String& action,
                         bool automatic, const juce::String& clientKind)
{
    const auto installationId = creatorInstallationId (creatorInstallationFolder());

    if (! AsyncJobClient::validId (installationId))
        return;

    postReport (accessToken, jobId, "/transfer",
                transferReportBody (newReportEventId(), installationId, clientKind, action, automatic));
}

void sendHandoffReport (const juce::String& accessToken, const juce::String& jobId, const juce::String& body)
{
    postReport (accessToken, jobId, "/handoff", body);
}
} // namespace teqo
