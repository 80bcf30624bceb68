#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace teqo::test
{
// Runs one helper test of this test program ("Suite.DISABLED_Name") in a child process, with the
// given environment variables added, for failures that need a process of their own: a file-size
// or memory limit, another process holding something. A helper reports through
// reportToParent(); the run collects those lines.
struct ChildTestRun
{
    bool ended = false;     // the child ended within the time-out (else it was killed)
    bool completed = false; // the helper test reached its end (no crash, no failed assertion)
    juce::StringArray reports;
};

ChildTestRun runChildTest (const juce::String& testName, const std::vector<std::pair<juce::String, juce::String>>& environment,
                           int timeoutMilliseconds = 60000, const juce::String& argumentZero = {});

// In a helper test: a line for the parent.
void reportToParent (const juce::String& line);

// In a helper test: ends the helper's run successfully (call it last).
void completeChildTest();

// In a helper test: files of this process may grow to at most `bytes`. SIGXFSZ is ignored, so a
// write beyond the limit fails with EFBIG, as on a full disk, instead of ending the process.
void limitFileSizes (std::uint64_t bytes);

// In a helper test: this process may map at most `bytes` more address space than it does now.
// False where that cannot be set (sanitizer builds reserve address space of their own).
bool limitAddressSpaceGrowth (std::uint64_t bytes);

// True in a build with AddressSanitizer or ThreadSanitizer.
bool underSanitizer();

// Another local user (user and group 65534) in a forked child that runs `hold` and then keeps
// whatever it opened until this object is destroyed: for files and locks that another user
// holds or plants. Only root can become another user; elsewhere nothing runs and held() is
// false. `hold` runs after a fork of a threaded process: it may only make system calls (open,
// flock, fcntl, mkfifo) on text prepared before.
class OtherUserProcess
{
public:
    static constexpr unsigned otherUserId = 65534;

    explicit OtherUserProcess (const std::function<bool()>& hold);
    ~OtherUserProcess();

    // True when the other user's `hold` answered true.
    bool held() const noexcept { return holding; }

    OtherUserProcess (const OtherUserProcess&) = delete;
    OtherUserProcess& operator= (const OtherUserProcess&) = delete;

private:
    int pid = -1;
    int releaseDescriptor = -1;
    bool holding = false;
};
} // namespace teqo::test
