#include "standalone/sessions/StandaloneSessionFile.h"

#include "tests/standalone/sessions/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using teqo::StandaloneSessionFile;
using teqo::test::sessions::clip;
using teqo::test::sessions::stateTree;
using teqo::test::sessions::takeState;
using teqo::test::sessions::withTakes;

// Records every path the walk hands over, with its required flag, and replaces it by "@" + path.
struct RecordingCallback
{
    juce::StringArray seen;

    StandaloneSessionFile::PathCallback callback()
    {
        return [this] (juce::String& path, bool required)
        {
            seen.add (path + (required ? " (required)" : ""));

            if (path.isNotEmpty())
                path = "@" + path;

            return juce::Result::ok();
        };
    }
};

juce::var jsonProperty (const juce::ValueTree& tree, const char* property)
{
    return juce::JSON::parse (tree[property].toString());
}

TEST (SessionWalk, VisitsEveryMediaPathInItsOrderWithItsRequiredFlag)
{
    auto tree = stateTree ({ { "sourcePath", "/own/source" },
                             { "userRecordingFilePath", "/take.wav" },
                             { "processedRecordingFilePath", "" },
                             { "processedFileRecovery", R"({"sourcePath": "/recovery.wav", "path": "/not-media"})" },
                             { "cloneLocalReferences", R"([{"path": "/reference.wav", "localPath": {"path": "/inner.wav"}}, {"path": 5}])" },
                             { "standaloneBackingTrack", R"({"id": "b", "name": "Backing"})" },
                             { "workspace", R"({"clipId": "c", "path": "/page-path", "localClips": [{"sourcePath": "/clip.wav", "resultPath": 3}]})" } });
    RecordingCallback recording;

    ASSERT_TRUE (StandaloneSessionFile::rewriteState (tree, recording.callback(), 0, false).wasOk());

    EXPECT_EQ (recording.seen, juce::StringArray ({ "/own/source", "/take.wav (required)", " (required)",
                                                    "/clip.wav",
                                                    " (required)", "",
                                                    "/reference.wav", "/inner.wav",
                                                    "/recovery.wav" }));

    EXPECT_EQ (tree["userRecordingFilePath"].toString(), "@/take.wav");
    EXPECT_EQ (jsonProperty (tree, "workspace")["path"].toString(), "/page-path") << "\"path\" is no media key in the workspace";
    EXPECT_EQ (jsonProperty (tree, "workspace")["localClips"][0]["resultPath"], juce::var (3)) << "numbers are left alone";
    EXPECT_EQ (jsonProperty (tree, "cloneLocalReferences")[0]["path"].toString(), "@/reference.wav");
    EXPECT_EQ (jsonProperty (tree, "processedFileRecovery")["path"].toString(), "/not-media");
    EXPECT_TRUE (jsonProperty (tree, "standaloneBackingTrack").hasProperty ("path")) << "a backing track without a path gains an empty one";
    EXPECT_EQ (tree["workspace"].toString(), juce::JSON::toString (jsonProperty (tree, "workspace"), false)) << "written back as multi-line JSON";
}

TEST (SessionWalk, TheMarkerGoesOnEveryWayAndComesBackOnlyOnLoadsWithBothPaths)
{
    for (const auto loading : { false, true })
    {
        for (const auto* result : { "", "/result.wav" })
        {
            auto nested = takeState ("t", { { "userRecordingFilePath", "/take.wav" }, { "processedRecordingFilePath", result },
                                            { "standaloneSessionMedia", "stale" } });
            auto tree = stateTree ({ { "userRecordingFilePath", "/a.wav" }, { "processedRecordingFilePath", result },
                                     { "standaloneSessionMedia", "stale" } });
            withTakes (tree, { clip ("t", nested) });
            RecordingCallback recording;
            ASSERT_TRUE (StandaloneSessionFile::rewriteState (tree, recording.callback(), 0, loading).wasOk());

            const auto rewritten = StandaloneSessionFile::decode (*StandaloneSessionFile::decodeStateText (
                tree.getChildWithName ("capturedClips").getChild (0)["state"].toString()));
            const auto marked = loading && *result != 0;
            SCOPED_TRACE (juce::String (loading ? "load" : "save") + " with result " + result);

            for (const auto& level : { tree, rewritten })
            {
                EXPECT_EQ (level.hasProperty ("standaloneSessionMedia"), marked);

                if (marked)
                {
                    const auto marker = jsonProperty (level, "standaloneSessionMedia");
                    EXPECT_EQ (marker["sourcePath"].toString(), level["userRecordingFilePath"].toString());
                    EXPECT_EQ (marker["resultPath"].toString(), level["processedRecordingFilePath"].toString());
                }
            }
        }
    }
}

//==============================================================================
struct WalkCase
{
    const char* name;
    std::function<juce::ValueTree()> tree;
    const char* failure; // empty: accepted
    int depth = 0;
};

void PrintTo (const WalkCase& c, std::ostream* os) { *os << c.name; }

juce::ValueTree withClips (std::vector<juce::ValueTree> clips)
{
    auto tree = stateTree();
    return withTakes (tree, clips);
}

