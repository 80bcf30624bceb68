#include "workspace/PageSideRequests.h"

#include "workspace/RecipeValues.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
juce::String textOf (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

PageAddress addressOf (const juce::var& message)
{
    return { textOf (message["documentId"]), textOf (message["presentationId"]) };
}

juce::String requestIdOf (const juce::var& message)
{
    const auto text = textOf (message["requestId"]);
    return recipe::isUuidText (text) ? text : juce::String();
}

// The page's coordinate as a float; NaN when it is not a number or too large for a float.
float coordinateOf (const juce::var& value)
{
    const auto number = numberOr (value, 0.0);

    if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::quiet_NaN();

    return static_cast<float> (number);
}
} // namespace

bool PageAddress::is (const juce::String& document, const juce::String& presentation) const
{
    return documentId.isNotEmpty() && presentationId.isNotEmpty() && documentId == document
        && presentationId == presentation;
}

juce::int64 wholeNumberOr (const juce::var& value, juce::int64 fallback)
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);

    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        // Both bounds are powers of two, so the comparison itself is exact.
        constexpr auto limit = 9223372036854775808.0;

        if (std::isfinite (number) && number == std::floor (number) && number >= -limit && number < limit)
            return static_cast<juce::int64> (number);
    }

    return fallback;
}

double numberOr (const juce::var& value, double fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;

    if (value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<double> (value);

    return std::numeric_limits<double>::quiet_NaN();
}

FileDropPolicy parseFileDropPolicy (const juce::var& message)
{
    FileDropPolicy policy;
    policy.address = addressOf (message);
    policy.enabled = message["enabled"].isBool() && static_cast<bool> (message["enabled"]);

    const auto& bounds = message["bounds"];
    const FileDropArea area { coordinateOf (bounds["x"]), coordinateOf (bounds["y"]),
                              coordinateOf (bounds["width"]), coordinateOf (bounds["height"]) };

    const auto finite = std::isfinite (area.x) && std::isfinite (area.y) && std::isfinite (area.width)
                     && std::isfinite (area.height);

    if (finite && ! area.isEmpty())
        policy.area = area;

    return policy;
}

FileDropReadRequest parseFileDropReadRequest (const juce::var& message)
{
    return { requestIdOf (message), addressOf (message), textOf (message["token"]) };
}

LibraryPreviewRequest parseLibraryPreviewRequest (const juce::var& message)
{
    LibraryPreviewRequest request;
    request.requestId = requestIdOf (message);
    request.address = addressOf (message);
    request.action = textOf (message["action"]);
    request.url = textOf (message["url"]);
    request.position = numberOr (message["position"], 0.0);
    request.playing = message["playing"].isVoid() || static_cast<bool> (message["playing"]);
    return request;
}

ReferencePreviewRequest parseReferencePreviewRequest (const juce::var& message)
{
    ReferencePreviewRequest request;
    // The reference preview's request id is the preparation's own, compared as text.
    request.requestId = textOf (message["requestId"]);
    request.address = addressOf (message);
    request.action = textOf (message["action"]);
    request.uploadGeneration = wholeNumberOr (message["uploadGeneration"], -1);
    request.start = numberOr (message["start"], -1.0);
    request.seconds = numberOr (message["seconds"], -1.0);
    return request;
}
} // namespace teqo
