#include "web/ReferenceRecordingSession.h"

#include "workspace/RecipeValues.h"
#include "workspace/ReferenceRequests.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr auto notHereMessage = "Open this reference in the standalone app to record.";
constexpr auto busyMessage = "Stop capture and finish the current task before recording a reference.";
constexpr auto noMicrophoneMessage = "Choose an available microphone, then record again.";

bool isTrue (const juce::var& value)
{
    return value.isBool() && static_cast<bool> (value);
}

bool isBusy (const juce::var& state)
{
    for (const auto* key : { "recording", "armed", "microphonePending", "processing", "busy", "authChecking" })
        if (isTrue (state[key]))
            return true;

    return isTrue (state["clone"]["busy"]);
}
} // namespace

ReferenceRecordingSession::~ReferenceRecordingSession()
{
    cancel (false);
}

juce::String ReferenceRecordingSession::scope (const juce::var& state)
{
    const juce::Array<juce::var> key { state["documentId"],          state["presentationId"],
                                       state["clip"]["id"],          state["account"]["username"],
                                       state["account"]["signedIn"], state["clone"]["uploadGeneration"],
                                       state["clone"]["referenceMaxSeconds"] };
    return juce::JSON::toString (juce::var (key), true);
}

void ReferenceRecordingSession::reply (const juce::var& message) const
{
    if (publishHook != nullptr)
        publishHook (message);
}

void ReferenceRecordingSession::receive (const juce::var& message,
                                         StateHook state,
                                         InputHook input,
                                         BusyHook busy,
                                         PublishHook publish,
                                         StoreHook store)
{
    const auto request = parseReferenceRecordRequest (message);

    if (request.action == "abort")
    {
        if (! isIdle() && request.requestId == requestId)
            cancel (false);
    }
    else if (request.action == "stop")
    {
        if (! isIdle() && request.requestId == requestId && recorder.hasCapture())
            recorder.stop();
    }
    else if (request.action == "start" && isIdle() && recipe::isUuidText (request.requestId))
    {
        start (message, request.requestId, std::move (state), input, std::move (busy), std::move (publish), std::move (store));
    }
}

void ReferenceRecordingSession::start (const juce::var& message,
                                       const juce::String& id,
                                       StateHook state,
                                       InputHook& input,
                                       BusyHook busy,
                                       PublishHook publish,
                                       StoreHook store)
{
    const auto current = state != nullptr ? state() : juce::var();
    const auto refuse = [&publish, &id] (const char* error)
    {
        if (publish != nullptr)
            publish (workspaceJson::object ({ { "requestId", id }, { "error", error } }));
    };

    if (current["playbackMode"].toString() != "standalone")
    {
        refuse (notHereMessage);
        return;
    }

    // In the standalone program the page is already where recording happens: a mismatch means
    // the page's view of the workspace is out of date, not that the user is in the wrong place.
    if (message["documentId"] != current["documentId"] || message["presentationId"] != current["presentationId"]
        || message["uploadGeneration"] != current["clone"]["uploadGeneration"])
    {
        refuse (sessionChangedMessage);
        return;
    }

    if (isBusy (current))
    {
        refuse (busyMessage);
        return;
    }

    requestId = id;
    scopeKey = scope (current);
    stateHook = std::move (state);
    busyHook = std::move (busy);
    publishHook = std::move (publish);
    storeHook = std::move (store);
    const auto& longest = current["clone"]["referenceMaxSeconds"];
    maximumSeconds = (longest.isInt() || longest.isInt64() || longest.isDouble()) && static_cast<double> (longest) == 20.0 ? 20 : 10;
    const auto startGeneration = ++generation;

    if (busyHook != nullptr)
        busyHook (true);

    progress ("preparing", 0.0, 0.0f, false, {});

    if (input == nullptr)
        return;

    juce::WeakReference<ReferenceRecordingSession> self (this);

    input (
        [self, startGeneration]
        {
            auto* session = self.get();
            return session != nullptr && session->generation == startGeneration && ! session->isStale();
        },
        [self, startGeneration] (juce::Result result, juce::AudioDeviceManager* manager)
        {
            if (auto* session = self.get(); session != nullptr && session->generation == startGeneration)
                session->inputAnswered (result, manager);
        });
}

