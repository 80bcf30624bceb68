// Arbitrary text as one of the page's requests to the native side features: each reader must
// accept any JSON value without a crash or undefined behaviour, and what it lets through must
// hold the promises the gates rely on.
#include "workspace/PageSideRequests.h"
#include "utilities/BoundedParsing.h"
#include "workspace/RecipeValues.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = teqo::textFromUtf8 (data, size);
    juce::var message;

    // Page messages reach the readers through the bounded parser, as in the program.
    if (teqo::parseJson (text, message).failed())
        return 0;

    const auto policy = teqo::parseFileDropPolicy (message);
    const auto& area = policy.area;
    const auto emptyArea = area.x == 0.0f && area.y == 0.0f && area.width == 0.0f && area.height == 0.0f;

    if (! emptyArea && (! std::isfinite (area.x) || ! std::isfinite (area.y) || ! (area.width > 0.0f) || ! (area.height > 0.0f)))
        std::abort();

    const auto read = teqo::parseFileDropReadRequest (message);
    const auto library = teqo::parseLibraryPreviewRequest (message);

    for (const auto* id : { &read.requestId, &library.requestId })
        if (id->isNotEmpty() && ! teqo::recipe::isUuidText (*id))
            std::abort();

    [[maybe_unused]] const auto reference = teqo::parseReferencePreviewRequest (message);
    return 0;
}
