// The workspace page host's reference features: the microphone recording and the preparation
// of a reference file that the page streams, names by a staging token or recalls.
#include "web/WorkspacePageHost.h"

#include "workspace/ReferenceRequests.h"

namespace teqo
{
namespace
{
constexpr auto recordedEvent = "teqoWorkspaceReferenceRecorded";
constexpr auto preparedEvent = "teqoWorkspaceReferencePrepared";
constexpr double uploadTimeoutMilliseconds = 60000.0;

constexpr auto sessionChangedMessage = "This session changed. Choose your reference again.";
constexpr auto sizeMessage = "Choose one reference recording up to 20 MB.";
constexpr auto unavailableMessage = "The saved reference is unavailable. Locate it to continue.";
constexpr auto timedOutMessage = "Reading the reference timed out. Choose the file again.";
constexpr auto incompleteMessage = "Could not read the entire reference. Choose it again.";
constexpr auto missingSavedMessage = "The saved reference is missing or changed. Locate it to continue.";

juce::int64 uploadGenerationOf (const juce::var& state)
{
    const auto& value = state["clone"]["uploadGeneration"];
    return value.isInt() || value.isInt64() || value.isDouble() ? static_cast<juce::int64> (value) : -1;
}
} // namespace

juce::var WorkspacePageHost::referenceSessionState() const
{
    if (stateFunction == nullptr)
        return {};

    auto state = stateFunction();
    if (state.isObject())
    {
        state = state.clone();
        state.getDynamicObject()->setProperty ("documentId", documentId);
        state.getDynamicObject()->setProperty ("presentationId", presentationId);
    }
    return state;
}

void WorkspacePageHost::receiveReferenceRecording (const juce::var& message)
{
    if (! ready || ! presented || ! view.isViewShowing() || onReferenceInput == nullptr || onReferenceRecording == nullptr)
        return;

    referenceRecording.receive (
        message,
        [this] { return referenceSessionState(); },
        onReferenceInput,
        onReferenceRecording,
        [this] (const juce::var& reply) { view.emitIfVisible (recordedEvent, reply); },
        [this] (juce::MemoryBlock wav)
        {
            stagedReference.bytes = std::move (wav);
            stagedReference.token = juce::Uuid().toDashedString();
            stagedReference.uploadGeneration = currentUploadGeneration();
            return stagedReference.token;
        });
}

void WorkspacePageHost::dropStaleReferences (const juce::var& state)
{
    const auto generation = uploadGenerationOf (state);

    if (stagedReference.token.isNotEmpty() && generation != stagedReference.uploadGeneration)
        stagedReference.release();

    const auto uploadStale = referenceUpload.requestId.isNotEmpty()
                          && (generation != referenceUpload.uploadGeneration || clock() - referenceUpload.started > uploadTimeoutMilliseconds);
    const auto preparedStale = preparedReference.requestId.isNotEmpty() && state["clip"]["id"].toString() != preparedReference.clipId;

    if (uploadStale || preparedStale)
        clearReferencePreparation();
}

//==============================================================================
juce::int64 WorkspacePageHost::currentUploadGeneration() const
{
    return stateFunction != nullptr ? uploadGenerationOf (stateFunction()) : -1;
}

void WorkspacePageHost::forgetReferenceUpload()
{
    ++referenceUpload.generation;
    // A running job is told to stop and not waited for; its answer fails the generation check.
    preparationPool.removeAllJobs (true, 0);

    referenceUpload.requestId.clear();
    referenceUpload.name.clear();
    referenceUpload.received.reset();
    referenceUpload.declaredSize = 0;
    referenceUpload.uploadGeneration = -1;
}

void WorkspacePageHost::replyToPreparation (const juce::String& requestId, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto reply = std::make_unique<juce::DynamicObject>();
    reply->setProperty ("requestId", requestId);
    for (const auto& [name, value] : properties)
        reply->setProperty (name, value);
    view.emitIfVisible (preparedEvent, reply.release());
}

void WorkspacePageHost::failPreparation (const juce::String& requestId, const juce::String& message)
{
    replyToPreparation (requestId, { { "error", message } });
}

void WorkspacePageHost::receiveReferencePreparation (const juce::var& message)
{
    using Action = ReferencePrepareRequest::Action;

    const auto parsed = parseReferencePrepareRequest (message);
    if (! parsed.has_value())
        return;

    const auto& request = *parsed;
    const auto current = currentUploadGeneration();

    if (! ready || ! presented || ! view.isViewShowing() || request.documentId != documentId || request.presentationId != presentationId
        || request.uploadGeneration != current)
    {
        failPreparation (request.requestId, sessionChangedMessage);
        return;
    }

    switch (request.action)
    {
        case Action::abort:
            if (request.requestId == referenceUpload.requestId)
                clearReferencePreparation();
            return;

        case Action::recall:
        {
            clearReferencePreparation();
            const auto record = onSavedReference != nullptr ? onSavedReference (request.referenceId) : juce::var();

            if (! record.isObject())
            {
                failPreparation (request.requestId, unavailableMessage);
                return;
            }

            referenceUpload.requestId = request.requestId;
            referenceUpload.name = "Reference.wav";
            referenceUpload.uploadGeneration = current;
            referenceUpload.started = clock();
            startPreparation (record);
            return;
        }

        case Action::begin:
        {
            clearReferencePreparation();

            if (! isAcceptableReferenceName (request.name) || request.size < 1 || request.size > referenceRequests::maximumFileBytes)
            {
                failPreparation (request.requestId, sizeMessage);
                return;
            }

            referenceUpload.requestId = request.requestId;
            referenceUpload.name = request.name;
            referenceUpload.declaredSize = static_cast<juce::uint64> (request.size);
            referenceUpload.uploadGeneration = current;
            referenceUpload.started = clock();

            if (request.token.isNotEmpty())
            {
                if (request.token == stagedReference.token && current == stagedReference.uploadGeneration
                    && stagedReference.bytes.getSize() == referenceUpload.declaredSize)
                {
                    referenceUpload.received = stagedReference.bytes;
                }
                else
                {
                    clearReferencePreparation();
                    failPreparation (request.requestId, sessionChangedMessage);
                }
            }
            return;
        }

        case Action::chunk:
        case Action::end:
        case Action::unknown:
            break;
    }

    if (request.requestId != referenceUpload.requestId || current != referenceUpload.uploadGeneration)
        return;

    if (clock() - referenceUpload.started > uploadTimeoutMilliseconds)
    {
        clearReferencePreparation();
        failPreparation (request.requestId, timedOutMessage);
        return;
    }

    if (request.action == Action::chunk)
    {
        juce::MemoryBlock piece;
        const auto received = static_cast<juce::int64> (referenceUpload.received.getSize());

        if (request.offset != received || ! decodeReferenceChunk (request.data, piece)
            || received + static_cast<juce::int64> (piece.getSize()) > static_cast<juce::int64> (referenceUpload.declaredSize))
        {
            clearReferencePreparation();
            failPreparation (request.requestId, incompleteMessage);
            return;
        }

        referenceUpload.received.append (piece.getData(), piece.getSize());
    }
    else if (request.action == Action::end)
    {
        if (referenceUpload.received.isEmpty() || referenceUpload.received.getSize() != referenceUpload.declaredSize)
        {
            clearReferencePreparation();
            failPreparation (request.requestId, incompleteMessage);
            return;
        }

        startPreparation ({});
    }
}

//==============================================================================
struct WorkspacePageHost::PreparationAnswer
{
    juce::Result result = juce::Result::ok();
    juce::MemoryBlock bytes;
    juce::String requestId;
    juce::int64 uploadGeneration = -1;
    juce::int64 generation = 0;
    juce::String documentId;
    juce::String presentationId;
    juce::String clipId;
    bool recall = false;
};

namespace
{
// Decodes and checks one reference on the preparation pool; posts nothing once told to stop.
class ReferencePreparationJob final : public juce::ThreadPoolJob
{
public:
    using Answer = std::function<void (juce::Result, juce::MemoryBlock)>;

