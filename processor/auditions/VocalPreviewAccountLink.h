#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// What a vocal preview needs of the account records and of the features that sign-in, the
// voice catalogue and the preview policy keep for the processor. The sign-in attaches the
// processor's own; before it a processor has none and no preview starts or lands. Message thread.
class VocalPreviewAccountLink
{
public:
    virtual ~VocalPreviewAccountLink() = default;

    // The signed-in account's access token, which the editor's must equal for a start.
    virtual juce::String accountToken() const = 0;

    // The copy of the access token that background work reads; empty when signed out. A
    // preview's outcome lands only while it equals the token the preview started with.
    virtual juce::String backgroundToken() const = 0;

    // Whether the account may use cloned voices.
    virtual bool cloneAccess() const = 0;

    // A copy of the clone settings carrying the id of the clone's uploaded reference.
    virtual juce::var uploadedCloneSettings (const juce::var& clone) const = 0;

    // True when the processor's open editor is signed in with the account token.
    virtual bool editorSignedInWithAccount() const = 0;

    // Asks the service for a fresh preview policy in the background.
    virtual void refreshVocalPreviewPolicy() = 0;
};
} // namespace teqo
