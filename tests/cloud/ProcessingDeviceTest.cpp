#include "cloud/JobEventReports.h"
#include "cloud/ProcessingDevice.h"
#include "service/ServiceConfig.h"
#include "tests/support/LockHoldingProcess.h"
#include "tests/support/PrivateFiles.h"
#include "tests/support/TestSupport.h"
#include "utilities/NamedProcessLock.h"
#include "utilities/PrivateFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace teqo
{
namespace
{
using test::fileMode;
using test::LockHoldingProcess;
using test::ScopedUmask;

const juce::String validToken = juce::String::repeatedString ("0123456789abcdef", 4);
const juce::String otherToken = juce::String::repeatedString ("FEDCBA9876543210", 4);

void writeTokenFile (const juce::String& content)
{
    processingDeviceFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (processingDeviceFile().replaceWithText (content, false, false, nullptr));
}

juce::String uniqueLockName()
{
    return "teqo-test-lock-" + juce::Uuid().toString();
}

// Another thread of this process that holds a named lock until it is released.
class LockHoldingThread
{
public:
    explicit LockHoldingThread (const juce::String& lockName)
        : thread ([this, lockName] {
              const ScopedNamedProcessLock lock (lockName, 1000);
              held = lock.isLocked();
              while (! released)
                  juce::Thread::sleep (1);
          })
    {
        while (! held)
            juce::Thread::sleep (1);
    }

    ~LockHoldingThread() { release(); }

    void release()
    {
        released = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> released { false };

private:
    std::atomic<bool> held { false };
    std::thread thread;
};

//==============================================================================
TEST (NamedProcessLock, ThreadsOfOneProcessExcludeEachOther)
{
    const auto name = uniqueLockName();
    LockHoldingThread holder (name);

    EXPECT_FALSE (ScopedNamedProcessLock (name, 0).isLocked());
    EXPECT_FALSE (ScopedNamedProcessLock (name, 50).isLocked());

    holder.release();
    EXPECT_TRUE (ScopedNamedProcessLock (name, 0).isLocked());
}

TEST (NamedProcessLock, APolledWaitTakesALockFreedDuringItAndEndsWhenAskedToStop)
{
    const auto name = uniqueLockName();
    LockHoldingThread holder (name);

    int tries = 0;
    const ScopedNamedProcessLock polled (name, 10000, [&] {
        // The holder lets go after the third try.
        if (++tries == 3)
            holder.released = true;
        return false;
    });
    holder.release();
    EXPECT_TRUE (polled.isLocked());
    EXPECT_GE (tries, 3);

    std::thread ([&] {
        int asked = 0;
        const ScopedNamedProcessLock stopped (name, 10000, [&] { return ++asked > 2; });
        EXPECT_FALSE (stopped.isLocked());
        EXPECT_EQ (asked, 3) << "the wait ends at the first stop request, not at its time-out";
    }).join();
}

TEST (NamedProcessLock, AFailedAttemptInTheSameProcessKeepsTheHoldersLock)
{
    const auto name = uniqueLockName();
    const ScopedNamedProcessLock lock (name, 1000);
    ASSERT_TRUE (lock.isLocked());

    std::thread ([&] { EXPECT_FALSE (ScopedNamedProcessLock (name, 0).isLocked()); }).join();

    // The lock file's descriptor stays open, so another process still finds the lock taken.
    LockHoldingProcess other (name, 0);
    EXPECT_FALSE (other.waitUntilHeld());
}

TEST (NamedProcessLock, AnotherProcessHoldingTheLockKeepsThisOneOut)
{
    const auto name = uniqueLockName();
    LockHoldingProcess other (name);
    ASSERT_TRUE (other.waitUntilHeld());

    EXPECT_FALSE (ScopedNamedProcessLock (name, 0).isLocked());
    EXPECT_FALSE (ScopedNamedProcessLock (name, 100).isLocked());
}

//==============================================================================
struct DeviceReaderCase
{
    const char* label;
    juce::String content;
    juce::String expected;
};

void PrintTo (const DeviceReaderCase& c, std::ostream* os)
{
    *os << c.label;
}

class ProcessingDeviceReader : public ::testing::TestWithParam<DeviceReaderCase> {};

TEST_P (ProcessingDeviceReader, ReadsOnlyA64CharacterHexadecimalToken)
{
    writeTokenFile (GetParam().content);
    EXPECT_EQ (processingDeviceToken(), GetParam().expected);
    EXPECT_EQ (processingDeviceHeaderLine (processingDeviceToken()).isEmpty(), GetParam().expected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    Contents,
    ProcessingDeviceReader,
    ::testing::Values (DeviceReaderCase { "exact", validToken, validToken },
                       DeviceReaderCase { "lineEnd", validToken + "\n", validToken },
                       DeviceReaderCase { "blanks", "  " + validToken + " \r\n", validToken },
                       DeviceReaderCase { "upperCase", otherToken, otherToken },
                       DeviceReaderCase { "mixedCase", "aBcD" + validToken.substring (4), "aBcD" + validToken.substring (4) },
                       DeviceReaderCase { "short", validToken.dropLastCharacters (1), {} },
                       DeviceReaderCase { "long", validToken + "0", {} },
                       DeviceReaderCase { "notHex", validToken.replaceSection (10, 1, "g"), {} },
                       DeviceReaderCase { "innerBlank", validToken.replaceSection (10, 1, " "), {} },
                       DeviceReaderCase { "empty", {}, {} }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });

TEST (ProcessingDevice, AMissingFolderReadsAsNoTokenAndIsNotCreated)
{
    EXPECT_EQ (processingDeviceToken(), juce::String());
    EXPECT_FALSE (processingDeviceFile().getParentDirectory().exists());
}

TEST (ProcessingDevice, HeaderLineCarriesTheToken)
{
    EXPECT_EQ (processingDeviceHeaderLine (validToken), "X-Teqo-Processing-Device: " + validToken + "\r\n");
    EXPECT_EQ (processingDeviceHeaderLine ({}), juce::String());
}

//==============================================================================
class PrivateFileUnderUmask : public ::testing::TestWithParam<mode_t> {};

TEST_P (PrivateFileUnderUmask, TemporaryAndFinalFilesAreOwnerOnly)
{
    const ScopedUmask mask (GetParam());
    const auto folder = test::temporaryHome().getChildFile ("private");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    {
        // The writer's temporary file, while it is being written.
        AtomicFileWriter writer (folder.getChildFile ("token"), FileAccess::ownerOnly);
        ASSERT_TRUE (writer.write ("secret", 6));
        ASSERT_TRUE (writer.temporaryFile().existsAsFile());
        EXPECT_EQ (fileMode (writer.temporaryFile()), 0600);
    }

    ASSERT_TRUE (saveProcessingDevice (validToken));
    EXPECT_EQ (fileMode (processingDeviceFile()), 0600);
    EXPECT_EQ (processingDeviceFile().loadFileAsString(), validToken);

    // Replacing keeps the mode and leaves no temporary file behind.
    ASSERT_TRUE (saveProcessingDevice (otherToken));
    EXPECT_EQ (fileMode (processingDeviceFile()), 0600);
    // Hidden files count: the writer's temporary files are hidden.
    EXPECT_EQ (processingDeviceFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"),
               juce::Array<juce::File> { processingDeviceFile() });
}

INSTANTIATE_TEST_SUITE_P (Umasks,
                          PrivateFileUnderUmask,
                          ::testing::Values (mode_t (022), mode_t (000)),
                          [] (const auto& maskInfo) { return maskInfo.param == 0 ? "umask000" : "umask022"; });

TEST (ProcessingDevice, NoTokenOrTemporaryFileIsEverReadableByOthers)
{
    const ScopedUmask mask (0);
    const auto folder = processingDeviceFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    std::atomic<bool> writing { true };
    std::atomic<int> exposed { 0 }, seen { 0 };

    std::thread watcher ([&] {
        while (writing)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            {
                const auto mode = fileMode (entry.getFile());
                if (mode < 0)
                    continue; // replaced between listing and looking
                ++seen;
                if ((mode & 077) != 0)
                    ++exposed;
            }
        }
    });

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (saveProcessingDevice (i % 2 == 0 ? validToken : otherToken));

    writing = false;
    watcher.join();
    EXPECT_GT (seen.load(), 0);
    EXPECT_EQ (exposed.load(), 0);
}

TEST (ProcessingDevice, AnInvalidValueLeavesTheFileUntouched)
{
    ASSERT_TRUE (saveProcessingDevice (validToken));

    for (const auto& value : { juce::String(), validToken.dropLastCharacters (1), validToken + "0",
                               validToken.replaceSection (0, 1, "z"), validToken.replaceSection (40, 1, "g") })
        EXPECT_FALSE (saveProcessingDevice (value));

    EXPECT_EQ (processingDeviceFile().loadFileAsString(), validToken);
}

TEST (ProcessingDevice, RegistrationUsesAValidTokenWithoutAskingTheService)
{
    writeTokenFile (validToken + "\n");
    int requests = 0;

    EXPECT_EQ (registerProcessingDevice ([&] { ++requests; return otherToken; }), validToken);
    EXPECT_EQ (requests, 0);
}

TEST (ProcessingDevice, RegistrationReplacesADamagedFile)
{
    writeTokenFile ("not a token");
    int requests = 0;

    EXPECT_EQ (registerProcessingDevice ([&] { ++requests; return otherToken; }), otherToken);
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (processingDeviceToken(), otherToken);
    EXPECT_EQ (fileMode (processingDeviceFile()), 0600);
}

TEST (ProcessingDevice, RegistrationKeepsADamagedFileWhenTheServiceIssuesNothingValid)
{
    writeTokenFile ("not a token");

    EXPECT_EQ (registerProcessingDevice ([] { return juce::String ("short"); }), juce::String());
    EXPECT_EQ (processingDeviceFile().loadFileAsString(), "not a token");
}

TEST (ProcessingDevice, AnotherProcessHoldingTheLockMakesTheCallerReadAndNotWrite)
{
    writeTokenFile (validToken);
    LockHoldingProcess other (processingDeviceLockName);
    ASSERT_TRUE (other.waitUntilHeld());

    int requests = 0;
    EXPECT_EQ (registerProcessingDevice ([&] { ++requests; return otherToken; }, 100), validToken);
    EXPECT_FALSE (saveProcessingDevice (otherToken, 100));
    EXPECT_FALSE (forgetProcessingDevice (validToken, 100));

    // A damaged file is not replaced either while the other process holds the lock.
    writeTokenFile ("damaged");
    EXPECT_EQ (registerProcessingDevice ([&] { ++requests; return otherToken; }, 100), juce::String());

    EXPECT_EQ (requests, 0);
    EXPECT_EQ (processingDeviceFile().loadFileAsString(), "damaged");
}

TEST (ProcessingDevice, ForgettingDeletesOnlyTheRejectedToken)
{
    ASSERT_TRUE (saveProcessingDevice (otherToken));

    EXPECT_FALSE (forgetProcessingDevice (validToken));
    EXPECT_EQ (processingDeviceToken(), otherToken);

    EXPECT_TRUE (forgetProcessingDevice (otherToken));
    EXPECT_FALSE (processingDeviceFile().exists());
}

//==============================================================================
TEST (CreatorInstallationId, IsMadeOnceAndKept)
{
    const auto folder = creatorInstallationFolder();
    ASSERT_FALSE (folder.exists());

    const auto id = creatorInstallationId (folder);
    EXPECT_TRUE (isServiceUuid (id));
    EXPECT_EQ (creatorInstallationId (folder), id);
    EXPECT_EQ (folder.getChildFile ("creator-installation-v1.id").loadFileAsString(), id);
}

TEST (CreatorInstallationId, ADamagedFileIsReplaced)
{
    const auto folder = creatorInstallationFolder();
    folder.createDirectory();
    folder.getChildFile ("creator-installation-v1.id").replaceWithText ("garbage");

    const auto id = creatorInstallationId (folder);
    EXPECT_TRUE (isServiceUuid (id));
    EXPECT_EQ (folder.getChildFile ("creator-installation-v1.id").loadFileAsString(), id);
}

TEST (CreatorInstallationId, AnUnusableFolderGivesNoId)
{
    const auto blocker = test::temporaryHome().getChildFile ("blocker");
    blocker.replaceWithText ("a file where the folder should be");
    EXPECT_EQ (creatorInstallationId (blocker), juce::String());
}
} // namespace
} // namespace teqo