    ReferencePreparationJob (juce::MemoryBlock sourceBytes, juce::String fileName, juce::var savedRecord, SavedReferenceReader reader, Answer answerToPost)
        : juce::ThreadPoolJob ("Reference preparation"),
          source (std::move (sourceBytes)),
          name (std::move (fileName)),
          record (std::move (savedRecord)),
          readSaved (std::move (reader)),
          answer (std::move (answerToPost))
    {
    }

    JobStatus runJob() override
    {
        if (shouldExit())
            return jobHasFinished;

        auto result = juce::Result::ok();
        juce::MemoryBlock prepared;
        const auto recall = record.isObject();

        if (recall && (readSaved == nullptr || ! readSaved (record, source)))
            result = juce::Result::fail (missingSavedMessage);
        else
            result = prepareReferenceFile (source, name, recall, [this] { return ! shouldExit(); }, prepared);

        if (! shouldExit())
            answer (result, std::move (prepared));

        return jobHasFinished;
    }

private:
    juce::MemoryBlock source;
    const juce::String name;
    const juce::var record;
    const SavedReferenceReader readSaved;
    const Answer answer;
};
} // namespace

void WorkspacePageHost::startPreparation (const juce::var& savedRecord)
{
    const auto state = stateFunction != nullptr ? stateFunction() : juce::var();

    PreparationAnswer job;
    job.requestId = referenceUpload.requestId;
    job.uploadGeneration = referenceUpload.uploadGeneration;
    job.generation = referenceUpload.generation;
    job.documentId = documentId;
    job.presentationId = presentationId;
    job.clipId = state["clip"]["id"].toString();
    job.recall = savedRecord.isObject();

    // The job owns the bytes; a second "end" finds nothing received.
    auto bytes = std::move (referenceUpload.received);
    referenceUpload.received.reset();

    juce::WeakReference<WorkspacePageHost> host (this);
    preparationPool.addJob (new ReferencePreparationJob (std::move (bytes),
                                                         referenceUpload.name,
                                                         savedRecord.clone(),
                                                         readSavedReference,
                                                         [host, job] (juce::Result result, juce::MemoryBlock prepared)
                                                         {
                                                             juce::MessageManager::callAsync (
                                                                 [host, job, result, prepared = std::move (prepared)]() mutable
                                                                 {
                                                                     if (auto* self = host.get())
                                                                     {
                                                                         auto answer = job;
                                                                         answer.result = result;
                                                                         answer.bytes = std::move (prepared);
                                                                         self->answerPreparation (answer);
                                                                     }
                                                                 });
                                                         }),
                            true);
}

void WorkspacePageHost::answerPreparation (const PreparationAnswer& answer)
{
    if (answer.generation != referenceUpload.generation || answer.requestId != referenceUpload.requestId
        || answer.documentId != documentId || answer.presentationId != presentationId || ! presented || ! view.isViewShowing())
        return;

    const auto state = stateFunction != nullptr ? stateFunction() : juce::var();
    if (state["clip"]["id"].toString() != answer.clipId || uploadGenerationOf (state) != answer.uploadGeneration)
        return;

    clearReferencePreparation();

    if (answer.result.failed())
    {
        if (answer.recall && onSavedReferenceUnavailable != nullptr)
            onSavedReferenceUnavailable();

        failPreparation (answer.requestId, answer.result.getErrorMessage());
        return;
    }

    preparedReference.bytes = answer.bytes;
    preparedReference.requestId = answer.requestId;
    preparedReference.clipId = answer.clipId;

    const auto total = static_cast<juce::int64> (answer.bytes.getSize());
    const auto* data = static_cast<const char*> (answer.bytes.getData());

    for (juce::int64 offset = 0; offset < total; offset += referenceRequests::chunkBytes)
    {
        const auto length = std::min<juce::int64> (referenceRequests::chunkBytes, total - offset);
        replyToPreparation (answer.requestId,
                            { { "size", total }, { "offset", offset }, { "data", juce::Base64::toBase64 (data + offset, static_cast<size_t> (length)) } });
    }

    replyToPreparation (answer.requestId, { { "done", true } });
}
} // namespace teqo
