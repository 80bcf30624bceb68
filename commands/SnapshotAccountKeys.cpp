// The state object's keys about the account: vocal preview, clone and processing access, dirovi
// zoda, credit receipt, connection, the account and its caches, notices and checkout.

#include "account/DiroviZodaStatus.h"
#include "commands/CommandNotices.h"
#include "commands/WorkspaceSnapshotKeys.h"
#include "processor/PluginProcessor.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <limits>

namespace teqo::snapshot
{
namespace
{
juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

// A copy of a stored reply to carry the status keys, or a new object when none is stored.
juce::var baseOf (const juce::var& stored)
{
    return workspaceJson::isObject (stored) ? copyOf (stored) : newObject();
}

void putIn (juce::var& object, const juce::Identifier& key, const juce::var& value)
{
    object.getDynamicObject()->setProperty (key, value);
}

double isoMilliseconds (const juce::var& text)
{
    const auto value = text.toString();
    return value.isEmpty() ? 0.0 : (double) juce::Time::fromISO8601 (value).toMilliseconds();
}

// Whole seconds, rounded up, as the page counts them.
int wholeSecondsUp (double seconds)
{
    const auto rounded = std::ceil (seconds);

    if (! std::isfinite (rounded) || rounded <= 0.0)
        return 0;

    return rounded >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) rounded;
}
} // namespace

bool isMicrophoneNotice (const juce::String& text)
{
    for (const auto* notice : commandNotice::microphoneAccess)
        if (text == notice)
            return true;

    return false;
}

//==============================================================================
juce::var vocalPreviewState (Context& context)
{
    auto& processor = context.processor;
    auto& preview = processor.vocalPreview;
    auto state = baseOf (preview.object);

    putIn (state, "followingDaw", preview.following.load());
    putIn (state, "original", preview.playsDry.load());

    // The audio thread may be setting the start of an armed take right now: its published copy.
    putIn (state, "canFollowDaw", processor.startPos.publishedSample (processor.clipPositionSampleRate).has_value());

    auto playing = false;
    if (const auto own = preview.object["browserPlaying"]; own.isBool() && (bool) own)
        playing = true;
    else if (const auto audition = processor.workspaceJobAudition(); audition["id"].toString() == VocalPreview::auditionId)
        playing = (bool) audition["playing"];
    putIn (state, "playing", playing);

    // A preview with no local expiry (nothing loaded) counts as expired.
    const auto now = (double) context.nowMs;
    const auto expiresAt = isoMilliseconds (state["expiresAt"]);
    if ((expiresAt > 0.0 && expiresAt <= now) || preview.expiresAt.load() <= now)
        putIn (state, "ready", false);

    return state;
}

juce::var cloneState (Context& context)
{
    auto& processor = context.processor;
    auto& voices = context.editor.voices();
    const auto access = voices.cloneAccess();
    const auto current = voices.currentCloneReference (processor.workspace.getClone(), processor.workspace.getClipId());

    auto& references = processor.cloneReferences;
    juce::var record;
    bool busy = false;
    juce::String message;
    std::uint64_t uploadGeneration = 0;
    {
        const juce::ScopedLock hold (references.lock);
        record = copyOf (references.find (current));
        busy = references.intakeBusy;
        message = references.intakeMessage;
        uploadGeneration = references.intakeGeneration;
    }

    const auto hasRecord = workspaceJson::isObject (record);
    const auto* localStatus = ! hasRecord ? "none" : voices.cloneReferenceAvailable (record) ? "ready" : "missing";

    auto clone = newObject();
    putIn (clone, "entitled", access.granted && context.signedIn());
    putIn (clone, "accessLoading", access.loading);
    putIn (clone, "busy", busy);
    putIn (clone, "message", message);
    putIn (clone, "selection", hasRecord ? record["selection"] : juce::var());
    putIn (clone, "localStatus", localStatus);
    putIn (clone, "uploadGeneration", (juce::int64) uploadGeneration);
    putIn (clone, "reference", copyOf (workspaceJson::isObject (current) ? current : access.reference));
    putIn (clone, "creditsPerSecond", access.creditsPerSecond);
    putIn (clone, "rateRevision", access.rateRevision);
    putIn (clone, "transposeSupported", access.transposeSupported);
    putIn (clone, "transposeLimit", access.transposeLimit);
    putIn (clone, "referenceMaxSeconds", access.referenceMaxSeconds);
    putIn (clone, "consentVersion", WorkspaceCloneReferences::consentVersion);
    putIn (clone, "stacks", copyOf (access.stackQuotes));
    return clone;
}

