#include "standalone/sessions/StandaloneSessionFile.h"

#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/standalone/sessions/SessionTestSupport.h"
#include "tests/support/TestSupport.h"
#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
using teqo::StandaloneSessionFile;
using teqo::test::sessions::blobOf;
using teqo::test::sessions::bytesOf;
using teqo::test::sessions::clip;
using teqo::test::sessions::manifestFor;
using teqo::test::sessions::mediaEntry;
using teqo::test::sessions::RawEntry;
using teqo::test::sessions::rawZip;
using teqo::test::sessions::sessionArchive;
using teqo::test::sessions::sparseFile;
using teqo::test::sessions::stateTree;
using teqo::test::sessions::takeState;
using teqo::test::sessions::withTakes;
using teqo::test::sessions::writeWav;
using teqo::test::sessions::xmlOf;

constexpr juce::int64 mebibyte = 1 << 20;

const auto keepGoing = [] { return true; };

// A folder for one test's session files, sources and media folder.
struct SessionFolders : testing::Test
{
    juce::File root = teqo::test::temporaryHome().getChildFile ("sessions");
    juce::File sources = root.getChildFile ("sources");
    juce::File media = root.getChildFile ("media");
    juce::File session = root.getChildFile ("song.teqosession");

    void SetUp() override { sources.createDirectory(); }

    juce::Result save (const juce::ValueTree& tree) { return StandaloneSessionFile::save (session, blobOf (tree), keepGoing); }

    juce::Result load (StandaloneSessionFile::Loaded& loaded, const juce::File& file)
    {
        return StandaloneSessionFile::load (file, media, "TeqoParameters", loaded, keepGoing);
    }

    juce::ValueTree loadedTree (const juce::File& file)
    {
        StandaloneSessionFile::Loaded loaded;
        const auto result = load (loaded, file);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return StandaloneSessionFile::decode (loaded.state);
    }

    juce::StringArray entryNames (const juce::File& file)
    {
        juce::ZipFile zip (file);
        juce::StringArray names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntry (i)->filename);

        return names;
    }

    juce::String entryText (const juce::File& file, const juce::String& name)
    {
        juce::ZipFile zip (file);
        const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (name)));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    // What lies in the session root besides the sources, the media folder and the session file.
    juce::StringArray strayFiles()
    {
        juce::StringArray stray;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();

            if (file.isAChildOf (sources) || file == sources || file == media || file == session
                || (file.getParentDirectory() == media && StandaloneSessionFile::validMediaName ("media/" + file.getFileName())))
                continue;

            stray.add (file.getFullPathName());
        }

        return stray;
    }
};

//==============================================================================
// The whole road: three takes (recorded, imported with a result, hidden), a backing track and a
// clone reference are saved, their media deleted, and the session opened into an empty folder.
using SessionRoundTrip = SessionFolders;

