#include "account/AccountForms.h"

#include "account/AccountService.h"
#include "account/BackgroundTasks.h"
#include "account/BrowserSignInReplies.h"
#include "account/ServiceErrors.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
namespace text
{
constexpr const char* general = "Check your account details and try again.";
constexpr const char* noConnection = "Could not connect to TEQO. Check your connection and try again.";
constexpr const char* noReply = "Unable to complete this request. Please try again.";
constexpr const char* notCompleted = "Could not complete this request. Please try again.";
constexpr const char* accountReady = "Your account is ready. Check your email to verify it, then sign in.";
constexpr const char* resetSent = "If that email belongs to a TEQO account, a password reset link is on its way. Check your spam folder too.";
} // namespace text

bool hasLineBreak (const juce::String& value)
{
    return value.containsChar ('\r') || value.containsChar ('\n');
}

// The one parse of a reply body (a bounded JSON parse of its UTF-8 text; void when it is empty,
// no JSON or nests too deep).
juce::var parsedReply (const JobHttpReply& reply)
{
    return browserSignIn::parseReplyJson (reply.bodyText());
}
} // namespace

juce::String chosenUserNameProblem (const juce::String& trimmedUserName)
{
    if (trimmedUserName.containsChar ('@'))
        return "Choose a username, not an email address.";
    if (trimmedUserName.length() < 3)
        return "Use at least 3 characters for your username.";
    return {};
}

juce::String nativeSignupCode (const juce::String& wrapper, const juce::String& host, const juce::String& version)
{
    auto attribution = std::make_unique<juce::DynamicObject>();
    attribution->setProperty ("v", 1);
    attribution->setProperty ("source", wrapper == "Standalone" ? "standalone" : "plugin");
    if (wrapper.isNotEmpty())
        attribution->setProperty ("wrapper", wrapper);
    if (host.isNotEmpty())
        attribution->setProperty ("host", host);
    attribution->setProperty ("runtime", "native");
    if (version.isNotEmpty())
        attribution->setProperty ("client_version", version);
    attribution->setProperty ("platform", "macos");

    const auto json = juce::JSON::toString (juce::var (attribution.release()), true).toStdString();
    return "teqo1."
         + juce::Base64::toBase64 (json.data(), json.size()).replaceCharacters ("+/", "-_").removeCharacters ("=");
}

namespace accountForms
{
Form read (const juce::var& form)
{
    Form read;
    read.action = form.getProperty ("action", {}).toString();
    read.email = form.getProperty ("email", {}).toString().trim();
    read.username = form.getProperty ("username", {}).toString().trim();
    read.password = form.getProperty ("password", {}).toString();
    read.agreed = (bool) form.getProperty ("agreed", false);
    return read;
}

juce::String check (const Form& form)
{
    const auto signup = form.action == "signup";

    if (signup)
        if (auto problem = chosenUserNameProblem (form.username); problem.isNotEmpty())
            return problem;
    if (! signup && form.action != "reset")
        return text::general;
    if (form.email.length() > 320 || ! form.email.containsChar ('@') || hasLineBreak (form.email))
        return text::general;
    if (signup && (form.username.length() > 256 || hasLineBreak (form.username)))
        return text::general;
    if (signup && (form.password.length() < 8 || form.password.length() > 4096))
        return text::general;
    if (signup && ! form.agreed)
        return text::general;
    return {};
}

juce::var body (const Form& form, const juce::String& affiliateCode)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("email", form.email);

    if (form.action == "signup")
    {
        body->setProperty ("username", form.username);
        body->setProperty ("password", form.password);
        body->setProperty ("affiliate_code", affiliateCode);
    }

    return body.release();
}

Outcome outcomeOf (const JobHttpReply& reply, ServiceFailure failure)
{
    const auto tooLong = failure == ServiceFailure::bodyTooLarge || failure == ServiceFailure::truncated;

    if (failure != ServiceFailure::none && ! tooLong)
        return { false, text::noConnection };

    const auto parsed = tooLong ? juce::var() : parsedReply (reply);
    const auto done = parsed.getProperty ("status", {}).toString() == "success"
                   || (parsed.getProperty ("success", {}).isBool() && (bool) parsed.getProperty ("success", {}));

    return { done, publicErrorMessage (parsed, text::noReply) };
}

Outcome send (const juce::String& action, const juce::String& bodyJson)
{
    const auto request = ServiceRequest::to ("POST", serviceApiUrl (action == "signup" ? accountService::registerPath
                                                                                       : accountService::forgotPasswordPath))
                             .withBody (bodyJson, "application/json")
                             .withConnectTimeout (10000)
                             .withMaxBody (replyCap)
                             .withCancel ([] { return backgroundTaskShouldExit(); });

    auto failure = ServiceFailure::none;
    const auto reply = ServiceTransport::send (request, failure);
    return outcomeOf (reply, failure);
}

void complete (SignInState& state, const juce::String& action, const Outcome& outcome)
{
    state.busy = false;
    state.success = outcome.done;

    if (outcome.done)
        state.message = action == "signup" ? text::accountReady : text::resetSent;
    else
        state.message = publicMessage (outcome.message, text::notCompleted);
}
} // namespace accountForms

void submitWorkspaceAccountForm (AccountFormEditor& editor, const juce::var& form)
{
    auto& processor = editor.signInProcessor();
    auto& state = processor.signInState();

    if (! form.isObject() || form.isArray() || state.busy || editor.signedInWithProcessorSession())
        return;

    const auto fields = accountForms::read (form);

    if (const auto failure = accountForms::check (fields); failure.isNotEmpty())
    {
        state.message = failure;
        editor.refreshSignInPage();
        return;
    }

    const auto body = accountForms::body (fields, fields.action == "signup"
                                                      ? nativeSignupCode (processor.wrapperName(), processor.hostDescription(), clientVersion())
                                                      : juce::String());

    state.busy = true;
    state.success = false;
    state.action = fields.action;
    state.message = {};
    editor.refreshSignInPage();

    const auto generation = processor.raiseSessionGeneration();
    const auto bodyText = juce::JSON::toString (body);

    const auto launched = launchBackgroundTask ([action = fields.action, bodyText, generation, reference = processor.reference()]
    {
        const auto outcome = accountForms::send (action, bodyText);

        juce::MessageManager::callAsync ([action, outcome, generation, reference]
        {
            auto* owner = reference();
            if (owner == nullptr || owner->sessionGeneration() != generation)
                return;

            accountForms::complete (owner->signInState(), action, outcome);
            owner->refreshActiveSignInPage();
        });
    });

    // Without a background pool nothing is sent: the form is not left busy for ever.
    if (! launched)
    {
        accountForms::complete (state, fields.action, { false, text::noConnection });
        editor.refreshSignInPage();
    }
}
} // namespace teqo
