#include "standalone/sessions/SessionDigest.h"

#include "tests/standalone/sessions/SessionTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using teqo::sessionDigest;
using teqo::test::sessions::blobOf;
using teqo::test::sessions::clip;
using teqo::test::sessions::stateText;
using teqo::test::sessions::stateTree;
using teqo::test::sessions::takeState;
using teqo::test::sessions::withTakes;

// A session with a timeline of one take, and the properties the digest looks at or leaves out.
juce::ValueTree session()
{
    auto take = takeState ("take", { { "voice", "Alto" }, { "processingNotice", "Working" }, { "standaloneVocalLane", "{}" } });
    take.setProperty ("workspace", R"({"clipId": "take", "voice": "Alto", "presentation": {"open": true}, "jobs": [], "localResults": [], "localClips": []})", nullptr);

    auto tree = stateTree ({ { "standaloneVocalLane", R"({"volume": 0.5, "reverb": 0})" },
                             { "standaloneSessionTempo", 120.0 },
                             { "standaloneGlobalTuning", 0.0 },
                             { "standaloneBackingTrack", R"({"id": "b", "path": "/b.wav", "analysis": {"bpm": 120}})" },
                             { "standalonePlaybackVolume", 0.25 },
                             { "standaloneTimelinePosition", 1.0 },
                             { "workspace", R"({"clipId": "take"})" } });
    withTakes (tree, { clip ("take", take).setProperty ("name", "Take 1", nullptr) });
    auto takes = tree.getChildWithName ("capturedClips");
    takes.setProperty ("selected", "take", nullptr);
    takes.setProperty ("nextTake", 2, nullptr);
    return tree;
}

juce::ValueTree takeTree (const juce::ValueTree& tree)
{
    return tree.getChildWithName ("capturedClips").getChild (0);
}

// Changes the take's own state.
void editTake (juce::ValueTree& tree, const std::function<void (juce::ValueTree&)>& edit)
{
    auto take = takeTree (tree);
    auto nested = teqo::StandaloneSessionFile::decode (*teqo::StandaloneSessionFile::decodeStateText (take["state"].toString()));
    edit (nested);
    take.setProperty ("state", stateText (nested), nullptr);
}

struct DigestCase
{
    const char* name;
    std::function<void (juce::ValueTree&)> change;
    bool same;
};

void PrintTo (const DigestCase& c, std::ostream* os) { *os << c.name; }

