#include "cloud/SavedResultRecovery.h"

#include "cloud/AsyncJobClient.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo
{
namespace
{
namespace json = teqo::workspaceJson;

constexpr int maximumTextLength = 4096;
constexpr int maximumClipIdLength = 128;

bool isNumber (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

bool isUuidText (const juce::String& text)
{
    return ! juce::Uuid (text).isNull();
}
} // namespace

juce::var savedResultRecovery (const juce::var& record)
{
    if (! json::isObject (record))
        return {};

    if (! AsyncJobClient::validId (record["jobId"].toString()) || ! isUuidText (record["clipId"].toString())
        || record["account"].toString().isEmpty() || record["resultPath"].toString().isEmpty())
        return {};

    auto normalised = juce::DynamicObject::Ptr (new juce::DynamicObject());

    for (const auto* key : { "jobId", "clipId", "account", "sourcePath", "resultPath", "sourceHash", "sourceRevision", "settingsRevision" })
    {
        const auto text = record[key].toString();

        if (text.length() > maximumTextLength)
            return {};

        normalised->setProperty (key, text);
    }

    const auto* object = record.getDynamicObject();

    if (object->hasProperty ("jobClipId") && ! object->getProperty ("jobClipId").isMethod())
    {
        const auto jobClipId = record["jobClipId"].toString();

        if (jobClipId.length() > maximumClipIdLength || ! isUuidText (jobClipId))
            return {};

        normalised->setProperty ("jobClipId", jobClipId);
    }

    if (object->hasProperty ("araRenderStart") || object->hasProperty ("araRenderDuration"))
    {
        const auto start = record["araRenderStart"];
        const auto duration = record["araRenderDuration"];

        if (! isNumber (start) || ! isNumber (duration))
            return {};

        const auto startSeconds = (double) start;
        const auto durationSeconds = (double) duration;

        if (! std::isfinite (startSeconds) || startSeconds < 0.0 || ! std::isfinite (durationSeconds)
            || durationSeconds <= 0.0 || ! std::isfinite (startSeconds + durationSeconds))
            return {};

        normalised->setProperty ("araRenderStart", start);
        normalised->setProperty ("araRenderDuration", duration);
    }

    const auto channels = record["renderOutputChannels"];

    if (channels.isInt() && ((int) channels == 1 || (int) channels == 2))
        normalised->setProperty ("renderOutputChannels", channels);

    return juce::var (normalised.get());
}

} // namespace teqo
