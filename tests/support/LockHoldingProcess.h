#pragma once

#include <juce_core/juce_core.h>

namespace teqo::test
{
// Another process that takes a named lock and holds it until it is killed: this test program
// itself, started again to run only a disabled helper test.
class LockHoldingProcess
{
public:
    explicit LockHoldingProcess (const juce::String& lockName, int timeoutMs = 10000);
    ~LockHoldingProcess();

    LockHoldingProcess (const LockHoldingProcess&) = delete;
    LockHoldingProcess& operator= (const LockHoldingProcess&) = delete;

    // Waits until the child reports whether it got the lock; true when it holds it.
    bool waitUntilHeld();

private:
    juce::ChildProcess child;
    bool started = false;
};
} // namespace teqo::test