bool ReferenceRecordingSession::isStale() const
{
    return stateHook == nullptr || scope (stateHook()) != scopeKey;
}

bool ReferenceRecordingSession::endIfStale()
{
    if (isIdle() || ! isStale())
        return false;

    complete (sessionChangedMessage);
    return true;
}

bool ReferenceRecordingSession::endIfStaleOrFailed (const juce::Result& result)
{
    if (isStale())
        complete (sessionChangedMessage);
    else if (result.failed())
        complete (result.getErrorMessage());
    else
        return false;

    return true;
}

void ReferenceRecordingSession::inputAnswered (juce::Result result, juce::AudioDeviceManager* manager)
{
    if (endIfStaleOrFailed (result))
        return;

    juce::WeakReference<ReferenceRecordingSession> self (this);
    const auto startGeneration = generation;

    const auto started = manager != nullptr
                      && recorder.start (
                             *manager,
                             maximumSeconds,
                             [self, startGeneration] (double seconds, float level, bool clipped, const juce::var& peaks)
                             {
                                 auto* session = self.get();
                                 if (session == nullptr || session->generation != startGeneration)
                                     return;

                                 if (! session->endIfStale())
                                     session->progress ("recording", seconds, level, clipped, peaks);
                             },
                             [self, startGeneration] (juce::Result outcome, juce::MemoryBlock wav)
                             {
                                 if (auto* session = self.get(); session != nullptr && session->generation == startGeneration)
                                     session->finished (outcome, std::move (wav));
                             });

    if (! started)
    {
        complete (noMicrophoneMessage);
        return;
    }

    recording = true;
    progress ("recording", 0.0, 0.0f, false, {});
}

void ReferenceRecordingSession::finished (juce::Result result, juce::MemoryBlock wav)
{
    if (endIfStaleOrFailed (result))
        return;

    const auto size = static_cast<juce::int64> (wav.getSize());
    const auto token = storeHook != nullptr ? storeHook (std::move (wav)) : juce::String();
    const auto message = workspaceJson::object ({ { "requestId", requestId }, { "token", token }, { "name", "Voice reference.wav" }, { "size", size } });
    const auto publish = publishHook;
    cancel (false);

    if (publish != nullptr)
        publish (message);
}

void ReferenceRecordingSession::progress (const juce::String& phase, double seconds, float level, bool clipped, const juce::var& peaks)
{
    reply (workspaceJson::object ({ { "requestId", requestId },
                         { "phase", phase },
                         { "seconds", seconds },
                         { "maximumSeconds", maximumSeconds },
                         { "level", static_cast<double> (level) },
                         { "clipped", clipped },
                         { "peaks", peaks } }));
}

void ReferenceRecordingSession::complete (const juce::String& message)
{
    const auto failure = workspaceJson::object ({ { "requestId", requestId }, { "error", message } });
    const auto publish = publishHook;
    cancel (false);

    if (publish != nullptr)
        publish (failure);
}

void ReferenceRecordingSession::cancel (bool notify)
{
    const auto message = workspaceJson::object ({ { "requestId", requestId }, { "cancelled", true } });
    // Only a running request is told; an idle session has nothing to cancel.
    const auto publish = notify && ! isIdle() ? publishHook : PublishHook();

    ++generation;
    recorder.cancel();
    requestId.clear();
    recording = false;

    if (auto busy = std::exchange (busyHook, nullptr))
        busy (false);

    stateHook = nullptr;
    publishHook = nullptr;
    storeHook = nullptr;

    if (publish != nullptr)
        publish (message);
}
} // namespace teqo
