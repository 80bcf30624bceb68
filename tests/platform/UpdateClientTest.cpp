#include "platform/UpdateClient.h"
#include "tests/support/ChildTestProcess.h"
#include "tests/support/TestSupport.h"
#include "utilities/NamedProcessLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo::updates
{
namespace
{
juce::File makeScript (const juce::File& file, const juce::String& body)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}

// The /proc folders of the processes that run `program`, compared as the kernel names it.
juce::Array<juce::File> processesRunning (const juce::File& program)
{
    char resolved[PATH_MAX];

    if (::realpath (program.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    juce::Array<juce::File> found;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "*"))
        if (entry.getFileName().containsOnly ("0123456789") && entry.getChildFile ("exe").getLinkedTarget() == juce::File (resolved))
            found.add (entry);

    return found;
}

// A machine whose components and markers live in the test's own folder.
Installation testMachine()
{
    const auto root = teqo::test::temporaryHome().getChildFile ("machine");
    root.getChildFile ("markers").createDirectory();

    Installation machine;
    machine.standalone = root.getChildFile ("opt/teqo/getTEQO");
    machine.vst3 = root.getChildFile ("lib/vst3/TEQO.vst3");
    machine.markerFolder = root.getChildFile ("markers");
    machine.stateFolder = root.getChildFile ("state");
    return machine;
}

//==============================================================================
TEST (UpdateInstallation, KnowsOnlyThisPlatformsComponents)
{
    const Installation machine;
    EXPECT_EQ (machine.installedComponent ("Standalone"), juce::File ("/opt/teqo/getTEQO"));
    EXPECT_EQ (machine.installedComponent ("VST3"), juce::File ("/usr/local/lib/vst3/TEQO.vst3"));
    EXPECT_EQ (machine.installedComponent ("AU"), juce::File());
    EXPECT_EQ (machine.installedComponent ("AAX"), juce::File());

    EXPECT_EQ (machine.componentAt (juce::File ("/opt/teqo/getTEQO")), "Standalone");
    EXPECT_EQ (machine.componentAt (juce::File ("/usr/local/lib/vst3/TEQO.vst3")), "VST3");
    EXPECT_EQ (machine.componentAt (juce::File ("/home/someone/build/getTEQO")), "");
    EXPECT_EQ (machine.componentAt (juce::File ("/opt/teqo/GETTEQO")), "") << "paths compare as the file system does";
    EXPECT_EQ (machine.hostMarker ("VST3"), teqo::userLockFolder().getChildFile (".com.teqo.update.VST3.lock"))
        << "in the user's own folder, where no other user can plant or hold it";
}

TEST (UpdateInstallation, ABuiltCopyIsNoInstalledComponent)
{
    EXPECT_EQ (installedModuleComponent(), "");
    EXPECT_EQ (helperSource().getFileName(), "TeqoUpdater");
}

TEST (UpdateInstallation, TheRunningProgramIsTheOneTheKernelStartedWhateverItsArgumentZero)
{
    // Whoever starts a program chooses its argument zero freely.
    const auto run = teqo::test::runChildTest ("UpdateInstallation.DISABLED_ReportTheRunningProgram", {}, 60000,
                                               "/nowhere/getTEQO");
    ASSERT_TRUE (run.completed);

    const auto program = juce::File ("/proc/self/exe").getLinkedTarget();
    EXPECT_EQ (run.reports, (juce::StringArray { program.getFullPathName(), program.getSiblingFile ("TeqoUpdater").getFullPathName(),
                                                 program.getFullPathName() }));
}

TEST (UpdateInstallation, DISABLED_ReportTheRunningProgram)
{
    teqo::test::reportToParent (runningBundle().getFullPathName());
    teqo::test::reportToParent (helperSource().getFullPathName());
    teqo::test::reportToParent (UpdateHost::current().hostExecutable.getFullPathName());
    teqo::test::completeChildTest();
}

//==============================================================================
TEST (UpdateHostMarker, IsHeldSharedByEveryHost)
{
    const auto machine = testMachine();

    EXPECT_TRUE (retainHostMarker (machine, "Standalone"));
    EXPECT_TRUE (retainHostMarker (machine, "Standalone")) << "a second host shares the marker";

    const auto marker = machine.hostMarker ("Standalone");
    ASSERT_TRUE (marker.existsAsFile());
    struct stat status {};
    ASSERT_EQ (::stat (marker.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u);

    // Held shared: an exclusive lock is refused while this process lives.
    const auto other = ::open (marker.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE (::flock (other, LOCK_EX | LOCK_NB), 0);
    ::close (other);
}

TEST (UpdateHostMarker, RefusesUnknownKindsAndUntrustworthyFiles)
{
    const auto machine = testMachine();
    EXPECT_FALSE (retainHostMarker (machine, "AU"));
    EXPECT_FALSE (retainHostMarker (machine, "standalone")) << "kinds compare exactly";

    // A symbolic link in place of the marker.
    const auto target = machine.markerFolder.getChildFile ("elsewhere");
    target.create();
    ASSERT_TRUE (target.createSymbolicLink (machine.hostMarker ("Standalone"), true));
    EXPECT_FALSE (retainHostMarker (machine, "Standalone"));

    // A marker with a second hard link.
    const auto marker = machine.hostMarker ("VST3");
    marker.create();
    ASSERT_EQ (::link (marker.getFullPathName().toRawUTF8(),
                       machine.markerFolder.getChildFile ("second-link").getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (retainHostMarker (machine, "VST3"));

    // A pipe in place of the marker: refused at once, never waited on.
    auto piped = machine;
    piped.markerFolder = machine.markerFolder.getChildFile ("piped");
    ASSERT_TRUE (piped.markerFolder.createDirectory());
    ASSERT_EQ (::mkfifo (piped.hostMarker ("Standalone").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (retainHostMarker (piped, "Standalone"));

    // A marker of another user.
    if (::geteuid() == 0)
    {
        const auto foreign = piped.hostMarker ("VST3");
        ASSERT_TRUE (foreign.create());
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_FALSE (retainHostMarker (piped, "VST3"));
    }
}

TEST (UpdateHostMarker, RefusesAMarkerLockedExclusivelyBySomeoneElse)
{
    auto machine = testMachine();
    machine.markerFolder = machine.markerFolder.getChildFile ("foreign");
    machine.markerFolder.createDirectory();
    const auto marker = machine.hostMarker ("VST3");
    marker.create();

    const auto foreign = ::open (marker.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ (::flock (foreign, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE (retainHostMarker (machine, "VST3"));
    ::close (foreign);
}

//==============================================================================
struct PreferenceCase
{
    const char* name;
    const char* fileText; // nullptr: no file
    bool expected;
};

void PrintTo (const PreferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<PreferenceCase> preferenceCases {
    { "MissingFileIsOn", nullptr, true },
    { "On", R"({"automaticDownloads": true})", true },
    { "Off", R"({"automaticDownloads": false})", false },
    { "TextTrueIsOff", "true", false },
    { "MissingKeyIsOff", R"({"other": 1})", false },
    { "NumberIsOff", R"({"automaticDownloads": 1})", false },
    { "UnreadableIsOff", "{not json", false },
};

class AutomaticDownloadsPreference : public testing::TestWithParam<PreferenceCase> {};

TEST_P (AutomaticDownloadsPreference, Reads)
{
    const auto folder = teqo::test::temporaryHome().getChildFile ("state");
    folder.createDirectory();

    if (GetParam().fileText != nullptr)
        folder.getChildFile ("preferences.json").replaceWithText (GetParam().fileText);

    EXPECT_EQ (automaticUpdatesEnabled (folder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Files, AutomaticDownloadsPreference, testing::ValuesIn (preferenceCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AutomaticDownloadsPreference, WritingKeepsOtherKeysWithCrlfLines)
{
    const auto folder = teqo::test::temporaryHome().getChildFile ("a/b/Updates");
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("preferences.json").replaceWithText (R"({"channel": "beta", "automaticDownloads": true})");

    ASSERT_TRUE (writeAutomaticDownloads (folder, false));

    const auto text = folder.getChildFile ("preferences.json").loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_EQ (juce::JSON::parse (text).getProperty ("channel", {}), juce::var ("beta"));
    EXPECT_FALSE (automaticUpdatesEnabled (folder));
}

TEST (AutomaticDownloadsPreference, WritingCreatesTheFolderAndGivesUpWhenTheLockIsHeld)
{
    const auto folder = teqo::test::temporaryHome().getChildFile ("new/Updates");
    ASSERT_TRUE (writeAutomaticDownloads (folder, true));
    EXPECT_TRUE (automaticUpdatesEnabled (folder));

    const auto expectedName = "com.teqo.update.preferences." + juce::String::toHexString (folder.getFullPathName().hashCode64());
    EXPECT_EQ (preferencesLockName (folder), expectedName);

    const teqo::ScopedNamedProcessLock held (preferencesLockName (folder), 0);
    ASSERT_TRUE (held.isLocked());

    bool written = true;
    std::thread writer ([&] { written = writeAutomaticDownloads (folder, false); });
    writer.join();

    EXPECT_FALSE (written) << "another holder of the lock (here, in this very process) keeps the file";
    EXPECT_TRUE (automaticUpdatesEnabled (folder));
}

//==============================================================================
// Operations that record what the thread does with a preference file it keeps in memory.
// The first read can be held, so that changes queue up for one pass.
struct RecordingOperations
{
    std::mutex lock;
    bool file = true;
    bool failWrites = false;
    std::vector<bool> writes;
    std::vector<bool> launches;
    int eventReports = 0;
    juce::WaitableEvent gate { true };

    RecordingOperations() { gate.signal(); }

    teqo::updates::UpdateClient::Operations operations()
    {
        UpdateClient::Operations result;
        result.readAutomaticDownloads = [this]
        {
            gate.wait (5000);
            const std::scoped_lock guard (lock);
            return file;
        };
        result.writeAutomaticDownloads = [this] (bool wanted)
        {
            const std::scoped_lock guard (lock);
            writes.push_back (wanted);

            if (! failWrites)
                file = wanted;

            return ! failWrites;
        };
        result.launchUpdater = [this] (bool checkNow)
        {
            const std::scoped_lock guard (lock);
            launches.push_back (checkNow);
        };
        result.reportEvents = [this]
        {
            const std::scoped_lock guard (lock);
            ++eventReports;
        };
        return result;
    }

    template <typename Condition>
    bool waitFor (Condition condition)
    {
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            {
                const std::scoped_lock guard (lock);
                if (condition())
                    return true;
            }
            juce::Thread::sleep (10);
        }
        return false;
    }
};

TEST (UpdateClientThread, AppliesTwoQuickChangesInOrderAndLaunchesOnceWithCheckNow)
{
    RecordingOperations recorder;
    recorder.gate.reset();
    UpdateClient updateClient (recorder.operations());
    ASSERT_TRUE (updateClient.isRunning());

    std::vector<bool> completions;
    std::mutex completionLock;
    const auto complete = [&] (bool written) { const std::scoped_lock guard (completionLock); completions.push_back (written); };

    updateClient.setAutomaticDownloads (false, complete);
    EXPECT_FALSE (updateClient.cachedAutomaticDownloads()) << "the wanted value shows at once";
    updateClient.setAutomaticDownloads (true, complete);
    recorder.gate.signal();

    ASSERT_TRUE (recorder.waitFor ([&] { return ! recorder.launches.empty(); }));

    // A check queued after the pass runs in a pass of its own: once it has launched, the first
    // pass has done all it was going to do.
    updateClient.requestCheck();
    ASSERT_TRUE (recorder.waitFor ([&] { return recorder.eventReports == 1 && recorder.launches.size() >= 2; }));

    const std::scoped_lock guard (recorder.lock);
    EXPECT_EQ (recorder.writes, (std::vector<bool> { false, true }));
    EXPECT_EQ (recorder.launches, (std::vector<bool> { true, false })) << "one launch with check-now, then the check's own";
    EXPECT_TRUE (updateClient.cachedAutomaticDownloads());
    const std::scoped_lock completionGuard (completionLock);
    EXPECT_EQ (completions, (std::vector<bool> { true, true }));
}

TEST (UpdateClientThread, AFailedWriteLeavesTheCachedValueAsTheFileSays)
{
    RecordingOperations recorder;
    recorder.file = false;
    recorder.failWrites = true;
    UpdateClient updateClient (recorder.operations());

    std::atomic<int> completion { -1 };
    updateClient.setAutomaticDownloads (true, [&] (bool written) { completion = written ? 1 : 0; });

    ASSERT_TRUE (recorder.waitFor ([&] { return completion.load() != -1; }));
    EXPECT_EQ (completion.load(), 0);
    ASSERT_TRUE (recorder.waitFor ([&] { return ! updateClient.cachedAutomaticDownloads(); }));

    const std::scoped_lock guard (recorder.lock);
    EXPECT_TRUE (recorder.launches.empty());
}

TEST (UpdateClientThread, ACheckWithDownloadsOffReportsEventsButLaunchesNothing)
{
    RecordingOperations recorder;
    recorder.file = false;
    UpdateClient updateClient (recorder.operations());

    updateClient.requestCheck();
    ASSERT_TRUE (recorder.waitFor ([&] { return recorder.eventReports == 1; }));

    // A change queued after the check completes in a later pass: by then the check's pass has
    // done all it was going to do.
    std::atomic<bool> passed { false };
    updateClient.setAutomaticDownloads (false, [&] (bool) { passed = true; });
    ASSERT_TRUE (recorder.waitFor ([&] { return passed.load(); }));

    const std::scoped_lock guard (recorder.lock);
    EXPECT_TRUE (recorder.launches.empty());
}

TEST (UpdateClientThread, ACheckWithDownloadsOnLaunchesWithoutCheckNow)
{
    RecordingOperations recorder;
    UpdateClient updateClient (recorder.operations());

    updateClient.requestCheck();
    ASSERT_TRUE (recorder.waitFor ([&] { return ! recorder.launches.empty(); }));

    const std::scoped_lock guard (recorder.lock);
    EXPECT_EQ (recorder.launches, (std::vector<bool> { false }));
}

TEST (UpdateClientThread, ACheckInThePassOfASwitchOffStartsNothing)
{
    RecordingOperations recorder;
    recorder.gate.reset();
    UpdateClient updateClient (recorder.operations());

    updateClient.setAutomaticDownloads (false, {});
    updateClient.requestCheck();
    recorder.gate.signal();

    ASSERT_TRUE (recorder.waitFor ([&] { return recorder.writes.size() == 1 && recorder.eventReports == 1; }));

    // A later change completes in a later pass, after everything of this one.
    std::atomic<bool> passed { false };
    updateClient.setAutomaticDownloads (false, [&] (bool) { passed = true; });
    ASSERT_TRUE (recorder.waitFor ([&] { return passed.load(); }));

    const std::scoped_lock guard (recorder.lock);
    EXPECT_TRUE (recorder.launches.empty());
    EXPECT_FALSE (updateClient.cachedAutomaticDownloads());
}

TEST (UpdateClientThread, EndsWhileANeverEndingUpdaterRuns)
{
    const auto folder = teqo::test::temporaryHome().getChildFile ("stuck");
    const auto pidFile = folder.getChildFile ("pid");
    const auto updater = makeScript (folder.getChildFile ("TeqoUpdater"),
                                     "echo $$ > '" + pidFile.getFullPathName() + "'\nexec sleep 600");

    RecordingOperations recorder;
    auto operations = recorder.operations();
    std::atomic<bool> launched { false };
    operations.launchUpdater = [&] (bool) { launched = true; launchDetached (updater, {}); };

    auto updateClient = std::make_unique<UpdateClient> (std::move (operations));
    updateClient->requestCheck();
    // The shell makes the file before it writes its line into it.
    ASSERT_TRUE (recorder.waitFor ([&] { return launched.load() && pidFile.loadFileAsString().endsWith ("\n"); }));

    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);

    // Ending the client must not wait for the updater; if it does, ending the updater frees it.
    auto ended = std::async (std::launch::async, [&updateClient] { updateClient.reset(); });
    const auto endedWhileUpdaterRuns = ended.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    EXPECT_TRUE (endedWhileUpdaterRuns);
    EXPECT_EQ (::kill (pid, 0), 0) << "the updater is left to run";
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

//==============================================================================
struct LaunchFixture : testing::Test
{
    juce::File folder = teqo::test::temporaryHome().getChildFile ("launch");
    juce::File record = folder.getChildFile ("argv");

    UpdateHost registeredHost()
    {
        UpdateHost host;
        host.componentKind = "Standalone";
        host.registered = true;
        host.stateFolder = folder.getChildFile ("state");
        host.updater = makeScript (folder.getChildFile ("Resources/TeqoUpdater"),
                                   "printf '%s\\n' \"$0\" \"$@\" > '" + record.getFullPathName() + "'");
        host.hostExecutable = juce::File ("/opt/teqo/getTEQO");
        return host;
    }

    juce::StringArray recordedArguments() const
    {
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        return lines;
    }
};

TEST_F (LaunchFixture, StartsTheUpdaterWithItsCommandLineAndTheCheckNowMarker)
{
    const auto host = registeredHost();
    launchUpdater (host, true);

    EXPECT_EQ (host.stateFolder.getChildFile ("check-now").loadFileAsString(), "check");
    EXPECT_EQ (recordedArguments(), (juce::StringArray { host.updater.getFullPathName(), "--teqo-detach", "--bootstrap",
                                                         "--host-executable", "/opt/teqo/getTEQO" }));
}

TEST_F (LaunchFixture, AnUninstalledOrUnregisteredCopyNeverLaunchesNorMarks)
{
    for (const auto registered : { true, false })
    {
        auto host = registeredHost();
        host.registered = registered;
        host.componentKind = registered ? "" : "Standalone";

        launchUpdater (host, true);
        reportEvents (host);

        EXPECT_FALSE (host.stateFolder.getChildFile ("check-now").exists());
        EXPECT_FALSE (record.exists());
    }
}

TEST_F (LaunchFixture, DownloadsOffOrAMissingUpdaterLaunchNothing)
{
    auto host = registeredHost();
    ASSERT_TRUE (writeAutomaticDownloads (host.stateFolder, false));
    launchUpdater (host, false);
    EXPECT_FALSE (record.exists());

    ASSERT_TRUE (writeAutomaticDownloads (host.stateFolder, true));
    host.updater = folder.getChildFile ("Resources");
    launchUpdater (host, false);
    EXPECT_FALSE (record.exists());
}

TEST_F (LaunchFixture, ReportsOnlyWhenEventsWait)
{
    const auto host = registeredHost();
    const auto events = host.stateFolder.getChildFile ("events");
    events.getChildFile ("nested/old.json").create();
    events.getChildFile ("note.txt").create();

    reportEvents (host);
    EXPECT_FALSE (record.exists()) << "only *.json directly in the events folder count";

    events.getChildFile ("update-available.json").create();
    reportEvents (host);
    EXPECT_EQ (recordedArguments(), (juce::StringArray { host.updater.getFullPathName(), "--teqo-detach", "--report-events" }));
}

//==============================================================================
// The updater started for a host that runs: a copy of sleep under a name of its own, which the
// test ends when it wants the updater to see its host go.
struct TeqoUpdaterWithItsHost : testing::Test
{
    juce::File folder = teqo::test::temporaryHome().getChildFile ("host");
    juce::File host = folder.getChildFile ("fake-host");
    juce::ChildProcess hostProcess;

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (juce::File ("/bin/sleep").copyFileTo (host));
        host.setExecutePermission (true);
        ASSERT_TRUE (hostProcess.start (juce::StringArray { host.getFullPathName(), "600" }, 0));

        // The updater knows its host by the program a process runs: until the started child has
        // called exec, it runs this test program, and an updater started then finds no host.
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([this] { return ! processesRunning (host).isEmpty(); }, 10000))
            << "the host never started";
    }
};

TEST_F (TeqoUpdaterWithItsHost, DetachesAtOnceWhileItsChildWaitsForTheHost)
{
    const auto state = teqo::test::temporaryHome().getChildFile (".config/Teqo/Updates");
    ASSERT_TRUE (state.createDirectory());
    state.getChildFile ("check-now").replaceWithText ("check");

    // launchDetached waits for the updater's first process, which must end at once.
    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (launchDetached (juce::File (TEQO_UPDATER_PROGRAM), { "--bootstrap", "--host-executable", host.getFullPathName() }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);

    const auto lockHeld = [&]
    {
        const auto descriptor = ::open (state.getChildFile ("updater.lock").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        const auto held = descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) != 0;
        if (descriptor >= 0)
            ::close (descriptor);
        return held;
    };

    ASSERT_TRUE (teqo::test::runMessageLoopUntil (lockHeld, 5000)) << "the detached updater runs on";
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! state.getChildFile ("check-now").exists(); }, 5000));

    hostProcess.kill();
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! lockHeld(); }, 10000)) << "and ends after its host";
}

TEST_F (TeqoUpdaterWithItsHost, HoldsNothingOfTheHostButTheNullStreams)
{
    // A descriptor of this process that a careless start would hand on.
    const auto leaked = folder.getChildFile ("host-secret");
    ASSERT_TRUE (leaked.create());
    const auto leak = ::open (leaked.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (leak, 3);

    ASSERT_TRUE (launchDetached (juce::File (TEQO_UPDATER_PROGRAM), { "--bootstrap", "--host-executable", host.getFullPathName() }));
    ::close (leak);

    // The detached updater: the process of the updater program that waits for this host.
    const auto updater = juce::File (TEQO_UPDATER_PROGRAM).getLinkedTarget();
    const auto commandLineOf = [] (const juce::File& process)
    {
        juce::MemoryBlock bytes;
        process.getChildFile ("cmdline").loadFileAsData (bytes);
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (bytes[i] == 0)
                bytes[i] = '\n';
        return bytes.toString();
    };
    const auto detached = [&]
    {
        for (const auto& entry : processesRunning (updater))
            if (commandLineOf (entry).contains (host.getFullPathName()))
                return entry;

        return juce::File();
    };

    // Its descriptors, but for the moments in which it reads /proc to find its host.
    const auto descriptorsOf = [] (const juce::File& process)
    {
        juce::StringArray descriptors;
        for (const auto& descriptor : process.getChildFile ("fd").findChildFiles (juce::File::findFiles, false, "*"))
            if (const auto target = descriptor.getLinkedTarget().getFullPathName(); ! target.startsWith ("/proc"))
                descriptors.add (descriptor.getFileName() + " " + target);
        descriptors.sort (true);
        return descriptors.joinIntoString ("; ");
    };

    const auto lock = teqo::test::temporaryHome().getChildFile (".config/Teqo/Updates/updater.lock");
    juce::String descriptors;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        const auto process = detached();
        descriptors = process != juce::File() ? descriptorsOf (process) : juce::String();
        return descriptors.contains (lock.getFullPathName());
    }, 10000)) << descriptors;

    // The standard streams on /dev/null and its own lock, taken after the start: nothing else.
    EXPECT_EQ (descriptors, "0 /dev/null; 1 /dev/null; 2 /dev/null; 3 " + lock.getFullPathName());

    hostProcess.kill();
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return detached() == juce::File(); }, 10000)) << "and it ends after its host";
}

TEST (TeqoUpdaterProgram, RefusesAnIncompleteCommandLine)
{
    juce::ChildProcess updater;
    ASSERT_TRUE (updater.start (juce::StringArray { TEQO_UPDATER_PROGRAM, "--bootstrap" }));
    updater.waitForProcessToFinish (5000);
    EXPECT_EQ (updater.getExitCode(), 2u);
}
} // namespace
} // namespace teqo::updates
