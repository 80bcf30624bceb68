#include "workspace/ReferenceRequests.h"

#include "workspace/RecipeValues.h"

namespace teqo
{
namespace
{
juce::String textOf (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

// Whole numbers only; a JSON number with a fraction is not a size, an offset or a generation.
juce::int64 wholeNumberOr (const juce::var& value, juce::int64 fallback)
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);

    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        if (std::isfinite (number) && std::abs (number) < 9.0e15 && number == std::floor (number))
            return static_cast<juce::int64> (number);
    }

    return fallback;
}

// Canonical base64: whole groups of four, padding only at the very end. The framework's decoder
// would also take padding inside the text and drop what follows it.
bool isCanonicalBase64 (const juce::String& text)
{
    const auto length = text.length();
    if (length % 4 != 0)
        return false;

    const auto firstPadding = text.indexOfChar ('=');
    return firstPadding < 0 || (firstPadding >= length - 2 && text.substring (firstPadding).containsOnly ("="));
}

ReferencePrepareRequest::Action actionOf (const juce::String& text)
{
    using Action = ReferencePrepareRequest::Action;

    if (text == "begin")
        return Action::begin;
    if (text == "chunk")
        return Action::chunk;
    if (text == "end")
        return Action::end;
    if (text == "abort")
        return Action::abort;
    if (text == "recall")
        return Action::recall;
    return Action::unknown;
}
} // namespace

ReferenceRecordRequest parseReferenceRecordRequest (const juce::var& message)
{
    ReferenceRecordRequest request;
    request.requestId = textOf (message["requestId"]);

    if (const auto action = textOf (message["action"]); action == "start" || action == "stop" || action == "abort")
        request.action = action;

    request.documentId = message["documentId"];
    request.presentationId = message["presentationId"];
    request.uploadGeneration = message["uploadGeneration"];
    return request;
}

std::optional<ReferencePrepareRequest> parseReferencePrepareRequest (const juce::var& message)
{
    const auto requestId = textOf (message["requestId"]);
    if (! recipe::isUuidText (requestId))
        return std::nullopt;

    ReferencePrepareRequest request;
    request.requestId = requestId;
    request.action = actionOf (textOf (message["action"]));
    request.documentId = textOf (message["documentId"]);
    request.presentationId = textOf (message["presentationId"]);
    request.uploadGeneration = wholeNumberOr (message["uploadGeneration"], -2);
    request.name = textOf (message["name"]);
    request.size = wholeNumberOr (message["size"], 0);
    request.token = textOf (message["token"]);
    request.offset = wholeNumberOr (message["offset"], -1);
    request.data = textOf (message["data"]);
    request.referenceId = textOf (message["referenceId"]);
    return request;
}

bool isAcceptableReferenceName (const juce::String& name)
{
    const auto length = name.length();
    return length >= 1 && length <= referenceRequests::maximumNameLength && ! name.containsAnyOf ("/\\\r\n");
}

bool decodeReferenceChunk (const juce::String& data, juce::MemoryBlock& piece, int maximumCharacters)
{
    piece.reset();

    if (data.length() > maximumCharacters || ! isCanonicalBase64 (data))
        return false;

    // The stream sizes the block when it goes, so it must be gone before a failure empties it.
    auto valid = false;
    {
        juce::MemoryOutputStream decoded (piece, false);
        valid = juce::Base64::convertFromBase64 (decoded, data);
    }

    // Whole groups of four characters give at most three bytes each.
    const auto maximumBytes = static_cast<size_t> (maximumCharacters / 4) * 3;

    if (! valid || piece.getSize() < 1 || piece.getSize() > maximumBytes)
    {
        piece.reset();
        return false;
    }

    return true;
}
} // namespace teqo
