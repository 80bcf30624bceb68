#pragma once

#include "account/CloneAccessTerms.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
// The processor's local clone references: where each consented reference recording lies, its
// checksum and consent version, and where it was cut from; plus the clone being prepared (the
// draft) and the clip it belongs to. Every member takes `lock`, which is recursive.
class WorkspaceCloneReferences
{
public:
    static constexpr int maxReferences = 128;
    static constexpr int maxPathLength = 4096;
    static constexpr int maxClipIdLength = 100;
    static constexpr const char* consentVersion = "2026-10-08";

    static constexpr juce::int64 maxReferenceBytes = 2097152;
    static constexpr juce::int64 maxSourceBytes = 26464096;

    // The stored entry whose "reference" has the same clone identity, or void when the identity
    // is empty or nothing matches. A deep copy. Any thread.
    juce::var find (const juce::var& clone) const;

    // The reference the page shows for a clip: the draft for the draft's own clip, otherwise the
    // stored reference named by `clone`; void when none. A deep copy. Any thread.
    juce::var current (const juce::var& clone, const juce::String& clipId) const;

    // Marks every entry of this clone's identity as unavailable (its files went missing or
    // changed). Any thread.
    void markUnavailable (const juce::var& clone);

    // Stores an entry, replacing the one of the same identity and dropping the oldest beyond
    // maxReferences, and makes its reference the draft of `clipId`. Any thread.
    void put (const juce::var& entry, const juce::String& clipId);

    // Whether the entry's reference (and source) name existing files and it is not marked
    // unavailable. Any thread but the audio thread.
    static bool available (const juce::var& entry);

    // Reads the entry's reference file (1 to maxReferenceBytes bytes) into `bytes`; true only when
    // its SHA-256 is the entry's. Any thread but the audio thread.
    static bool read (const juce::var& entry, juce::MemoryBlock& bytes);

    // Reads the entry's source file (1 to maxSourceBytes bytes), or its reference file when it has
    // no source, into `bytes`; true only when the hash matches. Any thread but the audio thread.
    static bool readSource (const juce::var& entry, juce::MemoryBlock& bytes);

    // A reference selection normalised to {"start", "seconds", "duration", "name"} and, when
    // given as at most 200 values, "peaks"; void when it is not one. Pure.
    static juce::var selectionSettings (const juce::var& selection);

    // The selected section of a mono 16-bit 44100 Hz WAV as a WAV of the same format; empty when
    // the source or the selection does not fit. Pure.
    static juce::MemoryBlock sectionWav (const juce::MemoryBlock& sourceBytes, const juce::var& selection);

    // Writes the bytes, owner-only, as "<sha256>.wav" in `folder` and returns the new entry for
    // `reference`; void when anything fails. Any thread but the audio thread.
    static juce::var write (const juce::var& reference, const juce::MemoryBlock& wavBytes, const juce::File& folder);

    // Writes the source the entry was cut from beside it and adds "sourcePath", "sourceSha256" and
    // "selection" to the entry. Any thread but the audio thread.
    static bool attachSource (juce::var& entry, const juce::MemoryBlock& sourceBytes, const juce::var& selection,
                              const juce::File& folder);

    // The folder of saved references: "Teqo/Clone References" in the user's documents.
    static juce::File referenceFolder();

    // The saved form: JSON text of {"references", "draft", "clipId"}. Any thread.
    juce::String savedForm() const;

    // Replaces the records from a saved form (an object as above, or a bare array of entries).
    // Entries that break a rule are skipped, at most maxReferences are kept, and the draft stays
    // only when it names a kept entry. Also clears the intake. Any thread.
    void restore (const juce::String& savedText);

    // Fields, guarded by `lock`.
    juce::CriticalSection lock;
    juce::Array<juce::var> references;
    juce::var draft;
    juce::String draftClipId;

    // The processor's clone state, guarded by `lock` too. The reference operations (intake,
    // locate, renewal): the uploaded reference, the busy flag, the clone message and the upload
    // generation that makes older operations obsolete. A state load abandons them.
    juce::var stagedReference;
    bool intakeBusy = false;
    juce::String intakeMessage;
    std::uint64_t intakeGeneration = 0;

    // The account's clone access: the token it belongs to, the generation of its latest request,
    // whether one is in flight, and what the service granted.
    juce::String accessOwner;
    std::uint64_t accessGeneration = 0;
    bool accessLoading = false;
    CloneAccessTerms access;
};
} // namespace teqo