TEST_F (SessionRoundTrip, EveryTakeComesBackPlayableFromAnEmptyMediaFolder)
{
    const teqo::ScopedTrustedMediaFolder trustedSources (sources), trustedMedia (media);
    const auto recorded = writeWav (sources.getChildFile ("take 1.wav"), 1);
    const auto imported = writeWav (sources.getChildFile ("import.WAV"), 2);
    const auto result = writeWav (sources.getChildFile ("result.wav"), 3);
    const auto hidden = writeWav (sources.getChildFile ("hidden.wav"), 4);
    const auto backing = writeWav (sources.getChildFile ("backing.wav"), 5);
    const auto reference = writeWav (sources.getChildFile ("reference"), 6);

    const auto take = [&] (const char* id, const juce::File& source, const juce::File& processed)
    {
        return takeState (id, { { "userRecordingFilePath", source.getFullPathName() },
                                { "processedRecordingFilePath", processed == juce::File() ? juce::String() : processed.getFullPathName() } });
    };

    auto tree = stateTree ({ { "userRecordingFilePath", imported.getFullPathName() },
                             { "processedRecordingFilePath", result.getFullPathName() },
                             { "standaloneSessionMedia", "{\"sourcePath\": \"/elsewhere\"}" },
                             { "standaloneBackingTrack", "{\"id\": \"b1\", \"path\": " + juce::JSON::toString (backing.getFullPathName()) + "}" },
                             { "cloneLocalReferences", "[{\"id\": \"c\", \"path\": " + juce::JSON::toString (reference.getFullPathName()) + "}]" } });
    withTakes (tree, { clip ("take-1", take ("take-1", recorded, {})),
                       clip ("take-2", take ("take-2", imported, result), 2.0),
                       clip ("take-3", take ("take-3", hidden, {}), 4.0).setProperty ("hidden", true, nullptr) });

    ASSERT_TRUE (save (tree).wasOk());
    ASSERT_TRUE (sources.deleteRecursively());

    juce::ChildProcess unzip;
    ASSERT_TRUE (unzip.start (juce::StringArray { "unzip", "-t", session.getFullPathName() }));
    const auto report = unzip.readAllProcessOutput();
    EXPECT_TRUE (report.contains ("No errors detected")) << report;

    const auto opened = loadedTree (session);
    ASSERT_TRUE (opened.isValid());
    EXPECT_EQ (media.getNumberOfChildFiles (juce::File::findFiles), 6);
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");

    const auto local = [&] (const juce::var& path) { return juce::File (path.toString()).getParentDirectory() == media; };
    EXPECT_TRUE (local (opened["userRecordingFilePath"]));
    EXPECT_EQ (juce::JSON::parse (opened["standaloneSessionMedia"].toString())["sourcePath"], opened["userRecordingFilePath"])
        << "the loaded state carries a fresh marker, not the saved one";
    EXPECT_TRUE (local (juce::JSON::parse (opened["standaloneBackingTrack"].toString())["path"]));
    EXPECT_TRUE (local (juce::JSON::parse (opened["cloneLocalReferences"].toString())[0]["path"]));

    // The result is older than its source here: the session's own marker keeps it.
    const auto takes = opened.getChildWithName ("capturedClips");
    ASSERT_EQ (takes.getNumChildren(), 3);

    for (const auto& saved : takes)
    {
        SCOPED_TRACE (saved["id"].toString());
        const auto blob = StandaloneSessionFile::decodeStateText (saved["state"].toString());
        ASSERT_TRUE (blob.has_value());
        const auto nested = StandaloneSessionFile::decode (*blob);
        const juce::File source (nested["userRecordingFilePath"].toString());
        const juce::File processed (nested["processedRecordingFilePath"].toString());

        if (processed != juce::File())
        {
            ASSERT_TRUE (processed.setLastModificationTime (source.getLastModificationTime() - juce::RelativeTime::hours (1)));
            EXPECT_TRUE (nested.hasProperty ("standaloneSessionMedia"));
        }

        auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
        processor->setStateInformation (blob->getData(), (int) blob->getSize());
        EXPECT_GT (processor->recordBufferLen.load(), 0);
        EXPECT_EQ (processor->processedAvailable.load(), processed != juce::File());
    }
}

//==============================================================================
struct SaveCase
{
    const char* name;
    // Builds the state over a folder of sources.
    std::function<juce::ValueTree (const juce::File& sources)> state;
    const char* failure;    // empty: saved
    int mediaEntries = 0;   // when saved
};

void PrintTo (const SaveCase& c, std::ostream* os) { *os << c.name; }

juce::String quoted (const juce::File& file) { return juce::JSON::toString (file.getFullPathName()); }

const std::vector<SaveCase> saveCases {
    { "NoMediaGivesTwoEntries", [] (const juce::File&) { return stateTree ({ { "voice", "Alto" } }); }, "", 0 },
    { "SharedBytesAreStoredOnce", [] (const juce::File& folder)
      {
          const auto a = writeWav (folder.getChildFile ("a.wav"), 1);
          const auto b = writeWav (folder.getChildFile ("b.wav"), 1);
          return stateTree ({ { "userRecordingFilePath", a.getFullPathName() }, { "processedRecordingFilePath", b.getFullPathName() },
                              { "workspace", "{\"localClips\": [{\"sourcePath\": " + quoted (a) + "}]}" } });
      }, "", 1 },
    { "OneBytesTwoExtensionsAreTwoEntries", [] (const juce::File& folder)
      {
          const auto a = writeWav (folder.getChildFile ("a.wav"), 1);
          const auto b = writeWav (folder.getChildFile ("b.aif"), 1);
          return stateTree ({ { "userRecordingFilePath", a.getFullPathName() },
                              { "workspace", "{\"localClips\": [{\"sourcePath\": " + quoted (b) + "}]}" } });
      }, "", 2 },
    { "MissingRequiredAudio", [] (const juce::File& folder)
      { return stateTree ({ { "userRecordingFilePath", folder.getChildFile ("take.wav").getFullPathName() } }); },
      "Session audio is missing: take.wav. Restore the audio before saving." },
    { "MissingOptionalAudioIsSavedEmpty", [] (const juce::File& folder)
      { return stateTree ({ { "workspace", "{\"localResults\": [{\"resultPath\": " + quoted (folder.getChildFile ("gone.wav")) + "}]}" } }); },
      "", 0 },
    { "FolderInPlaceOfAudio", [] (const juce::File& folder)
      { return stateTree ({ { "processedRecordingFilePath", folder.getFullPathName() } }); },
      "Session audio is missing: sources. Restore the audio before saving." },
    { "RelativePath", [] (const juce::File&) { return stateTree ({ { "userRecordingFilePath", "take.wav" } }); },
      "A session audio path is invalid." },
    { "ReferenceToNothing", [] (const juce::File&) { return stateTree ({ { "userRecordingFilePath", "teqo-media:media/x.wav" } }); },
      "A session audio reference is missing." },
    { "UndecodableState", [] (const juce::File&) { return juce::ValueTree ("Other"); }, "Could not prepare this session for saving." },
};

