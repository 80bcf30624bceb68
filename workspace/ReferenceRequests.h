#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace teqo
{
// The page's reference requests, read from outside input. Pure; any thread.
namespace referenceRequests
{
// Base64 pieces of a reference file travel in at most this many bytes (and four thirds as many
// characters) each way.
inline constexpr int chunkBytes = 196608;
inline constexpr int chunkCharacters = 262144;
inline constexpr juce::int64 maximumFileBytes = 20971520;
inline constexpr int maximumNameLength = 256;
} // namespace referenceRequests

// "teqoWorkspaceReferenceRecord": the action is "start", "stop" or "abort" (anything else: empty);
// a start's ids are kept as the page sent them, for comparison by value.
struct ReferenceRecordRequest
{
    juce::String requestId;
    juce::String action;
    juce::var documentId;
    juce::var presentationId;
    juce::var uploadGeneration;
};

ReferenceRecordRequest parseReferenceRecordRequest (const juce::var& message);

// "teqoWorkspaceReferencePrepare", once its request id is a 36-character non-null UUID.
struct ReferencePrepareRequest
{
    enum class Action
    {
        unknown,
        begin,
        chunk,
        end,
        abort,
        recall
    };

    juce::String requestId;
    Action action = Action::unknown;
    juce::String documentId;
    juce::String presentationId;
    juce::int64 uploadGeneration = -2; // -2 when missing
    juce::String name;
    juce::int64 size = 0;
    juce::String token;
    juce::int64 offset = -1;
    juce::String data;
    juce::String referenceId;
};

// Nothing when the request id is malformed: such a request gets no reply.
std::optional<ReferencePrepareRequest> parseReferencePrepareRequest (const juce::var& message);

// A file name the page may give: 1 to 256 characters, without "/", "\", CR or LF.
bool isAcceptableReferenceName (const juce::String& name);

// One uploaded piece: at most `maximumCharacters` characters of canonical base64 (262144 for the
// page's reference pieces) that decode to at least one byte. The piece is empty unless the result
// is true.
bool decodeReferenceChunk (const juce::String& data, juce::MemoryBlock& piece,
                           int maximumCharacters = referenceRequests::chunkCharacters);
} // namespace teqo
