#include "commands/transfer/WorkspaceAudioImport.h"

#include "commands/CommandPayload.h"
#include "tests/commands/transfer/TransferFakes.h"
#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* pluginText = "Record audio from your DAW or select a clip with ARA. File imports are available in Standalone.";
constexpr const char* busyText = "Finish capture or processing before loading audio.";
constexpr const char* audioFailedText = "Audio transfer failed. Drop the file again.";

juce::var command (const juce::String& action, const juce::String& id, std::initializer_list<std::pair<const char*, juce::var>> more = {})
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("action", action);
    object->setProperty ("id", id);

    for (const auto& [key, value] : more)
        object->setProperty (key, value);

    return juce::var (object);
}

juce::String base64OfText (const juce::String& text)
{
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

class WorkspaceAudioImportTest : public ::testing::Test
{
public:
    WorkspaceAudioImportTest() { host.folder = teqo::audioImportFolder(); }

    void send (const juce::var& value) { import.receiveWorkspaceAudio (teqo::CommandPayload (value)); }

    void begin (juce::var size, const juce::String& lane = "vocal", const juce::String& name = "take.wav", const juce::String& id = "t1")
    {
        send (command ("importAudioBegin", id, { { "lane", lane }, { "size", size }, { "name", name } }));
    }

    void chunk (juce::int64 offset, const juce::String& text, const juce::String& id = "t1")
    {
        send (command ("importAudioChunk", id, { { "offset", offset }, { "data", base64OfText (text) } }));
    }

    void end (const juce::String& id = "t1") { send (command ("importAudioEnd", id)); }

    // Every file in the import folder, hidden temporary files included.
    juce::Array<juce::File> importedFiles() const
    {
        return host.folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    teqo::test::FakeAudioImportHost host;
    teqo::WorkspaceAudioImport import { host };
};
} // namespace

TEST_F (WorkspaceAudioImportTest, OutsideTheStandaloneProgramEveryActionButAbortGivesTheHint)
{
    host.standalone = false;

    for (const auto* action : { "importAudioBegin", "importAudioChunk", "importAudioEnd", "importAudioOther" })
    {
        host.notices.clear();
        send (command (action, "t1", { { "size", 10 }, { "name", "a.wav" } }));
        EXPECT_EQ (host.notice(), pluginText) << action;
    }

    host.notices.clear();
    send (command ("importAudioAbort", "t1"));
    EXPECT_TRUE (host.notices.isEmpty());
}

TEST_F (WorkspaceAudioImportTest, ABeginIsCheckedAgainstItsLanesLimitTheNameAndTheId)
{
    struct Case
    {
        const char* name;
        juce::var size;
        juce::String lane, fileName, id;
        juce::int64 acceptedSize; // 0: refused
    };

    const auto vocalText = "Choose one supported audio file, up to 64 MB. 300 seconds max.";
    const auto backingText = "Choose one supported audio file, up to 256 MB. 300 seconds max.";
    const auto id128 = juce::String::repeatedString ("i", 128);

    for (const auto& c : {
             Case { "vocal at its limit", (juce::int64) 67108864, "vocal", "a.wav", "t1", 67108864 },
             Case { "vocal one over", (juce::int64) 67108865, "vocal", "a.wav", "t1", 0 },
             Case { "backing at its limit", (juce::int64) 268435456, "backing", "a.wav", "t1", 268435456 },
             Case { "backing one over", (juce::int64) 268435457, "backing", "a.wav", "t1", 0 },
             Case { "100 MB on the backing lane", 100000000, "backing", "a.wav", "t1", 100000000 },
             Case { "100 MB on the vocal lane", 100000000, "vocal", "a.wav", "t1", 0 },
             Case { "100 MB on an unknown lane, which is vocal", 100000000, "drums", "a.wav", "t1", 0 },
             Case { "size as text", "2048", "vocal", "a.wav", "t1", 2048 },
             Case { "size as a fraction", 2048.0, "vocal", "a.wav", "t1", 2048 },
             Case { "size 0", 0, "vocal", "a.wav", "t1", 0 },
             Case { "negative size", -5, "vocal", "a.wav", "t1", 0 },
             Case { "no size", juce::var(), "vocal", "a.wav", "t1", 0 },
             Case { "a slash", 10, "vocal", "in/a.wav", "t1", 0 },
             Case { "a backslash", 10, "vocal", "in\\a.wav", "t1", 0 },
             Case { "257 characters", 10, "vocal", juce::String::repeatedString ("a", 253) + ".wav", "t1", 0 },
             Case { "256 characters", 10, "vocal", juce::String::repeatedString ("a", 252) + ".wav", "t1", 10 },
             Case { "not audio", 10, "vocal", "a.txt", "t1", 0 },
             Case { "128-character id", 10, "vocal", "a.wav", id128, 10 },
             Case { "129-character id", 10, "vocal", "a.wav", id128 + "i", 0 },
             Case { "empty id", 10, "vocal", "a.wav", "", 0 },
         })
    {
        host.notices.clear();
        begin (c.size, c.lane, c.fileName, c.id);

        if (c.acceptedSize > 0)
        {
            EXPECT_TRUE (host.notices.isEmpty()) << c.name;
            EXPECT_EQ (import.transferId(), c.id) << c.name;
            EXPECT_EQ (import.lane(), c.lane == "backing" ? "backing" : "vocal") << c.name;
        }
        else
        {
            EXPECT_EQ (host.notice(), c.lane == "backing" ? backingText : vocalText) << c.name;
            EXPECT_TRUE (import.transferId().isEmpty()) << c.name;
        }
    }
}

TEST_F (WorkspaceAudioImportTest, TheRefusedBeginNamesTheRecordingLimit)
{
    for (const auto& [limit, expected] : { std::pair { -1, "Choose one supported audio file, up to 64 MB. No duration limit." },
                                           std::pair { 0, "Choose one supported audio file, up to 64 MB. New processing disabled." },
                                           std::pair { 300, "Choose one supported audio file, up to 64 MB. 300 seconds max." } })
    {
        host.limitSeconds = limit;
        host.mayImport = false; // refused however good the rest is
        begin (10);
        EXPECT_EQ (host.notice(), expected);
    }
}

TEST_F (WorkspaceAudioImportTest, PiecesOutOfOrderOrPastTheSizeFailTheTransfer)
{
    struct Case
    {
        const char* name;
        std::function<void (WorkspaceAudioImportTest&)> after;
    };

    for (const auto& c : { Case { "a repeated offset", [] (auto& t) { t.chunk (0, "abcd"); } },
                           Case { "an overshooting piece", [] (auto& t) { t.chunk (4, "efghijk"); } },
                           Case { "a gap", [] (auto& t) { t.chunk (5, "e"); } },
                           Case { "an end one byte short", [] (auto& t) { t.chunk (4, "efg"); t.end(); } } })
    {
        host.notices.clear();
        begin (8);
        chunk (0, "abcd");
        c.after (*this);
        EXPECT_EQ (host.notice(), audioFailedText) << c.name;
        EXPECT_TRUE (import.transferId().isEmpty()) << c.name;
        EXPECT_TRUE (importedFiles().isEmpty()) << c.name;
        EXPECT_TRUE (host.loaded.isEmpty()) << c.name;
    }
}

TEST_F (WorkspaceAudioImportTest, ACompleteVocalTransferBecomesATakeFromACopyInTheImportFolder)
{
    begin (8, "vocal", "My Take.wav");
    chunk (0, "abcd");
    chunk (4, "efgh");
    end();

    ASSERT_EQ (host.loaded.size(), 1);
    const auto copy = host.loaded[0];
    EXPECT_EQ (copy.getParentDirectory(), teqo::audioImportFolder());
    EXPECT_EQ (copy.getFileExtension(), ".wav");
    EXPECT_EQ (copy.getFileNameWithoutExtension().length(), 32);
    EXPECT_TRUE (copy.getFileNameWithoutExtension().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (host.loadedBytes[0], 8);
    EXPECT_EQ (host.loadedNames[0], "My Take.wav") << "the take is named as the page named the file, not as its copy";

    // The take reads its audio from the copy, which stays, and a saved state may name it.
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_TRUE (teqo::isTrustedMediaPath (copy.getFullPathName()));
    EXPECT_EQ (importedFiles().size(), 1);
    EXPECT_TRUE (import.transferId().isEmpty());
    EXPECT_EQ (host.publishes, 1);
    EXPECT_TRUE (host.notices.isEmpty());
}

TEST_F (WorkspaceAudioImportTest, ACopyThatNothingTookIsDeletedOnBothLanes)
{
    struct Case
    {
        const char* name;
        juce::String lane;
        std::function<void (teqo::test::FakeAudioImportHost&)> script;
        juce::String notice;
    };

    for (const auto& c : {
             Case { "vocal file refused by the decoder", "vocal", [] (auto& h) { h.checkResult = juce::Result::fail ("This file could not be read."); }, "This file could not be read." },
             Case { "vocal file making no take", "vocal", [] (auto& h) { h.takeMade = false; }, {} },
             Case { "vocal copy after a sign-out", "vocal", [] (auto& h) { h.signedIn = false; }, {} },
             Case { "backing refused", "backing", [] (auto& h) { h.backingTaken = false; }, {} },
         })
    {
        host = {};
        host.folder = teqo::audioImportFolder();
        c.script (host);

        begin (4, c.lane, "song.wav");
        chunk (0, "abcd");
        end();

        EXPECT_TRUE (importedFiles().isEmpty()) << c.name;
        EXPECT_EQ (host.notice(), c.notice) << c.name;
    }
}

TEST_F (WorkspaceAudioImportTest, ATooLongFileWarnsInBothStatusesAndANonTemporaryFileIsNeverDeleted)
{
    const auto tooLong = "File is too long. Choose audio of 300 seconds or less.";
    host.checkResult = juce::Result::fail (tooLong);

    const auto dropped = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dropped.wav");
    ASSERT_TRUE (dropped.replaceWithText ("abcd"));

    import.requestWorkspaceAudioFile (dropped, false);
    EXPECT_EQ (host.notice(), tooLong);
    EXPECT_EQ (host.processorStatus, tooLong);
    EXPECT_EQ (host.warnings, 1);
    EXPECT_EQ (host.publishes, 1);
    EXPECT_TRUE (dropped.existsAsFile());

    host.checkResult = juce::Result::ok();
    host.takeMade = false;
    import.requestWorkspaceAudioFile (dropped, false);
    EXPECT_TRUE (dropped.existsAsFile());
    dropped.deleteFile();
}

TEST_F (WorkspaceAudioImportTest, ACopyThatCannotBeWrittenLeavesNothingBehind)
{
    // A file where the folder should be: the folder cannot be made.
    const auto blocked = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("blocked-import-folder");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    host.folder = blocked.getChildFile ("Audio Imports");

    begin (4);
    chunk (0, "abcd");
    end();

    EXPECT_EQ (host.notice(), "Could not save the dropped audio locally. Try Open instead.");
    EXPECT_TRUE (host.loaded.isEmpty());
    EXPECT_TRUE (import.transferId().isEmpty());
    EXPECT_EQ (blocked.loadFileAsString(), "not a folder");
    blocked.deleteFile();
}

TEST_F (WorkspaceAudioImportTest, AClipSwitchBreaksAVocalTransferButNotABackingOne)
{
    begin (8, "vocal");
    chunk (0, "abcd");
    host.clipId = "clip-other";
    chunk (4, "efgh");
    EXPECT_EQ (host.notice(), busyText);
    EXPECT_TRUE (import.transferId().isEmpty());

    host.notices.clear();
    begin (8, "backing");
    chunk (0, "abcd");
    host.clipId = "clip-third";
    chunk (4, "efgh");
    end();
    EXPECT_TRUE (host.notices.isEmpty());
    ASSERT_EQ (host.backings.size(), 1);
    EXPECT_EQ (host.backingNames[0], "take.wav");
    EXPECT_TRUE (host.backings[0].existsAsFile()); // the backing lane took it
}

TEST_F (WorkspaceAudioImportTest, BusyAfterTheBeginStopsTheTransfer)
{
    begin (8);
    host.mayImport = false;
    chunk (0, "abcd");
    EXPECT_EQ (host.notice(), busyText);
    EXPECT_TRUE (import.transferId().isEmpty());
}

TEST_F (WorkspaceAudioImportTest, OnlyItsOwnIdAbortsOrContinuesATransfer)
{
    begin (8);
    chunk (0, "abcd");

    send (command ("importAudioAbort", "other"));
    chunk (4, "efgh", "other");
    end ("other");
    send (command ("importAudioOther", "t1"));
    EXPECT_EQ (import.transferId(), "t1");
    EXPECT_TRUE (host.notices.isEmpty());

    send (command ("importAudioAbort", "t1"));
    EXPECT_TRUE (import.transferId().isEmpty());
    EXPECT_TRUE (host.notices.isEmpty());

    // A later piece of the aborted transfer is no one's.
    chunk (4, "efgh");
    EXPECT_TRUE (host.notices.isEmpty());
}

TEST_F (WorkspaceAudioImportTest, ABeginDiscardsTheRunningTransferOfEitherLane)
{
    begin (8, "backing", "song.wav", "b1");
    chunk (0, "abcd", "b1");
    begin (4, "vocal", "take.wav", "v1");
    chunk (4, "efgh", "b1");
    EXPECT_TRUE (host.notices.isEmpty());
    EXPECT_EQ (import.transferId(), "v1");
    EXPECT_EQ (import.lane(), "vocal");
}
