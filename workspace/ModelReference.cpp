#include "workspace/ModelReference.h"

#include "workspace/RecipeValues.h"

namespace teqo
{
juce::var modelReference (const juce::var& reference)
{
    static constexpr juce::int64 maxId = 2147483647;
    static constexpr juce::int64 revisionLimit = juce::int64 (1) << 53;

    if (reference.getDynamicObject() == nullptr)
        return {};

    const auto id = reference["id"];
    const auto revision = reference["revision"];

    if (! recipe::isIntegerIn (id, 0, maxId) || ! recipe::isIntegerIn (revision, 1, revisionLimit - 1))
        return {};

    const auto microphoneId = reference["microphone_id"];

    if (! recipe::isAbsent (microphoneId) && ! recipe::isUuidValue (microphoneId))
        return {};

    auto result = recipe::newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("id", id);
    out->setProperty ("revision", revision);

    if (! recipe::isAbsent (microphoneId))
        out->setProperty ("microphone_id", microphoneId);

    return result;
}
} // namespace teqo
