#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The workspace page as the commands that answer it see it: its load state and identity, and the
// reply events they send it. The web view host's adapter implements it (WorkspaceHostPage); tests
// and the fuzz target use fakes. Message thread.
class WorkspaceCommandPage
{
public:
    virtual ~WorkspaceCommandPage() = default;

    // The page has reported ready and presented itself.
    virtual bool isPresented() const = 0;

    // The document id the page announced when it became ready.
    virtual juce::String documentId() const = 0;

    // The addresses under which the page's media configuration allows voice portraits.
    virtual juce::StringArray portraitRoots() const = 0;

    // "teqoSupportResult" {"requestId", "documentId", "status", "payload"}, sent only to a
    // presented page of that document while the view is visible; otherwise nothing.
    virtual void publishSupport (const juce::String& requestId, const juce::String& documentId, int status,
                                 const juce::var& payload) = 0;
};
} // namespace teqo
