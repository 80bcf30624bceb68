#pragma once

#include "account/CatalogueHost.h"
#include "web/WorkspacePageHost.h"

namespace teqo
{
// The workspace web view host as the voice catalogue sees it; the editor hands one out for its
// host. Message thread.
class WorkspacePageCatalogue final : public CataloguePage
{
public:
    explicit WorkspacePageCatalogue (WorkspacePageHost& pageHost) noexcept : host (pageHost) {}

    bool isReady() const override { return host.ready; }
    bool rendersModelDisplay() const override { return host.pageHasModelDisplay; }
    juce::String documentId() const override { return host.documentId; }

    void publishModelDisplay (const juce::String& requestId, const juce::String& pageDocumentId, const juce::var& page) override
    {
        host.publishModelDisplay (requestId, pageDocumentId, page);
    }

    void publishModelDisplayChanged (const juce::String& pageDocumentId) override { host.publishModelDisplayChanged (pageDocumentId); }
    void publish (bool force) override { host.publish (force); }

private:
    WorkspacePageHost& host;
};
} // namespace teqo
