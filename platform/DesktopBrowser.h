#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
// The program's one way out to the desktop browser. Addresses come from pages, service replies
// and files, so none of them ever reaches a shell: the address is checked, re-encoded and handed
// to the desktop's opener as one argument of its own.

// The address as it may go to the browser: the framework's rendering of `url` (its query and
// fragment already escaped by the framework), with every character outside a URL's own set
// percent-encoded. Fails, leaving `address` empty, for anything but "https://" followed by a
// plain host name with an optional port, and for any space or control character. Pure; any thread.
juce::Result browserAddressOf (const juce::URL& url, juce::String& address);

// Starts a program with the given argument vector (the first names the program, looked up on
// PATH); each text is one argument as it is. Tests replace it with a recorder.
using ProgramStarter = std::function<juce::Result (const juce::StringArray& arguments)>;

// Starts the program named first on PATH without a shell, with the standard streams on /dev/null
// and no other descriptor of this process, and reaps it in the background once it ends. Does not
// wait for it. Any thread.
juce::Result startProgramWithoutShell (const juce::StringArray& arguments);

// Opens an https address in the desktop browser: "xdg-open" and the checked address, nothing
// else. Fails with the check's message for a refused address, and when the opener could not be
// started. Any thread.
juce::Result openInDesktopBrowser (const juce::URL& url, const ProgramStarter& start = startProgramWithoutShell);

// openInDesktopBrowser as the hook the account, billing and sign-in code takes: true when the
// browser was asked to open the address.
std::function<bool (const juce::URL&)> desktopBrowserOpener();
} // namespace teqo
