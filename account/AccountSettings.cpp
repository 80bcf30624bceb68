// The account settings the workspace page edits: the profile and the cloud audio recovery. Both
// requests run on the background pool; their outcomes apply on the message thread only while
// the processor exists, its tokens and the cache's key are the request's and the cache's
// revision has not moved on.

#include "account/AccountSettings.h"

#include "account/AccountProfile.h"
#include "account/AccountReplies.h"
#include "account/AccountService.h"
#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"

#include <juce_graphics/juce_graphics.h>

namespace teqo
{
namespace
{
namespace message = accountSettingsMessage;

constexpr std::size_t profileReplyCap = 140000;
constexpr std::size_t recoveryReplyCap = 32768;

// What a request remembers to recognise its own outcome.
struct SettingsRequest
{
    AccountProcessor::Reference processor;
    juce::String token;
    std::int64_t revision = 0;
};

void publishOpenEditor (AccountProcessor& processor)
{
    if (auto* editor = processor.activeAccountEditor())
        editor->publishWorkspacePage();
}

bool isPhoto (const juce::String& text)
{
    return accountProfilePhoto (text).isValid();
}

juce::String profileFailure (int status, bool save)
{
    if (status == 404 || status == 405)
        return message::profileUnavailable;

    if (status == 401)
        return message::profileSignInAgain;

    return save ? message::profileNotSaved : message::profileNotLoaded;
}

void completeProfile (const SettingsRequest& request, bool save, const juce::String& requestId, int status, const juce::var& profile)
{
    auto* processor = request.processor();

    if (processor == nullptr)
        return;

    auto& cache = processor->accountState().profile;

    if (processor->backgroundToken() != request.token || cache.key != request.token || cache.revision != request.revision)
        return;

    cache.busy = false;
    cache.saving = false;

    if (profile.getDynamicObject() != nullptr)
    {
        cache.data = profile;

        if (save)
            cache.savedRequest = requestId;

        cache.message.clear();
    }
    else
    {
        cache.message = profileFailure (status, save);
    }

    publishOpenEditor (*processor);
}

void completeRecovery (const SettingsRequest& request, const AudioRecoveryReply& reply)
{
    auto* processor = request.processor();

    if (processor == nullptr)
        return;

    auto& cache = processor->accountState().audioRecovery;

    if (processor->backgroundToken() != request.token || processor->accountToken() != request.token || cache.key != request.token
        || cache.revision != request.revision)
        return;

    cache.busy = false;
    cache.message = reply.message;

    if (reply.setting.getDynamicObject() != nullptr)
    {
        cache.value = reply.setting;
        processor->storeAudioRecoverySetting (reply.setting, request.token);

        if ((bool) reply.setting["enabled"])
            processor->recoverMissingProcessedFile();
        else
            processor->stopProcessedFileRecovery();
    }

    publishOpenEditor (*processor);
}

void copyProperties (const juce::var& from, juce::DynamicObject& to)
{
    if (const auto* object = from.getDynamicObject())
        for (const auto& property : object->getProperties())
            to.setProperty (property.name, property.value);
}
} // namespace

void requestAccountProfile (AccountEditor& editor, bool save, const juce::var& request)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isSignedIn (editor))
        return;

    auto& processor = editor.accountProcessor();
    auto& cache = processor.accountState().profile;

    if (! processor.serviceAvailable())
    {
        if (save)
        {
            cache.message = message::profileReconnect;
            editor.publishWorkspacePage();
        }

        return;
    }

    const auto token = editor.editorSession().account.accessToken;
    resetAccountProfile (processor.accountState(), token);

    if (cache.busy)
        return;

    const auto artistName = request["artistName"];
    const auto photo = request["photo"];
    const auto requestId = request["requestId"].toString();

    if (save
        && (cache.data.getDynamicObject() == nullptr || ! artistName.isString() || ! photo.isString()
            || ! validArtistName (artistName.toString()) || (photo.toString().isNotEmpty() && ! isPhoto (photo.toString()))
            || ! validProfileRequestId (requestId)))
    {
        cache.message = message::profileRefused;
        editor.publishWorkspacePage();
        return;
    }

    cache.requested = true;
    cache.message.clear();
    cache.busy = true;
    cache.saving = save;
    const SettingsRequest remembered { processor.reference(), token, ++cache.revision };

    auto* body = new juce::DynamicObject();
    body->setProperty ("access_token", token);

    if (save)
    {
        body->setProperty ("artist_name", artistName.toString().trim());
        body->setProperty ("photo", photo.toString());
    }

    auto outgoing = accountService::request ("POST", save ? accountService::profileSavePath : accountService::profilePath, juce::var (body))
                        .withNoStore()
                        .withMaxBody (profileReplyCap)
                        .withCancel (backgroundTaskShouldExit);

    launchBackgroundTask ([remembered, save, requestId, outgoing = std::move (outgoing)]
    {
        const auto reply = ServiceTransport::send (outgoing);
        const auto profile = readAccountProfileReply (reply, isPhoto);

        juce::MessageManager::callAsync ([remembered, save, requestId, status = reply.status, profile]
        {
            completeProfile (remembered, save, requestId, status, profile);
        });
    });

    editor.publishWorkspacePage();
}

void requestAudioRecovery (AccountEditor& editor, bool change, const juce::var& request)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();

    if (! isSignedIn (editor) || ! processor.serviceAvailable())
        return;

    const auto token = editor.editorSession().account.accessToken;
    auto& cache = processor.accountState().audioRecovery;

    if (cache.key != token)
    {
        cache.key = token;
        cache.value = juce::var();
        cache.busy = false;
        ++cache.revision;
    }
    else if (cache.busy)
    {
        return;
    }

    if (change && ! request["enabled"].isBool())
        return;

    cache.busy = true;
    cache.message.clear();
    const SettingsRequest remembered { processor.reference(), token, ++cache.revision };

    juce::var body;

    if (change)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("enabled", request["enabled"]);
        object->setProperty ("expected_revision", request.getProperty ("expectedRevision", 0));
        body = juce::var (object);
    }

    auto outgoing = accountService::request (change ? "PATCH" : "GET", accountService::audioRecoveryPath, body)
                        .withBearer (token)
                        .withMaxBody (recoveryReplyCap)
                        .withCancel (backgroundTaskShouldExit);

    if (! change)
        outgoing.withHeader ("Content-Type", "application/json");

    launchBackgroundTask ([remembered, outgoing = std::move (outgoing)]
    {
        const auto reply = readAudioRecoveryReply (ServiceTransport::send (outgoing));
        juce::MessageManager::callAsync ([remembered, reply] { completeRecovery (remembered, reply); });
    });
}

juce::var accountProfileState (const AccountState& state)
{
    const auto& cache = state.profile;
    auto* published = new juce::DynamicObject();
    copyProperties (cache.data, *published);
    published->setProperty ("loaded", cache.data.getDynamicObject() != nullptr);
    published->setProperty ("busy", cache.busy);
    published->setProperty ("saving", cache.saving);
    published->setProperty ("preview", cache.preview);
    published->setProperty ("message", cache.message);
    published->setProperty ("savedRequest", cache.savedRequest);
    return juce::var (published);
}

juce::var audioRecoveryState (const AccountState& state, const juce::String& editorToken)
{
    const auto& cache = state.audioRecovery;
    auto* published = new juce::DynamicObject();

    if (cache.key == editorToken)
        copyProperties (cache.value, *published);

    published->setProperty ("busy", cache.busy);
    published->setProperty ("message", cache.message);
    return juce::var (published);
}
} // namespace teqo
