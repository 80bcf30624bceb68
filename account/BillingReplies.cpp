#include "account/BillingReplies.h"

#include "account/ProcessingAccessPolicy.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <limits>

namespace teqo
{
namespace billingReply
{
juce::var json (const juce::MemoryBlock& body, std::size_t cap)
{
    if (body.isEmpty() || body.getSize() > cap)
        return {};

    return json (juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize()), cap);
}

juce::var json (const juce::String& body, std::size_t cap)
{
    if (body.isEmpty() || body.getNumBytesAsUTF8() > cap)
        return {};

    return parseJson (body);
}

juce::String text (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
        return {};

    return value.toString();
}

juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept
{
    return value.isInt() || value.isInt64() ? static_cast<juce::int64> (value) : fallback;
}
} // namespace billingReply

juce::var processingAccessFromHttpReply (const JobHttpReply& reply)
{
    const auto parsed = reply.status == 200 ? billingReply::json (reply.body, billingReply::processingAccessCap) : juce::var();
    return processingAccessFromReply (parsed);
}
} // namespace teqo
