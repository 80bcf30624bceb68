// The walk over a saved state that finds every media path (in the tree's own properties, in its
// JSON properties and in the takes nested in it) and the rules the nested takes must keep.

#include "standalone/sessions/StandaloneSessionFile.h"

#include "standalone/sessions/SessionJson.h"

#include <cmath>
#include <set>

namespace teqo
{
namespace
{
constexpr const char* notSupported = "This is not a supported TEQO session.";
constexpr const char* tooManyClips = "This session contains too many clips.";
constexpr const char* invalidClip = "This session contains an invalid clip.";
constexpr const char* invalidClipSettings = "This session contains invalid clip settings.";
constexpr const char* tooDeep = "This session contains too many nested settings.";

// The JSON properties that may name media, in the order they are walked, and whether "path" is
// a media key inside them.
constexpr std::pair<const char*, bool> jsonProperties[] {
    { "workspace", false },
    { "standaloneBackingTrack", true },
    { "cloneLocalReferences", true },
    { "processedFileRecovery", false },
};

bool requiredProperty (const juce::Identifier& name)
{
    return name == juce::Identifier ("userRecordingFilePath") || name == juce::Identifier ("processedRecordingFilePath");
}

// A take's start or duration: missing reads 0; negative, infinite or NaN is refused.
bool validTime (const juce::ValueTree& clip, const char* name)
{
    const auto value = (double) clip.getProperty (name, 0.0);
    return std::isfinite (value) && value >= 0.0;
}

juce::String nestedClipId (const juce::ValueTree& nested)
{
    juce::var workspace;

    if (sessionJson::parse (nested["workspace"].toString(), workspace) != sessionJson::Read::ok)
        return {};

    const auto clipId = workspace["clipId"];
    return clipId.isObject() || clipId.isArray() ? juce::String() : clipId.toString();
}

juce::Result walkTakes (juce::ValueTree tree, const StandaloneSessionFile::PathCallback& callback, int depth, bool loading)
{
    auto takes = tree.getChildWithName ("capturedClips");

    if (! takes.isValid())
        return juce::Result::ok();

    if (takes.getNumChildren() > StandaloneSessionFile::maxTakes)
        return juce::Result::fail (tooManyClips);

    std::set<juce::String> ids;

    for (auto take : takes)
    {
        const auto id = take["id"].toString();
        const auto stateText = take["state"].toString();

        if (take.getType() != juce::Identifier ("clip") || id.isEmpty() || ! ids.insert (id).second
            || ! validTime (take, "start") || ! validTime (take, "duration")
            || stateText.length() > StandaloneSessionFile::maxTakeStateCharacters || ! stateText.containsChar ('.'))
            return juce::Result::fail (invalidClip);

        const auto blob = StandaloneSessionFile::decodeStateText (stateText);

        if (! blob.has_value())
            return juce::Result::fail (invalidClip);

        auto nested = StandaloneSessionFile::decode (*blob);

        if (! nested.isValid() || nested.getType() != tree.getType() || nested.getChildWithName ("capturedClips").isValid()
            || nestedClipId (nested) != id)
            return juce::Result::fail (invalidClipSettings);

        if (auto walked = StandaloneSessionFile::rewriteState (nested, callback, depth + 1, loading); walked.failed())
            return walked;

        take.setProperty ("state", StandaloneSessionFile::encode (nested).toBase64Encoding(), nullptr);
    }

    return juce::Result::ok();
}
} // namespace

bool StandaloneSessionFile::mediaField (const juce::String& name)
{
    return name == "userRecordingFilePath" || name == "processedRecordingFilePath" || name == "sourcePath"
        || name == "resultPath" || name == "path" || name == "localPath";
}

juce::Result StandaloneSessionFile::rewriteJson (juce::var& value, const PathCallback& callback, int depth, bool allowPath)
{
    if (depth > maxJsonDepth)
        return juce::Result::fail (tooDeep);

    if (auto* object = value.getDynamicObject())
    {
        auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            const auto name = properties.getName (i).toString();
            auto& property = *properties.getVarPointerAt (i);

            if (mediaField (name) && (name != "path" || allowPath) && property.isString())
            {
                auto path = property.toString();

                if (auto result = callback (path, false); result.failed())
                    return result;

                property = path;
                continue;
            }

            if (auto result = rewriteJson (property, callback, depth + 1, allowPath); result.failed())
                return result;
        }
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
            if (auto result = rewriteJson (element, callback, depth + 1, allowPath); result.failed())
                return result;
    }

    return juce::Result::ok();
}

juce::Result StandaloneSessionFile::rewriteState (juce::ValueTree tree, const PathCallback& callback, int depth, bool loading)
{
    if (depth > maxStateDepth || ! tree.isValid())
        return juce::Result::fail (notSupported);

    tree.removeProperty (marker, nullptr);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (! mediaField (name.toString()))
            continue;

        auto path = tree[name].toString();

        if (auto result = callback (path, requiredProperty (name)); result.failed())
            return result;

        tree.setProperty (name, path, nullptr);
    }

    for (const auto& [name, allowPath] : jsonProperties)
    {
        if (! tree.hasProperty (name))
            continue;

        juce::var value;

        if (sessionJson::parse (tree[name].toString(), value) == sessionJson::Read::tooDeep)
            return juce::Result::fail (tooDeep);

        if (juce::String (name) == "standaloneBackingTrack")
        {
            if (auto* object = value.getDynamicObject())
            {
                auto path = object->getProperty ("path").toString();

                if (auto result = callback (path, true); result.failed())
                    return result;

                object->setProperty ("path", path);
            }
        }

        if (auto result = rewriteJson (value, callback, 0, allowPath); result.failed())
            return result;

        tree.setProperty (name, sessionJson::write (value), nullptr);
    }

    if (auto result = walkTakes (tree, callback, depth, loading); result.failed())
        return result;

    const auto source = tree["userRecordingFilePath"].toString();
    const auto result = tree["processedRecordingFilePath"].toString();

    if (loading && source.isNotEmpty() && result.isNotEmpty())
    {
        auto media = std::make_unique<juce::DynamicObject>();
        media->setProperty ("sourcePath", source);
        media->setProperty ("resultPath", result);
        tree.setProperty (marker, sessionJson::write (juce::var (media.release())), nullptr);
    }

    return juce::Result::ok();
}
} // namespace teqo
