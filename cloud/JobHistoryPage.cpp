#include "cloud/JobHistoryPage.h"

#include "service/ServiceConfig.h"
#include "utilities/BoundedParsing.h"
#include "workspace/PluginWorkspaceState.h"

namespace teqo
{
namespace
{
constexpr int historyConnectTimeoutMs = 10000;
constexpr std::size_t maxHistoryBodyBytes = 2097152;

// A deep copy made through JSON text, so nothing is shared with the reply.
juce::var historyEntry (const juce::var& job)
{
    auto copy = parseJson (juce::JSON::toString (job, true));

    if (auto* object = copy.getDynamicObject())
        object->setProperty ("clipId", job["client_context"]["clip_id"].toString());

    PluginWorkspaceState::adaptServerSettings (copy);
    return copy;
}
} // namespace

juce::URL jobHistoryUrl (const juce::String& cursor)
{
    auto url = juce::URL (serviceApiUrl ("/v1/jobs")).withParameter ("limit", juce::String (jobHistoryPageSize));
    return cursor.isEmpty() ? url : url.withParameter ("before", cursor);
}

JobHistoryReply fetchJobHistoryPage (const juce::URL& url, const juce::String& accessToken)
{
    const auto reply = ServiceTransport::send (ServiceRequest::to ("GET", url.toString (true))
                                                   .withBearer (accessToken)
                                                   .withConnectTimeout (historyConnectTimeoutMs)
                                                   .withMaxBody (maxHistoryBodyBytes));
    return jobHistoryReply (reply);
}

JobHistoryReply jobHistoryReply (const JobHttpReply& reply)
{
    return { reply.status, reply.body.isEmpty() ? juce::var() : reply.json() };
}

bool isGoodJobHistoryPage (const JobHistoryReply& reply)
{
    const auto jobs = reply.body["jobs"];

    return reply.status == 200 && jobs.isArray() && jobs.size() <= jobHistoryPageSize
        && reply.body["next_cursor"].toString().length() <= maxJobHistoryCursorLength;
}

juce::String jobHistoryFailureMessage (int status)
{
    if (status == 401)
        return "Sign in again to load processing history.";

    if (status == 404 || status == 405)
        return "Server history is not available yet. Your local history is shown.";

    return "Could not load processing history. Try again.";
}

void mergeJobHistoryPage (juce::Array<juce::var>& list, const juce::var& page)
{
    if (const auto* jobs = page["jobs"].getArray())
    {
        for (const auto& job : *jobs)
        {
            const auto id = job["id"].toString();

            if (! job.isObject() || id.isEmpty())
                continue;

            auto entry = historyEntry (job);
            auto known = std::find_if (list.begin(), list.end(), [&id] (const juce::var& listed) { return listed["id"].toString() == id; });

            if (known != list.end())
                *known = std::move (entry);
            else
                list.add (std::move (entry));
        }
    }
}
} // namespace teqo
