#include "tests/workspace/WorkspaceTestValues.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
class ReplacementPrompt : public ::testing::Test
{
protected:
    juce::File makeFile (const juce::String& name)
    {
        auto file = temporaryHome().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("audio"));
        return file;
    }

    PluginWorkspaceState state;
};

TEST_F (ReplacementPrompt, NothingStagedReportsNothingAndMatchesNothing)
{
    EXPECT_TRUE (state.replacement().isVoid());
    EXPECT_FALSE (state.matchesReplacement (""));
    EXPECT_FALSE (state.matchesReplacement ("0123456789abcdef0123456789abcdef"));
}

TEST_F (ReplacementPrompt, EachStagingDrawsANewId)
{
    state.stageReplacement ({}, {}, false, "Take 1", "record", {});
    const auto first = state.replacement()["id"].toString();
    state.stageReplacement ({}, {}, false, "Take 1", "record", {});
    const auto second = state.replacement()["id"].toString();

    EXPECT_EQ (first.length(), 32);
    EXPECT_NE (first, second);
    EXPECT_FALSE (state.matchesReplacement (first));
    EXPECT_TRUE (state.matchesReplacement (second));
    EXPECT_FALSE (state.matchesReplacement (""));
}

TEST_F (ReplacementPrompt, ReportsKindIdAndNameInOrder)
{
    struct Case
    {
        const char* pendingClip;
        const char* kind;
        const char* reported;
    };

    for (auto [pendingClip, kind, reported] : { Case { "", "process", "process" }, Case { "clip-9", "", "job" },
                                                Case { "", "", "audio" }, Case { "clip-9", "record", "record" } })
    {
        state.stageReplacement (pendingClip, {}, false, "Name", kind, {});
        const auto prompt = state.replacement();
        EXPECT_EQ (keysOf (prompt), (std::vector<std::string> { "id", "kind", "name" }));
        EXPECT_EQ (prompt["kind"].toString(), juce::String (reported));
        EXPECT_EQ (state.pendingClip(), juce::String (pendingClip));
    }
}

TEST_F (ReplacementPrompt, NameIsCutOrTakenFromTheFile)
{
    state.stageReplacement ({}, {}, false, juce::String::repeatedString ("n", 300), "record", {});
    EXPECT_EQ (state.replacement()["name"].toString().length(), 256);

    const auto file = makeFile ("Lead vocal.wav");
    state.stageReplacement ({}, file, false, {}, {}, {});
    EXPECT_EQ (state.replacement()["name"].toString(), "Lead vocal.wav");
    EXPECT_EQ (state.pendingFile(), file);
}

TEST_F (ReplacementPrompt, ClipChangeStopsTheMatch)
{
    state.stageReplacement ({}, {}, false, "x", "record", {});
    const auto id = state.replacement()["id"].toString();
    {
        const std::scoped_lock sl (state.lock);
        state.clipId = "anotherclip";
    }
    EXPECT_FALSE (state.matchesReplacement (id));
    EXPECT_FALSE (state.replacement().isVoid());
}

TEST_F (ReplacementPrompt, DetailsAreAnIndependentCopy)
{
    auto details = json (R"({"signature": "s1", "scenario": 2})");
    state.stageReplacement ({}, {}, false, "x", "process", details);
    details.getDynamicObject()->setProperty ("signature", "changed");

    EXPECT_EQ (state.pendingDetails()["signature"].toString(), "s1");
}

// Who deletes the pending file: only the state, only when it owns the file and the caller keeps nothing.
struct PromptFileCase
{
    const char* name;
    bool ownsFile;
    std::function<void (PluginWorkspaceState&)> finish;
    bool fileSurvives;
};

void PrintTo (const PromptFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplacementPromptFiles : public ::testing::TestWithParam<PromptFileCase>
{
};

TEST_P (ReplacementPromptFiles, DeletesOnlyAFileItOwns)
{
    auto file = temporaryHome().getChildFile ("pending.wav");
    ASSERT_TRUE (file.replaceWithText ("audio"));
    {
        PluginWorkspaceState state;
        state.stageReplacement ({}, file, GetParam().ownsFile, {}, {}, {});
        GetParam().finish (state);
    }

    EXPECT_EQ (file.existsAsFile(), GetParam().fileSurvives);
}

INSTANTIATE_TEST_SUITE_P (
    Ownership,
    ReplacementPromptFiles,
    ::testing::Values (
        PromptFileCase { "OwnedClearedWithoutKeeping", true, [] (auto& s) { s.clearReplacement (false); }, false },
        PromptFileCase { "OwnedClearedKeepingTheFile", true, [] (auto& s) { s.clearReplacement (true); }, true },
        PromptFileCase { "NotOwnedCleared", false, [] (auto& s) { s.clearReplacement (false); }, true },
        PromptFileCase { "OwnedAndStateDestroyed", true, [] (auto&) {}, false },
        PromptFileCase { "NotOwnedAndStateDestroyed", false, [] (auto&) {}, true },
        PromptFileCase { "OwnedAndReplacedByAnotherPrompt", true,
                   [] (auto& s) { s.stageReplacement ({}, {}, false, "x", "record", {}); }, false },
        PromptFileCase { "OwnedAndRestored", true, [] (auto& s) { s.restore (s.savedState()); }, false },
        PromptFileCase { "OwnedAndRestagedItself", true,
                   [] (auto& s)
                   {
                       s.stageReplacement ({}, s.pendingFile(), false, {}, {}, {});
                   },
                   true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ReplacementPrompt, ClearingAMissingOrFolderFileCompletes)
{
    const auto gone = temporaryHome().getChildFile ("gone.wav");
    state.stageReplacement ({}, gone, true, {}, {}, {});
    state.clearReplacement (false);
    EXPECT_TRUE (state.replacement().isVoid());

    const auto folder = temporaryHome().getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory());
    state.stageReplacement ({}, folder, true, {}, {}, {});
    state.clearReplacement (false);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (state.pendingFile(), juce::File());
}
} // namespace
} // namespace teqo::test