juce::ValueTree manyTakes (int count)
{
    std::vector<juce::ValueTree> clips;
    const auto nested = takeState ("x");

    for (int i = 0; i < count; ++i)
        clips.push_back (clip ("id" + juce::String (i), nested));

    // Their states belong to another clip: only a walk that looks at a take refuses them.
    return withClips (clips);
}

juce::ValueTree clipWith (const char* property, const juce::var& value)
{
    auto take = clip ("t", takeState ("t"));
    take.setProperty (property, value, nullptr);
    return withClips ({ take });
}

juce::ValueTree nestedArrayTree (int depth)
{
    return stateTree ({ { "workspace", juce::String::repeatedString ("[", depth) + "1" + juce::String::repeatedString ("]", depth) } });
}

constexpr auto invalidClip = "This session contains an invalid clip.";
constexpr auto invalidSettings = "This session contains invalid clip settings.";

const std::vector<WalkCase> walkCases {
    { "ThousandTwentyFourTakesPassTheCount", [] { return manyTakes (1024); }, invalidSettings },
    { "ThousandTwentyFiveTakesAreRefusedFirst", [] { return manyTakes (1025); }, "This session contains too many clips." },
    { "ZeroStartAndDuration", [] { return withClips ({ clip ("t", takeState ("t"), 0.0, 0.0) }); }, "" },
    { "NegativeZeroDuration", [] { return clipWith ("duration", -0.0); }, "" },
    { "MissingStart", [] { auto take = clip ("t", takeState ("t")); take.removeProperty ("start", nullptr); return withClips ({ take }); }, "" },
    { "NegativeDuration", [] { return clipWith ("duration", -0.5); }, invalidClip },
    { "InfiniteStart", [] { return clipWith ("start", std::numeric_limits<double>::infinity()); }, invalidClip },
    { "StartThatIsNoNumber", [] { return clipWith ("start", std::numeric_limits<double>::quiet_NaN()); }, invalidClip },
    { "EmptyId", [] { return clipWith ("id", ""); }, invalidClip },
    { "RepeatedIdWithTheSameState", [] { return withClips ({ clip ("t", takeState ("t")), clip ("t", takeState ("t")) }); }, invalidClip },
    { "TakeOfAnotherType", [] { juce::ValueTree other ("take"); other.copyPropertiesFrom (clip ("t", takeState ("t")), nullptr);
                                return withClips ({ other }); }, invalidClip },
    { "StateWithoutDot", [] { return clipWith ("state", "AAAA"); }, invalidClip },
    { "StateTextTooLong", [] { return clipWith ("state", "1." + juce::String::repeatedString ("A", 16'777'215)); }, invalidClip },
    { "CountBeyondWhatTheTextCarries", [] { return clipWith ("state", "100.AAAA"); }, invalidClip },
    { "CountWithSign", [] { return clipWith ("state", "+4.AAAAAA"); }, invalidClip },
    { "NotAState", [] { return clipWith ("state", juce::MemoryBlock ("garbage", 7).toBase64Encoding()); }, invalidSettings },
    { "ClipIdOfAnotherTake", [] { return withClips ({ clip ("t", takeState ("other")) }); }, invalidSettings },
    { "NoClipId", [] { return withClips ({ clip ("t", stateTree()) }); }, invalidSettings },
    { "StateOfAnotherType", [] { auto nested = takeState ("t"); juce::ValueTree other ("Other"); other.copyPropertiesFrom (nested, nullptr);
                                 return withClips ({ clip ("t", other) }); }, invalidSettings },
    { "TakesInsideATake", [] { auto nested = takeState ("t"); withTakes (nested, {}); return withClips ({ clip ("t", nested) }); }, invalidSettings },
    { "ThirtyTwoNestedArrays", [] { return nestedArrayTree (32); }, "" },
    { "ThirtyThreeNestedArrays", [] { return nestedArrayTree (33); }, "This session contains too many nested settings." },
    { "TooDeepInATake", [] { return withClips ({ clip ("t", takeState ("t", { { "cloneLocalReferences", nestedArrayTree (40)["workspace"] } })) }); },
      "This session contains too many nested settings." },
    { "TreeTooDeep", [] { return stateTree(); }, "This is not a supported TEQO session.", 3 },
    { "InvalidTree", [] { return juce::ValueTree(); }, "This is not a supported TEQO session." },
};

class SessionWalkRules : public testing::TestWithParam<WalkCase> {};

TEST_P (SessionWalkRules, AcceptOrRefuseWithTheirText)
{
    RecordingCallback recording;
    const auto result = StandaloneSessionFile::rewriteState (GetParam().tree(), recording.callback(), GetParam().depth, false);
    EXPECT_EQ (result.getErrorMessage(), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionWalkRules, testing::ValuesIn (walkCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SessionWalk, AFailingCallbackEndsTheWalkWithItsMessage)
{
    auto tree = stateTree ({ { "userRecordingFilePath", "/a.wav" }, { "processedRecordingFilePath", "/b.wav" } });
    int calls = 0;
    const auto result = StandaloneSessionFile::rewriteState (tree, [&] (juce::String&, bool)
    {
        ++calls;
        return juce::Result::fail ("No.");
    }, 0, false);

    EXPECT_EQ (result.getErrorMessage(), "No.");
    EXPECT_EQ (calls, 1);
}
} // namespace