//==============================================================================
juce::var editorLayout (const Context& context)
{
    const auto& roles = context.roles;
    const auto timelineHeight = roles.standaloneMain() ? 232 : roles.araBound || (roles.main && roles.knownWrapper) ? 190 : 152;

    auto layout = newObject();
    putIn (layout, "height", context.editor.editorHeight());
    putIn (layout, "width", context.editor.editorWidth());
    putIn (layout, "timelineHeight", timelineHeight);
    return layout;
}

juce::var creditReceipt (const Context& context)
{
    const auto watched = context.editor.billing().watchedCreditReceipt();

    // A sign-out moves the account session on, which hides a receipt watched before it.
    if (! context.signedIn() || watched.token != context.account
        || watched.session != context.editor.accountCaches().accountSession())
        return {};

    return copyOf (watched.receipt);
}

bool creditReceiptActive (const Context& context)
{
    return context.editor.isForeground() && ! context.editor.presentationRestorePending();
}

bool creditReceiptCovered (const Context& context)
{
    const auto checkout = context.editor.billing().checkout();
    return checkout.status.isNotEmpty() || checkout.paymentPageShown;
}

juce::var diroviZodaState (const Context& context)
{
    const auto zoda = context.editor.billing().diroviZoda();
    const auto& reply = zoda.reply;
    auto state = baseOf (reply);

    putIn (state, "busy", zoda.requestRunning && ! zoda.quietRefresh);
    putIn (state, "message", zoda.message);
    putIn (state, "remaining_seconds", wholeSecondsUp (diroviZodaRemaining (reply, zoda.replyTimeMs, context.counterMs)));

    // The season counts down like a session that ends when the season does.
    const auto seasonSeconds = wholeSecondsUp (diroviZodaRemaining (diroviZodaSeasonAsSession (reply), zoda.replyTimeMs, context.counterMs));
    putIn (state, "season_remaining_seconds", seasonSeconds);
    return state;
}

juce::var connectionState (const Context& context)
{
    const auto connection = context.processor.serviceConnection.snapshot();
    const auto* status = connection.state == ServiceConnection::reachable     ? "online"
                       : connection.state == ServiceConnection::unreachable ? "offline"
                                                                            : "checking";
    auto state = newObject();
    putIn (state, "status", status);
    putIn (state, "checking", connection.probing);
    putIn (state, "canProcess", connection.state == ServiceConnection::reachable);
    return state;
}

juce::String playbackMode (const Context& context)
{
    return context.roles.araBound ? "ara" : context.roles.standalone ? "standalone" : "daw";
}

//==============================================================================
juce::var accountState (const Context& context)
{
    auto& editor = context.editor;
    auto& caches = editor.accountCaches();
    const auto editorAccount = editor.account();

    auto preparing = caches.accountRefreshRunning() || editor.voices().cloneAccess().loading
                  || editor.voices().privateVoices().busy || caches.profile().busy
                  || editor.billing().diroviZoda().requestRunning;

    if (! preparing)
        if (const auto loading = editor.voices().personalCatalog().value["loading"]; loading.isBool())
            preparing = (bool) loading;

    auto account = newObject();
    putIn (account, "signedIn", context.signedIn());
    putIn (account, "preparing", preparing);
    putIn (account, "username", editor.userName());
    putIn (account, "id", editorAccount.userId);
    // The premium flag follows the editor's own sign-in flag, whatever the tokens say.
    putIn (account, "premium", editorAccount.signedIn && editor.premium());
    putIn (account, "monthlySubscription", copyOf (editor.billing().monthlySubscription().state));
    return account;
}

