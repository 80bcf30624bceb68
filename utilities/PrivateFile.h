#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// Files that hold a secret or an identity of this user: readable and writable by the owner
// only (mode 0600) from the moment they exist, and replaced as a whole so that a reader sees
// the old or the new content, never a part.

// Creates a new, empty file with a unique name in `folder` (which must exist), mode 0600
// whatever the process's umask; an empty File when it cannot be made. Any thread.
juce::File createPrivateTemporaryFile (const juce::File& folder, const juce::String& prefix);

// Writes `content` to a private temporary file beside `target` and moves it over `target`.
// Creates the folder, and its missing parents, mode 0700 when it is missing. False, leaving
// `target` as it was and no temporary file behind, when any step fails. Any thread; callers
// serialise writers of one file.
bool replacePrivateFile (const juce::File& target, const juce::MemoryBlock& content);
} // namespace teqo
