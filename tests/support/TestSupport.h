#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

namespace teqo::test
{
// Runs the message loop until the condition holds or the time-out passes; true when it held.
// Message thread only.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

// Runs the message loop for a fixed time, for settling after an asynchronous change.
void runMessageLoopFor (int milliseconds);

// Runs `action` and returns what the framework's debug assertions reported on stderr meanwhile
// (on any thread); empty when none fired.
std::string assertionsDuring (const std::function<void()>& action);

// Runs the message loop until every message posted before this call has been delivered; false
// on time-out. Message thread only.
bool deliverPostedMessages (int timeoutMilliseconds = 5000);

// The HOME folder this test runs with: created fresh for each test and removed after it.
juce::File temporaryHome();

// The keep-going condition of work that no test stops.
inline const std::function<bool()> alwaysKeepGoing = [] { return true; };

// True when an X display is reachable; GUI tests skip themselves otherwise.
bool hasDisplay();
} // namespace teqo::test

// Skips the current test when no display is available (GUI tests run under Xvfb).
#define TEQO_REQUIRE_DISPLAY()                                          \
    do                                                                  \
    {                                                                   \
        if (! teqo::test::hasDisplay())                                 \
            GTEST_SKIP() << "No X display; run the tests under Xvfb.";  \
    } while (false)
