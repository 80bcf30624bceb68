#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// Warm resume of the workspace page: a closing editor may park its page host in the processor,
// and the next editor takes it back when the account and the processor's loaded state are the
// same, keeping the page's presentation when the workspace situation is the same too. The
// rules here are pure; the editor gathers their inputs. Any thread.
namespace teqo::warmResume
{
// What the warm-resume key is made of, read from the processor and its workspace state.
struct KeyInput
{
    juce::String clipId;
    // workspaceProcessSignature(): for a processor bound to ARA its "resultPath" is dropped.
    juce::String recipe;
    bool araBound = false;

    // Bound to ARA.
    juce::int64 sourceSamples = 0;
    double sourceRate = 0.0;
    double sourceStart = 0.0;
    juce::String resultJob;
    bool resultAvailable = false;
    int resultSamples = 0;
    juce::var presentation;

    // Not bound to ARA.
    juce::String source;
    juce::int64 jobGeneration = 0;
    juce::int64 captureGeneration = 0;

    int stage = 0;
    bool processing = false;
    bool recording = false;
    bool armed = false;
    bool microphone = false;
};

// The key: one-line JSON of the inputs in their fixed order. Equal only when the texts are.
juce::String key (const KeyInput& input);

// A process signature without its "resultPath", written again as one-line JSON; the signature
// unchanged when it is not a JSON object.
juce::String recipeWithoutResultPath (const juce::String& signature);

// Parking in the closing editor.
struct ParkInput
{
    bool signedIn = false;
    juce::String editorToken;
    juce::String processorToken;
    bool presented = false;
    bool pageReusesEditor = false;
    bool workspaceOpen = false;
    bool importInProgress = false;
    bool referenceTransferInProgress = false;
};

bool shouldPark (const ParkInput& input);

// Reclaim in the new editor, after its sign-in decision.
struct ReclaimInput
{
    bool signedIn = false;
    juce::String editorToken;
    juce::String processorToken;
    bool hostParked = false;
    juce::String parkedToken;
    juce::String parkedAccountName;
    juce::String processorAccountName;
    std::uint64_t parkedStateGeneration = 0;
    std::uint64_t processorStateGeneration = 0;
};

bool shouldReclaim (const ReclaimInput& input);

// Whether a reclaimed host keeps the page's presentation: it had presented the page, the key is
// unchanged and no checkout was pending.
bool presentationSurvives (bool presented, const juce::String& parkedKey, const juce::String& currentKey,
                           const juce::var& parkedPresentation);

// What every closing editor leaves for the next one.
struct Presentation
{
    int width = 0;
    int height = 0;
    juce::String notice;
    bool premium = false;
    juce::var drawer;
    juce::String pendingPlan;
    // Only while the payment page is shown.
    std::optional<juce::String> checkout;
    // The signed-in account: the drawer and checkout reopen only for it.
    juce::String account;
};

// {"width", "height", "notice", "premium", "drawer", "pendingPlan"[, "checkout"], "account"}.
juce::var presentationObject (const Presentation& presentation);

inline constexpr const char* interruptedImportNotice = "Audio import was interrupted. Drop the file again.";
inline constexpr const char* browserPageNotice = "Your TEQO page opened in your browser.";
inline constexpr const char* bluetoothNotice = "Live tuning is off over Bluetooth. Use wired headphones or an audio interface to hear yourself.";

// The notice an audio import gives for a file over the recording limit.
bool isTooLongFileNotice (const juce::String& notice);

// The notice the next editor shows: the parked one, except the notices that belong to a moment
// that has passed (the browser page, a too-long file, Bluetooth).
juce::String restoredNotice (const juce::var& notice);

// The size the next editor takes from a parked presentation: its "width" (else the current)
// within 829 to 2400, its "height" (else the current) within the minimum to 1800; none when the
// presentation is not an object.
std::optional<std::pair<int, int>> restoredSize (const juce::var& presentation, int currentWidth, int currentHeight,
                                                 int minimumHeight);

inline constexpr int largestRestoredWidth = 2400;
inline constexpr int largestRestoredHeight = 1800;
} // namespace teqo::warmResume
