#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace teqo
{
// The account interface's three requests. Each is queued on the shared pool of background
// requests and returns at once; exactly one of its success and error functions is then called,
// once, on the pool thread (never the message thread), unless the pool refuses or drops the
// task, when none is. The requests are never retried. Any thread.

// "/login": signs in with the typed user name and password. Success gets the access token (fit
// for headers), the user id and the names of the user's voice models.
void doLogin (const juce::String& userName, const juce::String& password,
              std::function<void (const juce::String& accessToken, const juce::String& userId, const juce::StringArray& models)> onSuccess,
              std::function<void (const juce::String& message)> onError);

// "/info": the account's balance, models, premium flag and processing policy. The premium and
// policy functions (either may be empty) run before success, on the same thread. The error
// message is exactly "failed to make request" unless the service ended the session.
void getInfo (const juce::String& userName, const juce::String& accessToken,
              std::function<void (std::uint64_t balance, const juce::StringArray& models)> onSuccess,
              std::function<void (const juce::String& message)> onError,
              std::function<void (bool premium)> onPremium,
              std::function<void (const juce::var& policy)> onProcessingPolicy);

// "/user/paylink": the checkout link, for the host described by `daw`.
void getPayLink (const juce::String& userName, const juce::String& accessToken, const juce::String& daw,
                 std::function<void (const juce::String& link)> onSuccess,
                 std::function<void (const juce::String& message)> onError);
} // namespace teqo