class SessionSaves : public SessionFolders, public testing::WithParamInterface<SaveCase> {};

TEST_P (SessionSaves, WriteWhatALoadTakesBackOrSayWhyNot)
{
    const auto& c = GetParam();
    const auto tree = c.state (sources);
    const auto result = save (tree);

    if (*c.failure != 0)
    {
        EXPECT_EQ (result.getErrorMessage(), c.failure);
        EXPECT_FALSE (session.exists());
        EXPECT_TRUE (strayFiles().isEmpty()) << "no temporary file is left";
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    const auto names = entryNames (session);
    EXPECT_EQ (names.size(), c.mediaEntries + 2);
    EXPECT_EQ (names[names.size() - 2], "state.xml");
    EXPECT_EQ (names[names.size() - 1], "manifest.json");

    const auto manifest = juce::JSON::parse (entryText (session, "manifest.json"));
    EXPECT_EQ (manifest["media"].size(), c.mediaEntries);
    EXPECT_FALSE (entryText (session, "state.xml").contains (sources.getFullPathName())) << "no path of this machine is saved";

    EXPECT_TRUE (loadedTree (session).isValid());
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionSaves, testing::ValuesIn (saveCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// A save run in a child process (this program again, running only a disabled helper test), which
// may be limited in the file sizes it writes or killed at a chosen moment.
struct ChildSave
{
    juce::File target;
    juce::MemoryBlock state;
    juce::int64 fileSizeLimit = 0;   // 0: none
    bool killedByFileSize = false;   // the limit kills the child (else writes past it fail)
    juce::String killAt;             // "recheck" (after the first medium's re-check), "rename" or empty
    int media = 0;

    // A save into `target`, with `media` media, limited or killed as asked.
    static ChildSave of (const juce::File& target, juce::MemoryBlock state, juce::int64 fileSizeLimit, bool killedByFileSize = false,
                         const juce::String& killAt = {}, int media = 0)
    {
        ChildSave save;
        save.target = target;
        save.state = std::move (state);
        save.fileSizeLimit = fileSizeLimit;
        save.killedByFileSize = killedByFileSize;
        save.killAt = killAt;
        save.media = media;
        return save;
    }

    struct Outcome
    {
        bool killed = false;
        juce::String message; // "ok" on success
    };

    Outcome run() const
    {
        const auto folder = teqo::test::temporaryHome().getChildFile ("child");
        folder.createDirectory();
        const auto stateFile = folder.getChildFile ("state.bin");
        const auto resultFile = folder.getChildFile ("result.txt");
        const auto jobFile = folder.getChildFile ("job.json");
        stateFile.replaceWithData (state.getData(), state.getSize());
        resultFile.deleteFile();

        auto job = std::make_unique<juce::DynamicObject>();
        job->setProperty ("target", target.getFullPathName());
        job->setProperty ("state", stateFile.getFullPathName());
        job->setProperty ("result", resultFile.getFullPathName());
        job->setProperty ("fileSizeLimit", fileSizeLimit);
        job->setProperty ("killedByFileSize", killedByFileSize);
        job->setProperty ("killAt", killAt);
        job->setProperty ("media", media);
        jobFile.replaceWithText (juce::JSON::toString (juce::var (job.release())));

        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        const juce::String filter = "--gtest_filter=SessionSaveChild.DISABLED_SavesAsItsJobSays";
        char* arguments[] = { const_cast<char*> (self.toRawUTF8()), const_cast<char*> (filter.toRawUTF8()),
                              const_cast<char*> ("--gtest_also_run_disabled_tests"), nullptr };
        ::setenv ("TEQO_TEST_SESSION_SAVE_JOB", jobFile.getFullPathName().toRawUTF8(), 1);
        // The child's own test report is of no interest here.
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init (&quiet);
        ::posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const auto spawned = ::posix_spawn (&pid, self.toRawUTF8(), &quiet, nullptr, arguments, environ) == 0;
        ::posix_spawn_file_actions_destroy (&quiet);
        ::unsetenv ("TEQO_TEST_SESSION_SAVE_JOB");

        Outcome outcome;

        if (! spawned)
            return outcome;

        int status = 0;
        teqo::test::runMessageLoopUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 100000);
        outcome.killed = WIFSIGNALED (status);
        outcome.message = resultFile.loadFileAsString();
        return outcome;
    }
};

// The child's side: run only when started by ChildSave.
TEST (SessionSaveChild, DISABLED_SavesAsItsJobSays)
{
    const auto* jobPath = std::getenv ("TEQO_TEST_SESSION_SAVE_JOB");
    ASSERT_NE (jobPath, nullptr);
    const auto job = juce::JSON::parse (juce::File (jobPath).loadFileAsString());
    const juce::File target (job["target"].toString());
    juce::MemoryBlock state;
    ASSERT_TRUE (juce::File (job["state"].toString()).loadFileAsData (state));

    const auto limit = (rlim_t) (juce::int64) job["fileSizeLimit"];
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);

    if (limit > 0)
    {
        std::signal (SIGXFSZ, (bool) job["killedByFileSize"] ? SIG_DFL : SIG_IGN);
        const rlimit limited { limit, RLIM_INFINITY };
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    // Calls after the archive was written: the re-check of each medium, then the last one before
    // the rename.
    const auto killAt = job["killAt"].toString();
    const auto media = (int) job["media"];
    int afterWriting = 0;

    const auto result = StandaloneSessionFile::save (target, state, [&]
    {
        const auto written = target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
                          != target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*");

        if (written)
        {
            ++afterWriting;

            if ((killAt == "recheck" && afterWriting == 2) || (killAt == "rename" && afterWriting == media + 1))
                std::raise (SIGKILL);
        }

        return true;
    });

    const rlimit unlimited { RLIM_INFINITY, RLIM_INFINITY };
    ::setrlimit (RLIMIT_FSIZE, &unlimited);
    juce::File (job["result"].toString()).replaceWithText (result.wasOk() ? juce::String ("ok") : result.getErrorMessage());
}

//==============================================================================
// Sizes at the limits, on sparse files. The saves that pass every check are stopped by a file
// size limit after their first bytes, so no test writes gigabytes.
struct SizeCase
{
    const char* name;
    std::vector<juce::int64> sizes;
    const char* outcome; // none: every check passed and the writing hit the size limit
};

void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.name; }

constexpr juce::int64 largestMedium = 536'870'912;

const std::vector<SizeCase> sizeCases {
    { "LargestMediumIsWritten", { largestMedium }, nullptr },
    { "OneByteMoreIsRefused", { largestMedium + 1 }, "A session audio file is too large or empty." },
    { "EmptyMediumIsRefused", { 0 }, "A session audio file is too large or empty." },
    { "TwoGibibytesAreWritten", { largestMedium, largestMedium, largestMedium, largestMedium }, nullptr },
    { "OneByteMoreThanTwoGibibytesIsRefused", { largestMedium, largestMedium, largestMedium, largestMedium, 1 },
      "Save a session with less than 2 GB of audio." },
};

class SessionSaveSizes : public SessionFolders, public testing::WithParamInterface<SizeCase> {};

TEST_P (SessionSaveSizes, FollowTheLimitsALoadKeeps)
{
    juce::Array<juce::var> clips;

    for (size_t i = 0; i < GetParam().sizes.size(); ++i)
    {
        const auto file = sparseFile (sources.getChildFile ("medium" + juce::String ((int) i) + ".raw"), GetParam().sizes[i], (char) (i + 1));
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("sourcePath", file.getFullPathName());
        clips.add (juce::var (entry.release()));
    }

    auto workspace = std::make_unique<juce::DynamicObject>();
    workspace->setProperty ("localClips", clips);
    const auto tree = stateTree ({ { "workspace", juce::JSON::toString (juce::var (workspace.release())) } });

    const auto outcome = ChildSave::of (session, blobOf (tree), mebibyte).run();
    EXPECT_FALSE (outcome.killed);
    EXPECT_EQ (outcome.message, GetParam().outcome != nullptr ? juce::String (GetParam().outcome)
                                                              : "Could not write \"" + session.getFullPathName() + "\": File too large.");
    EXPECT_FALSE (session.exists());
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionSaveSizes, testing::ValuesIn (sizeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// A save over an existing session that is killed part-way, or whose medium changes while it
// runs, leaves the old session whole.
class SessionSaveInterrupted : public SessionFolders
{
protected:
    void SetUp() override
    {
        SessionFolders::SetUp();
        const teqo::ScopedTrustedMediaFolder trusted (sources);
        old = stateTree ({ { "userRecordingFilePath", writeWav (sources.getChildFile ("old.wav"), 9).getFullPathName() } });
        ASSERT_TRUE (save (old).wasOk());

        // Two media of half a mebibyte each.
        const auto first = writeWav (sources.getChildFile ("first.wav"), 1, 262'144);
        const auto second = writeWav (sources.getChildFile ("second.wav"), 2, 262'144);
        next = stateTree ({ { "userRecordingFilePath", first.getFullPathName() }, { "processedRecordingFilePath", second.getFullPathName() } });
    }

    void expectOldSessionWhole()
    {
        media.deleteRecursively();
        const auto opened = loadedTree (session);
        EXPECT_EQ (juce::File (opened["userRecordingFilePath"].toString()).getSize(), sources.getChildFile ("old.wav").getSize());
        EXPECT_FALSE (opened.hasProperty ("processedRecordingFilePath"));
    }

    juce::ValueTree old, next;
};

TEST_F (SessionSaveInterrupted, AKilledSaverLeavesTheOldSessionWhole)
{
    struct Kill
    {
        const char* moment;
        ChildSave save;
    };

    for (const auto& kill : { Kill { "mid-media", ChildSave::of (session, blobOf (next), 64 * 1024, true) },
                              Kill { "mid-re-check", ChildSave::of (session, blobOf (next), 0, false, "recheck", 2) },
                              Kill { "before the rename", ChildSave::of (session, blobOf (next), 0, false, "rename", 2) } })
    {
        SCOPED_TRACE (kill.moment);
        const auto outcome = kill.save.run();
        EXPECT_TRUE (outcome.killed);
        EXPECT_TRUE (outcome.message.isEmpty());
        expectOldSessionWhole();
    }
}

TEST_F (SessionSaveInterrupted, AMediumThatChangesWhileSavingFailsTheSave)
{
    const auto medium = sources.getChildFile ("first.wav");
    auto changed = false;

    const auto result = StandaloneSessionFile::save (session, blobOf (next), [&]
    {
        // Once the archive is written (its temporary file is there), the medium grows.
        if (! changed && root.getNumberOfChildFiles (juce::File::findFiles, ".song.teqosession.*") == 1)
        {
            changed = true;
            juce::FileOutputStream (medium).writeByte (1);
        }

        return true;
    });

    EXPECT_TRUE (changed);
    EXPECT_EQ (result.getErrorMessage(), "Session audio changed while saving. Please save again.");
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
    expectOldSessionWhole();
}

TEST_F (SessionSaveInterrupted, AStopBeforeTheRenameCancelsTheSave)
{
    int calls = 0;
    const auto result = StandaloneSessionFile::save (session, blobOf (next), [&] { return ++calls <= 4; });
    EXPECT_EQ (calls, 5) << "two paths, two re-checks, then the last check";
    EXPECT_EQ (result.getErrorMessage(), "Session save cancelled.");
    expectOldSessionWhole();
}

TEST_F (SessionSaveInterrupted, ATargetThatCannotBeRenamedOverIsLeftAlone)
{
    const auto folderTarget = root.getChildFile ("folder.teqosession");
    ASSERT_TRUE (folderTarget.getChildFile ("inside").create());
    const auto result = StandaloneSessionFile::save (folderTarget, blobOf (next), keepGoing);
    EXPECT_EQ (result.getErrorMessage(), "Could not replace the session file. Your previous saved file is unchanged.");
    EXPECT_TRUE (folderTarget.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles, ".folder.teqosession.*"), 0) << "the temporary file is removed";
}

//==============================================================================
// What a load refuses, and what it reads back.
using SessionLoads = SessionFolders;

TEST_F (SessionLoads, RefusesAFileLargerThanTheLimitBeforeOpeningIt)
{
    for (const auto& [size, expected] : { std::pair<juce::int64, const char*> { 2'281'701'377, "Choose an available TEQO session file up to 2 GB." },
                                          std::pair<juce::int64, const char*> { 2'281'701'376, "This session is incomplete." } })
    {
        sparseFile (session, size);
        StandaloneSessionFile::Loaded loaded;
        EXPECT_EQ (load (loaded, session).getErrorMessage(), expected) << size;
    }

    StandaloneSessionFile::Loaded loaded;
    EXPECT_EQ (load (loaded, root).getErrorMessage(), "Choose an available TEQO session file up to 2 GB.");
    EXPECT_EQ (load (loaded, juce::File()).getErrorMessage(), "Choose an available TEQO session file up to 2 GB.");
}

TEST_F (SessionLoads, ReadsFourThousandNinetyEightEntriesAndRefusesOneMore)
{
    const auto state = xmlOf (stateTree());
    std::vector<RawEntry> entries;

    for (int i = 0; i < 4096; ++i)
    {
        const juce::uint16 bytes = (juce::uint16) i;
        entries.push_back (mediaEntry (juce::MemoryBlock (&bytes, sizeof (bytes))));
    }

    const auto archive = sessionArchive (state, entries);
    session.replaceWithData (archive.getData(), archive.getSize());
    StandaloneSessionFile::Loaded loaded;
    ASSERT_TRUE (load (loaded, session).wasOk());
    EXPECT_EQ (media.getNumberOfChildFiles (juce::File::findFiles), 4096);

    entries.push_back (mediaEntry (bytesOf ("one more")));
    const auto tooMany = sessionArchive (state, entries);
    session.replaceWithData (tooMany.getData(), tooMany.getSize());
    EXPECT_EQ (load (loaded, session).getErrorMessage(), "This session contains too many files.");
    EXPECT_TRUE (loaded.state.isEmpty());
}

TEST_F (SessionLoads, ASecondLoadExtractsNothingAndLeavesNoStagingFolder)
{
    const auto bytes = teqo::test::encodeAudio ("wav", teqo::test::testSignal (1, 441), 44100.0, 16);
    const auto entry = mediaEntry (bytes);
    const auto state = xmlOf (stateTree ({ { "userRecordingFilePath", "teqo-media:" + entry.name } }));
    const auto archive = sessionArchive (state, { entry });
    session.replaceWithData (archive.getData(), archive.getSize());

    const auto first = loadedTree (session);
    const juce::File local (first["userRecordingFilePath"].toString());
    EXPECT_EQ (local, media.getChildFile (entry.name.substring (6)));
    EXPECT_EQ (first["standaloneSessionMedia"].toString(), "") << "a marker only with both recording paths";

    // The same name and size with other bytes: a load that extracted again would find them damaged.
    auto damaged = entry;
    damaged.data.fillWith (7);
    auto withDamage = rawZip ({ damaged, { "state.xml", state, true }, { "manifest.json", bytesOf (manifestFor (state, { entry })), true } });
    session.replaceWithData (withDamage.getData(), withDamage.getSize());

    EXPECT_EQ (loadedTree (session)["userRecordingFilePath"].toString(), local.getFullPathName());
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");

    // Without the local copy the damage shows.
    local.deleteFile();
    StandaloneSessionFile::Loaded loaded;
    EXPECT_EQ (load (loaded, session).getErrorMessage(), "Session audio is damaged.");
    EXPECT_FALSE (local.exists());
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
}

//==============================================================================
// Archives made to hurt: each is refused with its own text, places nothing outside the media
// folder and leaves the loaded state empty.
struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock()> archive;
    const char* failure;
};

void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.name; }

juce::MemoryBlock withExtraEntry (const juce::String& name)
{
    const auto state = xmlOf (stateTree());
    const auto extra = RawEntry { name, bytesOf ("x") };
    return rawZip ({ extra, { "state.xml", state, true }, { "manifest.json", bytesOf (manifestFor (state, { extra })), true } });
}

juce::MemoryBlock withStateText (const juce::String& xml)
{
    return sessionArchive (bytesOf (xml), {});
}

juce::MemoryBlock withTakeState (const juce::String& count)
{
    auto tree = stateTree();
    withTakes (tree, { clip ("t", takeState ("t")) });
    tree.getChildWithName ("capturedClips").getChild (0).setProperty ("state", count + "AAAA", nullptr);
    return sessionArchive (xmlOf (tree), {});
}

juce::String nested (const juce::String& open, const juce::String& close, int depth, const juce::String& inner)
{
    return juce::String::repeatedString (open, depth) + inner + juce::String::repeatedString (close, depth);
}

const std::vector<HostileCase> hostileCases {
    { "ClimbingName", [] { return withExtraEntry ("media/../../x"); }, "This session archive is invalid." },
    { "AbsoluteName", [] { return withExtraEntry ("/tmp/x"); }, "This session archive is invalid." },
    { "Backslash", [] { return withExtraEntry ("media\\" + juce::String::repeatedString ("a", 64) + ".wav"); }, "This session archive is invalid." },
    { "TextUnderMedia", [] { return withExtraEntry ("media/notes.txt"); }, "This session archive is invalid." },
    { "NameEndingInABrokenSequence", []
      {
          // Both copies of the name end in the first byte of a four-byte sequence.
          const auto name = "media/" + juce::String::repeatedString ("a", 64) + ".wav";
          auto archive = withExtraEntry (name);
          auto* bytes = static_cast<char*> (archive.getData());
          const auto* end = bytes + archive.getSize();

          for (auto* at = std::search (bytes, bytes + archive.getSize(), name.toRawUTF8(), name.toRawUTF8() + name.length()); at != end;
               at = std::search (at + 1, bytes + archive.getSize(), name.toRawUTF8(), name.toRawUTF8() + name.length()))
              at[name.length() - 1] = (char) 0xf0;

          return archive;
      }, "This session archive is invalid." },
    { "LinkEntry", []
      {
          const auto state = xmlOf (stateTree());
          auto link = mediaEntry (bytesOf ("/etc/passwd"));
          link.link = true;
          return rawZip ({ link, { "state.xml", state, true }, { "manifest.json", bytesOf (manifestFor (state, { link })), true } });
      }, "This session archive is invalid." },
    { "StateTwice", []
      {
          const auto state = xmlOf (stateTree());
          return rawZip ({ { "state.xml", state }, { "state.xml", state }, { "manifest.json", bytesOf (manifestFor (state, {})) } });
      }, "This session archive is invalid." },
    { "DeflateLongerThanItsSize", []
      {
          const auto state = xmlOf (stateTree());
          return rawZip ({ { "state.xml", state, true, (juce::uint32) state.getSize() - 10 },
                           { "manifest.json", bytesOf (manifestFor (state, {})), true } });
      }, "This session version or its settings are invalid." },
    { "DeflateShorterThanItsSize", []
      {
          const auto state = xmlOf (stateTree());
          return rawZip ({ { "state.xml", state, true, (juce::uint32) state.getSize() + 10 },
                           { "manifest.json", bytesOf (manifestFor (state, {})), true } });
      }, "This session is incomplete." },
    { "ExpandsBeyondTheLimit", []
      {
          const auto state = xmlOf (stateTree());
          return rawZip ({ { "state.xml", state, true, 0xffffffffu }, { "manifest.json", bytesOf (manifestFor (state, {})), true } });
      }, "This session expands beyond the supported size." },
    { "NotAnArchive", [] { return bytesOf ("plain text"); }, "This session is incomplete." },
    { "DirectoryFromTheFirstByte", []
      {
          // An end record whose directory starts at 0: the reader would take every byte into memory.
          juce::MemoryBlock archive (9 << 20, true);
          juce::MemoryOutputStream out (archive, true);
          out.writeInt (0x06054b50);
          out.writeShort (0);
          out.writeShort (0);
          out.writeShort (1);
          out.writeShort (1);
          out.writeInt (0);
          out.writeInt (0);
          out.writeShort (0);
          out.flush();
          return archive;
      }, "This session archive is invalid." },
    { "StateTextNotInTheManifest", []
      {
          const auto state = xmlOf (stateTree());
          return rawZip ({ { "state.xml", xmlOf (stateTree ({ { "voice", "x" } })) }, { "manifest.json", bytesOf (manifestFor (state, {})) } });
      }, "This session version or its settings are invalid." },
    { "BillionLaughs", []
      {
          juce::String xml ("<?xml version=\"1.0\"?><!DOCTYPE TeqoParameters [<!ENTITY a \"ha\">");
          for (int i = 1; i < 10; ++i)
              xml << "<!ENTITY " << juce::String::charToString ((juce::juce_wchar) ('a' + i)) << " \""
                  << juce::String::repeatedString ("&" + juce::String::charToString ((juce::juce_wchar) ('a' + i - 1)) + ";", 10) << "\">";
          xml << "]><TeqoParameters voice=\"&j;\"/>";
          return withStateText (xml);
      }, "This is not a TEQO standalone session." },
    { "AMillionNestedElements", [] { return withStateText ("<TeqoParameters>" + nested ("<a>", "</a>", 1'000'000, "") + "</TeqoParameters>"); },
      "This is not a TEQO standalone session." },
    { "AnotherRoot", [] { return withStateText ("<teqoparameters/>"); }, "This is not a TEQO standalone session." },
    { "AMillionNestedArraysInTheManifest", []
      {
          const auto state = xmlOf (stateTree());
          return rawZip ({ { "state.xml", state, true }, { "manifest.json", bytesOf (nested ("[", "]", 1'000'000, "")), true } });
      }, "This session version or its settings are invalid." },
    { "AMillionNestedArraysInTheState", []
      { return sessionArchive (xmlOf (stateTree ({ { "workspace", nested ("[", "]", 1'000'000, "1") } })), {}); },
      "This session contains too many nested settings." },
    { "NegativeTakeCount", [] { return withTakeState ("-1."); }, "This session contains an invalid clip." },
    { "HugeTakeCount", [] { return withTakeState ("2000000000."); }, "This session contains an invalid clip." },
    { "MediaListShort", []
      {
          const auto state = xmlOf (stateTree());
          const auto entry = mediaEntry (bytesOf ("abc"));
          return rawZip ({ entry, { "state.xml", state }, { "manifest.json", bytesOf (manifestFor (state, {})) } });
      }, "This session's audio index is incomplete." },
    { "MediaListNamesOneEntryTwice", []
      {
          const auto state = xmlOf (stateTree());
          const auto a = mediaEntry (bytesOf ("abc")), b = mediaEntry (bytesOf ("def"));
          return rawZip ({ a, b, { "state.xml", state }, { "manifest.json", bytesOf (manifestFor (state, { a, a })) } });
      }, "A session audio entry is invalid." },
    { "ReferenceOutsideTheSession", []
      { return sessionArchive (xmlOf (stateTree ({ { "userRecordingFilePath", "/etc/passwd" } })), {}); },
      "A session audio reference is missing or external." },
    { "AudioThatDoesNotDecode", []
      {
          const auto entry = mediaEntry (bytesOf ("not audio"));
          return sessionArchive (xmlOf (stateTree ({ { "userRecordingFilePath", "teqo-media:" + entry.name } })), { entry });
      }, "A session audio file cannot be decoded safely." },
};

class HostileSessions : public SessionFolders, public testing::WithParamInterface<HostileCase> {};

TEST_P (HostileSessions, AreRefusedWithTheirTextAndPlaceNothingOutside)
{
    const auto archive = GetParam().archive();
    session.replaceWithData (archive.getData(), archive.getSize());

    StandaloneSessionFile::Loaded loaded;
    loaded.state.setSize (4);
    EXPECT_EQ (load (loaded, session).getErrorMessage(), GetParam().failure);
    EXPECT_TRUE (loaded.state.isEmpty());
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Cases, HostileSessions, testing::ValuesIn (hostileCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (SessionMediaNames, AcceptOnlyDigestAndPlainExtension)
{
    const auto digest = juce::String::repeatedString ("0123456789abcdef", 4);
    const struct
    {
        juce::String name;
        bool valid;
    } cases[] {
        { "media/" + digest + ".wav", true },
        { "media/" + digest + ".abcdefgh", true },
        { "media/" + digest + ".mp3", true },
        { "media/" + digest + ".abcdefghi", false },
        { "media/" + digest + ".tar.gz", false },
        { "media/" + digest + ".WAV", false },
        { "media/" + digest.toUpperCase() + ".wav", false },
        { "media/" + digest + ".", false },
        { "media/" + digest, false },
        { "media/" + digest.dropLastCharacters (1) + ".wav", false },
        { "media/" + digest + "0.wav", false },
        { "Media/" + digest + ".wav", false },
        { "media\\" + digest + ".wav", false },
        { "media/" + digest + ".w\\v", false },
        { "media/../" + digest.substring (3) + ".wav", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StandaloneSessionFile::validMediaName (c.name), c.valid) << c.name;
}
} // namespace
