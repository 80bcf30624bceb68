#pragma once

#include "ara/AraArchivedClip.h"

#include <memory>
#include <optional>
#include <vector>

// The document archive: every archived clip of an ARA document as the host stores it with
// its project. "TEQOARA2" is written; "TEQOARA1" (the same without retained renders) is read too.
//
// Layout, integers unsigned 32-bit little-endian: the 8-byte magic, the clip count (at most
// maxClips), then per clip the lengths and bytes of its JSON header, its saved state and its
// original and processed audio (WAV), and in version 2 also of the retained render's original
// and processed audio (both 0 without a render).
namespace teqo::araArchive
{
inline constexpr const char* magicVersion1 = "TEQOARA1";
inline constexpr const char* magicVersion2 = "TEQOARA2";
inline constexpr int maxClips = 4096;

// The archive of these clips; none when more than maxClips or audio that cannot be encoded.
// Any thread but the audio thread; the caller keeps the clips unchanged during the call.
std::optional<juce::MemoryBlock> write (const std::vector<std::shared_ptr<AraArchivedClip>>& clips);

// The clips of an archive, not materialised, in stored order; none when anything in it is
// wrong: magic, count, a length past what remains, a header that is not a JSON object of the
// expected values, audio that is not a WAV file or does not match its rate, a saved state
// that is not the processor's. Pure; any thread but the audio thread.
std::optional<std::vector<std::shared_ptr<AraArchivedClip>>> read (const void* data, std::size_t size);
} // namespace teqo::araArchive
