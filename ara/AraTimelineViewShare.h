#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// What a processor's ARA clip synchroniser offers the processor's saved timeline view: the
// document controller keeps one timeline view for the whole document, which the region
// being shown follows. The synchroniser implements it; the processor only calls it.
class AraTimelineViewShare
{
public:
    virtual ~AraTimelineViewShare() = default;

    // True when this synchroniser is its document controller's main synchroniser and is not
    // restoring a region's clip at the moment. Message thread.
    virtual bool sharesTimelineView() const = 0;

    // Replaces the document controller's shared timeline view (void when there is none).
    // Message thread.
    virtual void setSharedTimelineView (const juce::var& view) = 0;
};
} // namespace teqo
