#pragma once

#include "commands/WorkspaceCommandPage.h"

namespace teqo
{
class WorkspacePageHost;

// The commands' view of the editor's workspace web view host. The editor keeps one beside its
// host and hands it out while the host exists. Message thread.
class WorkspaceHostPage final : public WorkspaceCommandPage
{
public:
    explicit WorkspaceHostPage (WorkspacePageHost& pageHost) noexcept : host (pageHost) {}

    bool isPresented() const override;
    juce::String documentId() const override;
    juce::StringArray portraitRoots() const override;
    void publishSupport (const juce::String& requestId, const juce::String& documentId, int status,
                         const juce::var& payload) override;

private:
    WorkspacePageHost& host;
};
} // namespace teqo
