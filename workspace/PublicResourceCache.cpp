#include "workspace/PublicResourceCache.h"

#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
bool hasShapeOf (const juce::String& key, const juce::var& value)
{
    if (! workspaceJson::isObject (value))
        return false;

    if (key == "library")
        return workspaceJson::isObject (value["document"]);

    if (key == "choir-models")
        return value["models"].isArray();

    return key == "discover" || key == "dirovi-zoda" || key == "capabilities";
}
} // namespace

PublicResourceCache::Outcome PublicResourceCache::store (const juce::String& key, const juce::var& value, juce::int64 nowMs)
{
    if (! hasShapeOf (key, value))
        return Outcome::refused;

    auto text = juce::JSON::toString (value, true);

    if (text.getNumBytesAsUTF8() > maxResourceBytes)
        return Outcome::refused;

    auto& stored = storedTexts[key];
    const auto changed = stored != text;
    stored = std::move (text);

    entries.getDynamicObject()->setProperty (key, workspaceJson::object ({ { "value", value.clone() }, { "receivedAt", nowMs } }));
    return changed ? Outcome::changed : Outcome::unchanged;
}

juce::var PublicResourceCache::snapshot() const
{
    return entries.clone();
}
} // namespace teqo
