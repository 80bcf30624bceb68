#include "utilities/NamedProcessLock.h"

#include "tests/support/ChildTestProcess.h"
#include "tests/support/LockHoldingProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
int entryModeOf (const juce::File& file)
{
    struct stat status {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 0777) : -1;
}

juce::String uniqueName()
{
    return "teqo-test-" + juce::Uuid().toString();
}

// Sets an environment variable for one scope (unset: nullptr), restoring it after.
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const char* value) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<juce::String> previous;
};

//==============================================================================
TEST (UserLockFolder, IsTheUsersAloneWhereverItLives)
{
    const auto home = test::temporaryHome();
    const auto ownRuntime = home.getChildFile ("run");
    ASSERT_TRUE (ownRuntime.createDirectory());
    ASSERT_EQ (::chmod (ownRuntime.getFullPathName().toRawUTF8(), 0700), 0);
    const auto sharedRuntime = home.getChildFile ("shared-run");
    ASSERT_TRUE (sharedRuntime.createDirectory());
    ASSERT_EQ (::chmod (sharedRuntime.getFullPathName().toRawUTF8(), 01777), 0);

    const auto configured = home.getChildFile (".config/Teqo/Locks");
    const auto ownPath = ownRuntime.getFullPathName().toStdString();
    const auto sharedPath = sharedRuntime.getFullPathName().toStdString();

    const struct
    {
        const char* name;
        const char* runtime;
        juce::File expected;
    } cases[] = {
        { "no runtime folder: the configuration folder", nullptr, configured },
        { "the user's own runtime folder", ownPath.c_str(), ownRuntime.getChildFile ("teqo") },
        { "a runtime folder every user may write is not used", sharedPath.c_str(), configured },
        { "a relative runtime folder is not used", "run", configured },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScopedVariable runtime ("XDG_RUNTIME_DIR", c.runtime);
        const auto folder = userLockFolder();
        EXPECT_EQ (folder, c.expected);
        EXPECT_EQ (entryModeOf (folder), 0700);

        const auto name = uniqueName();
        const ScopedNamedProcessLock lock (name, 0);
        ASSERT_TRUE (lock.isLocked());

        const auto files = folder.findChildFiles (juce::File::findFiles, false, name + "*");
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (entryModeOf (files[0]), 0600);
    }
}

TEST (NamedProcessLock, AnotherProcessOfThisUserHoldingTheNameKeepsThisOneOut)
{
    const auto name = uniqueName();
    test::LockHoldingProcess other (name);
    ASSERT_TRUE (other.waitUntilHeld());

    EXPECT_FALSE (ScopedNamedProcessLock (name, 0).isLocked());
    EXPECT_FALSE (ScopedNamedProcessLock (name, 100).isLocked());
}

TEST (NamedProcessLock, APlantedLinkOrPipeIsRefusedAtOnce)
{
    const auto folder = userLockFolder();
    ASSERT_NE (folder, juce::File());

    const auto linked = uniqueName();
    const auto target = test::temporaryHome().getChildFile ("elsewhere");
    ASSERT_TRUE (target.create());
    ASSERT_TRUE (target.createSymbolicLink (folder.getChildFile (linked + ".lock"), true));
    EXPECT_FALSE (ScopedNamedProcessLock (linked, 0).isLocked());

    // Opening a pipe to lock it would wait for a writer for ever.
    const auto piped = uniqueName();
    ASSERT_EQ (::mkfifo (folder.getChildFile (piped + ".lock").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (ScopedNamedProcessLock (piped, 0).isLocked());
}

TEST (NamedProcessLock, AnotherUserNeitherHoldsNorPlantsTheName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Only root can act as another user.";

    const auto name = uniqueName();
    // Where a lock file shared by every user would be, and the user's own lock file.
    const auto shared = juce::File ("/var/tmp").getChildFile (name).getFullPathName().toStdString();
    const auto own = userLockFolder().getChildFile (name + ".lock").getFullPathName().toStdString();

    const test::OtherUserProcess other ([&]
    {
        // The other user's attempt to plant the user's own lock file fails: its folder is the user's alone.
        [[maybe_unused]] const auto planted = ::open (own.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const auto descriptor = ::open (shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        return descriptor >= 0 && ::fcntl (descriptor, F_SETLK, &region) == 0;
    });

    ASSERT_TRUE (other.held()) << "the other user holds the name where every user may write";
    EXPECT_FALSE (juce::File (own).exists()) << "and could not plant it in the user's folder";
    const ScopedNamedProcessLock lock (juce::String (name), 0);
    EXPECT_TRUE (lock.isLocked());
    EXPECT_EQ (entryModeOf (juce::File (own)), 0600) << "made by this user, not planted by the other";
    ::unlink (shared.c_str());
}
} // namespace
} // namespace teqo
