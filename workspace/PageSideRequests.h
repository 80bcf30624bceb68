#pragma once

#include <juce_core/juce_core.h>

// The page's requests to the native side features (file drop, library demos, reference
// preview), read from the page's event payloads. The payloads are outside input: every
// reader accepts any value and turns what it cannot use into a value the gates refuse.
namespace teqo
{
// The page instance and presentation a request names; a value that is not text names none.
struct PageAddress
{
    juce::String documentId;
    juce::String presentationId;

    // True when both ids are the given ones and not empty.
    bool is (const juce::String& document, const juce::String& presentation) const;
};

// "teqoWorkspaceFileDropPolicy": whether drops are wanted and where the drop zone lies, in
// the page's points from its top-left corner. A zone with a non-finite value or without a
// positive width and height is empty.
struct FileDropArea
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool isEmpty() const noexcept { return width <= 0.0f || height <= 0.0f; }
};

struct FileDropPolicy
{
    PageAddress address;
    bool enabled = false;
    FileDropArea area;
};

FileDropPolicy parseFileDropPolicy (const juce::var& message);

// "teqoWorkspaceFileDropRead": a chunked read of the staged file. The request id is empty
// unless it is a page request id (recipe::isUuidText).
struct FileDropReadRequest
{
    juce::String requestId;
    PageAddress address;
    juce::String token;
};

FileDropReadRequest parseFileDropReadRequest (const juce::var& message);

// "teqoWorkspaceLibraryPreview": play, pause, close or seek a library demo. A position that is
// missing is 0; one that is not a number is NaN, which the range check refuses.
struct LibraryPreviewRequest
{
    juce::String requestId;
    PageAddress address;
    juce::String action;
    juce::String url;
    double position = 0.0;
    bool playing = true;
};

LibraryPreviewRequest parseLibraryPreviewRequest (const juce::var& message);

// "teqoWorkspaceReferencePreview": play or stop a section of the prepared reference. A missing
// upload generation is -1 and a missing start or length is -1, each out of range.
struct ReferencePreviewRequest
{
    juce::String requestId;
    PageAddress address;
    juce::String action;
    juce::int64 uploadGeneration = -1;
    double start = -1.0;
    double seconds = -1.0;
};

ReferencePreviewRequest parseReferencePreviewRequest (const juce::var& message);

// A JSON whole number as int64: an integer, or a double that holds a whole number within range;
// anything else is the fallback. Pure; any thread.
juce::int64 wholeNumberOr (const juce::var& value, juce::int64 fallback);

// A JSON number as a double: the fallback when missing, NaN when it is not a number. Pure; any thread.
double numberOr (const juce::var& value, double fallback);
} // namespace teqo
