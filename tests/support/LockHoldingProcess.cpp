#include "tests/support/LockHoldingProcess.h"

#include "utilities/NamedProcessLock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace teqo::test
{
namespace
{
constexpr const char* holdLockVariable = "TEQO_TEST_HOLD_NAMED_LOCK";
constexpr const char* holdTimeoutVariable = "TEQO_TEST_HOLD_NAMED_LOCK_TIMEOUT";
// Lock files live in the user's folders, which each test gives a HOME of its own: the child
// takes the lock in the folders of the test that started it.
constexpr const char* holdHomeVariable = "TEQO_TEST_HOLD_NAMED_LOCK_HOME";
constexpr const char* heldMarker = "TEQO-NAMED-LOCK-HELD";
constexpr const char* busyMarker = "TEQO-NAMED-LOCK-BUSY";
} // namespace

LockHoldingProcess::LockHoldingProcess (const juce::String& lockName, int timeoutMs)
{
    ::setenv (holdLockVariable, lockName.toRawUTF8(), 1);
    ::setenv (holdTimeoutVariable, juce::String (timeoutMs).toRawUTF8(), 1);
    ::setenv (holdHomeVariable, std::getenv ("HOME"), 1);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    started = child.start (juce::StringArray { self.getFullPathName(),
                                               "--gtest_filter=NamedLockHelper.DISABLED_HoldLockUntilKilled",
                                               "--gtest_also_run_disabled_tests" },
                           juce::ChildProcess::wantStdOut);
    ::unsetenv (holdLockVariable);
    ::unsetenv (holdTimeoutVariable);
    ::unsetenv (holdHomeVariable);
}

LockHoldingProcess::~LockHoldingProcess()
{
    child.kill();
    child.waitForProcessToFinish (5000);
}

bool LockHoldingProcess::waitUntilHeld()
{
    juce::String output;
    char character = 0;

    // One byte at a time: the framework's read waits until its buffer is full.
    while (started && ! output.contains (heldMarker) && ! output.contains (busyMarker)
           && child.readProcessOutput (&character, 1) == 1)
        output += character;

    return output.contains (heldMarker);
}

// The child's side: run only when started by LockHoldingProcess.
TEST (NamedLockHelper, DISABLED_HoldLockUntilKilled)
{
    const auto* name = std::getenv (holdLockVariable);
    ASSERT_NE (name, nullptr);

    const auto* home = std::getenv (holdHomeVariable);
    ASSERT_NE (home, nullptr);
    ::setenv ("HOME", home, 1);
    ::setenv ("XDG_CONFIG_HOME", (juce::String (home) + "/.config").toRawUTF8(), 1);

    const auto* timeout = std::getenv (holdTimeoutVariable);
    const ScopedNamedProcessLock lock (name, timeout != nullptr ? std::atoi (timeout) : 10000);
    std::printf ("%s\n", lock.isLocked() ? heldMarker : busyMarker);
    std::fflush (stdout);

    if (lock.isLocked())
        juce::Thread::sleep (60000);
}
} // namespace teqo::test
