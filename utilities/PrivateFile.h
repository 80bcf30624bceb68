#pragma once

#include "utilities/AtomicFile.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// Files that hold a secret or an identity of this user: readable and writable by the owner
// only (mode 0600, folders 0700) from the moment they exist, and replaced as a whole through
// the one checked writer (utilities/AtomicFile.h) so that a reader sees the old or the new
// content, never a part.

// Writes `content`, byte for byte, over `target` with owner-only access. Creates a missing folder
// (mode 0700). False, leaving `target` as it was and no temporary file behind, when any step
// fails. Any thread; callers serialise writers of one file.
bool replacePrivateFile (const juce::File& target, const juce::MemoryBlock& content);
} // namespace teqo

namespace teqo
{
// Writes `content` into a new file of the temporary folder, created owner-only (mode 0600) and
// exclusively (never an existing name or a link), whose name ends with `extension` (".wav"; may
// be empty). The file, or a non-existent File when any step failed (nothing is left behind).
// The caller deletes it. Any thread.
juce::File createPrivateTemporaryFile (const juce::String& extension, const juce::MemoryBlock& content);
} // namespace teqo
