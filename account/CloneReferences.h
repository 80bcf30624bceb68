#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
class AccountEditor;

// The clone reference operations: the renewal before processing, the intake of a transferred
// reference and the locating of a saved reference that moved. They share the clone state's busy
// flag, message and upload generation (the processor's WorkspaceCloneReferences): one runs at a
// time, each start raises the generation, and a result applies only while the generation is
// still its own and the processor's session token is still the one it started with.

// True when the processor's uploaded reference of `clone` is usable now. Otherwise false: it
// uploads the saved reference again in the background when it can (then calls `continuation`
// once, after a successful upload, when the editor lives and `processSignature` gives what it
// gave at the start and the clip is the same), or sets the clone message, or the account cannot
// renew now. Message thread.
bool ensureCloneReference (AccountEditor& editor, const juce::var& clone, std::function<juce::String()> processSignature,
                           std::function<void()> continuation);

// A completed page transfer of a reference file.
struct CloneIntakeTransfer
{
    juce::MemoryBlock audio;       // the received bytes
    juce::String fileName;         // as the page named it, with its extension
    juce::String requestId;        // the transfer id
    juce::String consentVersion;
    bool save = false;             // store locally instead of uploading
    juce::MemoryBlock sectionSource;  // save with a selection: the prepared source recording
    juce::var selection;              // save with a selection: the normalised selection
};

// Starts the work of a complete transfer: takes the clip id and token, sets busy, clears the
// message, raises the upload generation, starts the decoding, checks and upload or local save in
// the background, and publishes. Its completion stores the outcome. Message thread.
void startCloneReferenceIntake (AccountEditor& editor, CloneIntakeTransfer transfer);

// Opens one existing WAV file, starting at `initial`; calls back on the message thread with the
// choice (a non-existent File when cancelled). A new call replaces an open one, whose choice
// then never arrives.
using CloneReferenceChooser = std::function<void (const juce::File& initial, std::function<void (const juce::File&)> onChosen)>;

// Asks for the moved file of the clip's saved reference and, when the user picks one and
// nothing changed meanwhile, checks it against the saved hashes in the background and stores a
// fresh copy as the clip's reference. Does nothing while a reference operation, a take or a
// cloud job runs, or when the clip has no saved reference. Message thread.
void locateCloneReference (AccountEditor& editor, const CloneReferenceChooser& choose);

// The work after a locate dialog's choice: checks the state again and starts the background
// check and copy of `chosen`. Message thread.
void startCloneReferenceLocate (AccountEditor& editor, const juce::File& chosen, std::uint64_t generationAtOpen,
                                const juce::String& clipIdAtOpen);

namespace cloneMessage
{
inline constexpr const char* locate = "Locate the saved reference or choose a new clip to continue.";
inline constexpr const char* shorter = "Reference requirements changed. Choose a shorter section.";
inline constexpr const char* savedMissing = "The saved reference is missing or changed. Locate the original saved excerpt to continue.";
inline constexpr const char* signInAgain = "Sign in again to use Clone.";
inline constexpr const char* noAccess = "Your account does not have access to Clone.";
inline constexpr const char* renewalFailed = "Could not upload the saved reference. Check your connection and try processing again.";
inline constexpr const char* cleanClip = "Choose a clean singing clip between 7 and 20 seconds.";
inline constexpr const char* tooQuiet = "The reference is too quiet. Choose a clip with clear singing.";
inline constexpr const char* prepareFailed = "Could not prepare the reference. Choose the file again.";
inline constexpr const char* upload400 = "Confirm consent and choose a clean singing clip between 7 and 20 seconds.";
inline constexpr const char* upload409 = "This upload changed. Choose the voice file again.";
inline constexpr const char* uploadFailed = "Could not upload the reference. Check your connection and try again.";
inline constexpr const char* saveFailed = "Could not save the reference locally. Try again.";
inline constexpr const char* locateMismatch = "This file does not match the saved reference. Locate the original saved WAV, or choose a new reference.";
inline constexpr const char* selectionMismatch = "The saved selection does not match this reference.";
inline constexpr const char* locateSaveFailed = "Could not save the located reference. Try again.";
} // namespace cloneMessage
} // namespace teqo