juce::var accountTransactions (const Context& context)
{
    const auto stored = context.editor.accountCaches().transactions();
    auto state = baseOf (stored.reply);
    putIn (state, "loaded", workspaceJson::isObject (stored.reply));
    putIn (state, "busy", stored.busy);
    putIn (state, "filter", stored.filter);
    putIn (state, "cursor", stored.cursor);
    putIn (state, "message", stored.message);
    putIn (state, "preview", stored.preview);
    putIn (state, "source", stored.source);
    return state;
}

juce::var audioRecovery (const Context& context)
{
    auto& processor = context.processor;
    const auto token = context.editor.account().accessToken;
    juce::var settings;
    {
        const std::scoped_lock hold (processor.cloudJobLock);

        // Settings read for another token are not this account's.
        if (token.isNotEmpty() && processor.audioRecoverySettingToken == token)
            settings = processor.audioRecoverySetting;
    }

    const auto request = context.editor.accountCaches().audioRecoveryRequest();
    auto state = baseOf (settings);
    putIn (state, "busy", request.busy);
    putIn (state, "message", request.message);
    return state;
}

juce::var accountProfile (const Context& context)
{
    const auto stored = context.editor.accountCaches().profile();
    auto state = baseOf (stored.profile);
    putIn (state, "loaded", workspaceJson::isObject (stored.profile));
    putIn (state, "busy", stored.busy);
    putIn (state, "saving", stored.saving);
    putIn (state, "preview", stored.preview);
    putIn (state, "message", stored.message);
    putIn (state, "savedRequest", stored.savedRequest);
    return state;
}

juce::var accountConnections (const Context& context)
{
    const auto connections = context.editor.accountCaches().accountConnections();
    const auto editorAccount = context.editor.account();

    if (! connections.exists || connections.token != editorAccount.accessToken
        || (editorAccount.userId.isNotEmpty() && editorAccount.userId != connections.userId))
        return {};

    return copyOf (connections.snapshot);
}

juce::var privateVoices (const Context& context)
{
    const auto stored = context.editor.voices().privateVoices();
    auto state = newObject();
    putIn (state, "list", copyOf (stored.list));
    putIn (state, "detail", copyOf (stored.detail));
    putIn (state, "busy", stored.busy);
    putIn (state, "message", stored.message);
    putIn (state, "completedRequest", stored.completedRequest);
    putIn (state, "readOnly", false);
    return state;
}

juce::var redemption (const Context& context)
{
    const auto stored = context.editor.billing().redemption();
    auto state = newObject();
    putIn (state, "busy", stored.busy);
    putIn (state, "success", stored.success);
    putIn (state, "message", stored.message);
    return state;
}

//==============================================================================
bool clearMicrophoneNotices (Context& context, MicrophoneAccess& microphone)
{
    auto& editor = context.editor;
    auto allowed = false;

    if (context.roles.standalone && ! context.roles.araBound)
    {
        const auto answer = microphone.authorisation();
        allowed = answer == MicrophoneAuthorisation::authorised || answer == MicrophoneAuthorisation::noPermissionSystem;

        if (! allowed)
            return false;
    }

    if (isMicrophoneNotice (editor.notice()))
        editor.setNotice ({});

    if (auto& parked = context.processor.parkedWorkspace.presentation;
        workspaceJson::isObject (parked) && isMicrophoneNotice (parked["notice"].toString()))
        parked.getDynamicObject()->setProperty ("notice", juce::String());

    return allowed;
}

juce::var billingCheckout (const Context& context)
{
    const auto checkout = context.editor.billing().checkout();
    auto state = newObject();
    putIn (state, "plan", checkout.status.isNotEmpty() ? checkout.plan : juce::String());
    putIn (state, "status", checkout.status);
    putIn (state, "revision", checkout.revision);
    return state;
}

bool subscriptionVisible (const Context& context)
{
    const auto checkout = context.editor.billing().checkout();
    return checkout.plan == "subscription" && checkout.paymentPageShown;
}
} // namespace teqo::snapshot
