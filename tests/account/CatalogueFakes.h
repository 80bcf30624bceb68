#pragma once

#include "account/CatalogueHost.h"

#include <atomic>
#include <memory>
#include <vector>

// Fakes of the processor, the editor and the page as the voice catalogue sees them, recording
// what the catalogue asks of them. Free of the test framework.
namespace teqo::test
{
// A reference that reads null once its owner has been destroyed (or marked gone).
class AliveFlag
{
public:
    ~AliveFlag() { markGone(); }

    void markGone() { flag->store (false); }

    template <typename Owner>
    std::function<Owner*()> referenceTo (Owner* owner) const
    {
        return [alive = flag, owner]() -> Owner* { return alive->load() ? owner : nullptr; };
    }

private:
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>> (true);
};

class FakeCatalogueProcessor final : public CatalogueProcessor
{
public:
    Reference reference() override { return alive.referenceTo<CatalogueProcessor> (this); }
    VoiceCatalogue& voiceCatalogue() override { return catalogue; }
    juce::String accountToken() const override { return account; }
    juce::String sessionToken() const override { return session; }
    bool serviceAvailable() const override { return online; }
    CatalogueEditor* activeCatalogueEditor() override { return activeEditor; }

    // Signs the processor in (or out, with an empty token).
    void signIn (const juce::String& token)
    {
        account = token;
        session = token;
    }

    VoiceCatalogue catalogue;
    juce::String account;
    juce::String session;
    bool online = true;
    CatalogueEditor* activeEditor = nullptr;
    AliveFlag alive;
};

// A page that records its replies, events and publishes.
class FakeCataloguePage final : public CataloguePage
{
public:
    struct Reply
    {
        juce::String requestId;
        juce::String documentId;
        juce::var page;
    };

    bool isReady() const override { return ready; }
    bool rendersModelDisplay() const override { return modelDisplay; }
    juce::String documentId() const override { return document; }

    void publishModelDisplay (const juce::String& requestId, const juce::String& pageDocumentId, const juce::var& page) override
    {
        replies.push_back ({ requestId, pageDocumentId, page });
    }

    void publishModelDisplayChanged (const juce::String& pageDocumentId) override { changes.add (pageDocumentId); }
    void publish (bool force) override { publishes.push_back (force); }

    bool ready = true;
    bool modelDisplay = true;
    juce::String document { "doc-1" };
    std::vector<Reply> replies;
    juce::StringArray changes;
    std::vector<bool> publishes;
};

class FakeCatalogueEditor final : public CatalogueEditor
{
public:
    explicit FakeCatalogueEditor (FakeCatalogueProcessor& processorToUse) : processor (processorToUse) {}

    Reference reference() override { return alive.referenceTo<CatalogueEditor> (this); }
    bool signedIn() const override { return isSignedIn; }
    juce::String signedInToken() const override { return token; }
    CatalogueProcessor& catalogueProcessor() override { return processor; }
    PersonalCatalogue& personalCatalogue() override { return personal; }
    CataloguePage* cataloguePage() override { return page; }

    // Signs the editor and its processor in with the token, or both out with an empty one.
    void signIn (const juce::String& newToken)
    {
        isSignedIn = newToken.isNotEmpty();
        token = newToken;
        processor.signIn (newToken);
    }

    FakeCatalogueProcessor& processor;
    PersonalCatalogue personal;
    CataloguePage* page = nullptr;
    bool isSignedIn = false;
    juce::String token;
    AliveFlag alive;
};
} // namespace teqo::test