const std::vector<DigestCase> digestCases {
    { "Playhead", [] (auto& t) { t.setProperty ("standaloneTimelinePosition", 9.0, nullptr); }, true },
    { "Cue", [] (auto& t) { t.setProperty ("standaloneTimelineCue", 3.0, nullptr); }, true },
    { "SelectedTakeAndNextTake", [] (auto& t) { t.getChildWithName ("capturedClips").setProperty ("selected", "", nullptr).setProperty ("nextTake", 7, nullptr); }, true },
    { "PlaybackVolumeWithATimeline", [] (auto& t) { t.setProperty ("standalonePlaybackVolume", 0.9, nullptr); }, true },
    { "ActiveTakesCopyAtTheTop", [] (auto& t) { t.setProperty ("workspace", R"({"clipId": "take", "voice": "Bass"})", nullptr); }, true },
    { "BackingAnalysis", [] (auto& t) { t.setProperty ("standaloneBackingTrack", R"({"id": "b", "path": "/b.wav", "analysis": {"bpm": 90}})", nullptr); }, true },
    { "BackingWhiteSpace", [] (auto& t) { t.setProperty ("standaloneBackingTrack", "{\"id\":\"b\",\r\n  \"path\":\"/b.wav\"}", nullptr); }, true },
    { "TakeNotice", [] (auto& t) { editTake (t, [] (auto& n) { n.setProperty ("processingNotice", "Done", nullptr); }); }, true },
    { "TakeJobStart", [] (auto& t) { editTake (t, [] (auto& n) { n.setProperty ("cloudJobStartedAt", 12345, nullptr); }); }, true },
    { "TakePresentationJobsAndRecords", [] (auto& t) { editTake (t, [] (auto& n) { n.setProperty ("workspace",
        R"({"clipId": "take", "voice": "Alto", "presentation": {"open": false}, "jobs": [1], "localResults": [2], "localClips": [3]})", nullptr); }); }, true },
    { "TakeWorkspaceWhiteSpace", [] (auto& t) { editTake (t, [] (auto& n) { n.setProperty ("workspace", "{ \"clipId\" : \"take\" ,\n \"voice\":\"Alto\"}", nullptr); }); }, true },
    { "TakeHoldsNoSessionProperties", [] (auto& t) { editTake (t, [] (auto& n) { n.removeProperty ("standaloneVocalLane", nullptr); }); }, true },
    { "TakeWorkspaceKeyOrder", [] (auto& t) { editTake (t, [] (auto& n) { n.setProperty ("workspace", R"({"voice": "Alto", "clipId": "take"})", nullptr); }); }, false },
    { "TakeName", [] (auto& t) { takeTree (t).setProperty ("name", "Take 2", nullptr); }, false },
    { "TakePosition", [] (auto& t) { takeTree (t).setProperty ("start", 4.0, nullptr); }, false },
    { "TakeLength", [] (auto& t) { takeTree (t).setProperty ("duration", 2.0, nullptr); }, false },
    { "TakeSettings", [] (auto& t) { editTake (t, [] (auto& n) { n.setProperty ("voice", "Tenor", nullptr); }); }, false },
    { "VocalLane", [] (auto& t) { t.setProperty ("standaloneVocalLane", R"({"volume": 0.6, "reverb": 0})", nullptr); }, false },
    { "Tempo", [] (auto& t) { t.setProperty ("standaloneSessionTempo", 100.0, nullptr); }, false },
    { "GlobalTuning", [] (auto& t) { t.setProperty ("standaloneGlobalTuning", 0.5, nullptr); }, false },
    { "BackingPath", [] (auto& t) { t.setProperty ("standaloneBackingTrack", R"({"id": "b", "path": "/c.wav"})", nullptr); }, false },
};

class SessionDigestChanges : public testing::TestWithParam<DigestCase> {};

TEST_P (SessionDigestChanges, CountOnlyWhatTheSessionSaves)
{
    auto changed = session();
    GetParam().change (changed);
    EXPECT_EQ (sessionDigest (blobOf (changed)) == sessionDigest (blobOf (session())), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionDigestChanges, testing::ValuesIn (digestCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SessionDigest, IsStableAndReadsBrokenPartsAsNothing)
{
    const auto digest = sessionDigest (blobOf (session()));
    EXPECT_EQ (digest.length(), 64);
    EXPECT_TRUE (digest.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (sessionDigest (blobOf (session())), digest);

    const juce::String ofNothing ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (sessionDigest (juce::MemoryBlock ("not a state", 11)), ofNothing);
    EXPECT_EQ (sessionDigest ({}), ofNothing);

    // A take whose state does not decode counts as an empty one, whatever its bytes.
    auto first = session(), second = session();
    takeTree (first).setProperty ("state", "3.AAAA", nullptr);
    takeTree (second).setProperty ("state", "-1.", nullptr);
    EXPECT_EQ (sessionDigest (blobOf (first)), sessionDigest (blobOf (second)));
    EXPECT_NE (sessionDigest (blobOf (first)), digest);

    // Text that is no JSON reads as null.
    auto broken = session(), null = session();
    broken.setProperty ("standaloneBackingTrack", "{broken", nullptr);
    null.setProperty ("standaloneBackingTrack", "null", nullptr);
    EXPECT_EQ (sessionDigest (blobOf (broken)), sessionDigest (blobOf (null)));
}

TEST (SessionDigest, WithoutATimelineThePlaybackVolumeCounts)
{
    auto quiet = stateTree ({ { "standalonePlaybackVolume", 0.25 }, { "standaloneTimelineCue", 1.0 } });
    auto loud = stateTree ({ { "standalonePlaybackVolume", 0.75 }, { "standaloneTimelineCue", 5.0 } });
    auto moved = stateTree ({ { "standalonePlaybackVolume", 0.25 }, { "standaloneTimelineCue", 5.0 } });
    EXPECT_NE (sessionDigest (blobOf (quiet)), sessionDigest (blobOf (loud)));
    EXPECT_EQ (sessionDigest (blobOf (quiet)), sessionDigest (blobOf (moved)));
}
} // namespace
