#include "commands/WorkspaceHostPage.h"

#include "web/WorkspacePageHost.h"

namespace teqo
{
bool WorkspaceHostPage::isPresented() const
{
    return host.presented;
}

juce::String WorkspaceHostPage::documentId() const
{
    return host.documentId;
}

juce::StringArray WorkspaceHostPage::portraitRoots() const
{
    return host.portraitRoots;
}

void WorkspaceHostPage::publishSupport (const juce::String& requestId, const juce::String& documentId, int status,
                                        const juce::var& payload)
{
    host.publishSupport (requestId, documentId, status, payload);
}
} // namespace teqo
