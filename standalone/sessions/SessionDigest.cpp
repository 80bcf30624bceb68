#include "standalone/sessions/SessionDigest.h"

#include "standalone/sessions/SessionJson.h"
#include "standalone/sessions/StandaloneSessionFile.h"
#include "utilities/FileHash.h"

namespace teqo
{
namespace
{
// What the session keeps of its top level when it has a timeline, in this order.
constexpr const char* sessionProperties[] {
    "standaloneVocalLane", "standaloneSessionTempo", "standaloneGlobalTuning",
    "standaloneGlobalTuningKey", "standaloneGlobalTuningScale", "standaloneBackingTrack", "recordOverExistingClips",
    "cloneLocalReferences",
};

// What never makes a session dirty, at any level.
constexpr const char* viewProperties[] {
    "araTimelineView", "standaloneTimelinePosition", "standaloneTimelineCue", "standaloneTimelineCueFollows",
    "standaloneTimelineCuePending", "processingNotice", "cloudJobStartedAt", "clipPositionSampleRate", "standaloneSessionMedia",
};

// What belongs to the session, not to a take.
constexpr const char* sessionOnlyProperties[] {
    "standaloneVocalLane", "standaloneSessionTempo", "standaloneGlobalTuning", "standaloneGlobalTuningKey",
    "standaloneGlobalTuningScale", "standaloneBackingTrack", "standalonePlaybackVolume", "recordOverExistingClips",
};

// Rewrites a JSON property without the given keys, in the one canonical writing.
void normaliseJson (juce::ValueTree& tree, const char* property, std::initializer_list<const char*> dropped)
{
    if (! tree.hasProperty (property))
        return;

    juce::var value;
    sessionJson::parse (tree[property].toString(), value);

    if (auto* object = value.getDynamicObject())
        for (const auto* key : dropped)
            object->removeProperty (key);

    tree.setProperty (property, sessionJson::write (value), nullptr);
}
} // namespace

juce::ValueTree canonicalSessionState (juce::ValueTree tree, bool takeState)
{
    if (! tree.isValid())
        return tree;

    if (! takeState)
    {
        if (const auto takes = tree.getChildWithName ("capturedClips"); takes.isValid())
        {
            juce::ValueTree session (tree.getType());

            for (const auto* name : sessionProperties)
                session.setProperty (name, tree.getProperty (name), nullptr);

            session.appendChild (takes.createCopy(), nullptr);
            tree = session;
        }
    }

    for (const auto* name : viewProperties)
        tree.removeProperty (name, nullptr);

    normaliseJson (tree, "standaloneBackingTrack", { "analysis" });

    if (takeState)
        for (const auto* name : sessionOnlyProperties)
            tree.removeProperty (name, nullptr);

    normaliseJson (tree, "workspace", { "presentation", "jobs", "localResults", "localClips" });

    if (auto takes = tree.getChildWithName ("capturedClips"); takes.isValid())
    {
        takes.removeProperty ("selected", nullptr);
        takes.removeProperty ("nextTake", nullptr);

        for (auto take : takes)
        {
            const auto blob = StandaloneSessionFile::decodeStateText (take["state"].toString());
            const auto nested = blob.has_value() ? StandaloneSessionFile::decode (*blob) : juce::ValueTree();
            const auto canonical = StandaloneSessionFile::encode (canonicalSessionState (nested, true));
            take.setProperty ("state", canonical.isEmpty() ? juce::String() : canonical.toBase64Encoding(), nullptr);
        }
    }

    return tree;
}

juce::String sessionDigest (const juce::MemoryBlock& stateBlob)
{
    const auto canonical = StandaloneSessionFile::encode (canonicalSessionState (StandaloneSessionFile::decode (stateBlob), false));
    return sha256Hex (canonical.getData(), canonical.getSize());
}
} // namespace teqo
