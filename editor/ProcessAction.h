#pragma once

#include "account/EditorAccount.h"
#include "cloud/JobAccessChecks.h"
#include "workspace/ProcessingRequestGate.h"

#include <juce_core/juce_core.h>

#include <functional>

class AudioPluginAudioProcessor;

namespace teqo
{
class AnimatedButton;
class PluginWorkspaceState;

namespace processActionText
{
inline constexpr const char* priceChanged = accessCheckText::price;
inline constexpr const char* refreshDiroviZoda = "Refresh Dirovi Zoda before processing.";
inline constexpr const char* cancelling = "Cancelling...";
} // namespace processActionText

// The uploaded clone reference as the process action reads it: whether it serves the clone now,
// and the clone's settings with the uploaded reference's id. Message thread.
class ProcessCloneReferences
{
public:
    virtual ~ProcessCloneReferences() = default;

    virtual bool usable (const juce::var& clone, long long nowMs) = 0;
    virtual juce::var uploadedSettings (const juce::var& clone) = 0;
};

// What the process action needs of the editor. Message thread.
class ProcessActionEditor
{
public:
    virtual ~ProcessActionEditor() = default;

    virtual AudioPluginAudioProcessor& actionProcessor() = 0;
    virtual AnimatedButton& processButton() = 0;
    // The editor's account name and access token.
    virtual juce::String accountName() = 0;
    virtual juce::String accessToken() = 0;
    virtual void setEditorNotice (const juce::String& text) = 0;

    // The account's clone access as last refreshed.
    virtual ProcessingGateProcessor::CloneAccess cloneAccess() = 0;
    virtual ProcessCloneReferences& cloneReferences() = 0;
    // Starts the clone reference's upload; on success the whole processing request runs again.
    virtual void ensureCloneReference (const juce::var& clone) = 0;
    virtual void updateWorkspaceAccess() = 0;

    virtual bool voiceLibraryVisible() = 0;
    virtual void closeWebVoiceBrowser() = 0;

    // The Dirovi Zoda as last received, when it was received (high-resolution milliseconds) and
    // whether a reward activation is under way; its refresh; the account's device token file.
    virtual juce::var diroviZodaStatus() = 0;
    virtual double diroviZodaReceivedAt() = 0;
    virtual bool diroviZodaActivationPending() = 0;
    virtual void requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll) = 0;
    virtual juce::File diroviZodaTokenFile() = 0;

    // Hands the selection's text to the processor's start of cloud processing.
    virtual void startProcessing (const juce::String& selection) = 0;

    // Milliseconds of the high-resolution counter, and since 1970.
    virtual double clock() = 0;
    virtual long long wallClock() = 0;
};

// What the settings selection is built from.
struct SelectionInputs
{
    double transpose = 0.0;
    juce::String voice;
    // The clone part (void without a clone), its settings with the uploaded reference's id and
    // the clone access rate revision.
    juce::var clone;
    juce::var uploadedClone;
    int cloneRateRevision = 0;
    juce::String userName;
    juce::String accessToken;
    juce::String operatingSystem;
    juce::String daw;
    double timing = 0.0;
};

// The transpose rounded half away from zero, as the selection's "key" text.
juce::String selectionKey (double transpose);

// The settings selection's keys up to "timing", in their fixed order; every object a copy.
juce::DynamicObject::Ptr settingsSelection (const SelectionInputs& inputs, const PluginWorkspaceState& workspace);

// The Dirovi Zoda part of a selection: the proof keys it adds, or a refusal.
struct DiroviZodaProof
{
    bool refused = false;
    juce::String deviceToken; // empty unless the token file holds a valid token
    juce::var proof;          // {"session_id", "device_token"} or void
};

DiroviZodaProof diroviZodaProofFor (const juce::var& status, double receivedAt, double now, bool activationPending,
                                    const juce::String& deviceToken);

// The Process button's click: cancels the starting or running job, or checks the editor's last
// conditions, builds the settings selection and starts the job. Message thread.
void runProcessAction (ProcessActionEditor& editor);
} // namespace teqo
