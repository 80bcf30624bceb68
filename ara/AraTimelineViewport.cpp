#include "ara/AraTimelineViewport.h"

#include <cmath>

namespace teqo
{
namespace
{
bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}
} // namespace

juce::var AraTimelineViewport::save() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("start", start);
    object->setProperty ("span", span);
    object->setProperty ("follow", follow);
    object->setProperty ("suspended", suspended);
    object->setProperty ("overview", overview);
    return juce::var (object.get());
}

void AraTimelineViewport::restore (const juce::var& saved)
{
    *this = {};

    const auto& savedStart = saved["start"];
    const auto& savedSpan = saved["span"];

    if (! saved.isObject() || ! isNumber (savedStart) || ! isNumber (savedSpan))
        return;

    const auto newStart = (double) savedStart;
    const auto newSpan = (double) savedSpan;

    if (! std::isfinite (newStart) || newStart < 0.0 || ! std::isfinite (newSpan) || newSpan <= 0.0)
        return;

    start = newStart;
    span = newSpan;
    // Flags are booleans; anything else reads as off.
    follow = saved["follow"].isBool() && (bool) saved["follow"];
    suspended = saved["suspended"].isBool() && (bool) saved["suspended"];
    overview = saved["overview"].isBool() && (bool) saved["overview"];
    valid = true;
}
} // namespace teqo
