#include "utilities/HistoryIds.h"

namespace teqo
{
juce::var historyIds (const juce::var& value)
{
    static constexpr int maxIds = 100;
    static constexpr int maxIdLength = 128;

    juce::Array<juce::var> ids;

    if (auto* entries = value.getArray())
    {
        juce::StringArray seen;

        for (auto& entry : *entries)
        {
            if (ids.size() >= maxIds)
                break;

            if (! entry.isString())
                continue;

            auto id = entry.toString();

            if (id.isEmpty() || id.length() > maxIdLength || id.containsAnyOf ("\r\n") || seen.contains (id))
                continue;

            seen.add (id);
            ids.add (id);
        }
    }

    return ids;
}
} // namespace teqo
