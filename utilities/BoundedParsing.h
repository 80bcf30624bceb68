#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace teqo
{
// The parsers for bytes from outside the program: service replies, page commands, saved state,
// settings and session files. The framework's JSON and XML parsers recurse once per nesting
// level and trust every number and entity, so a few megabytes of "[[[[" or "<a><a><a>" would
// overflow the stack and take the host down. These functions first walk the text once, without
// recursion, the way the framework's parser will read it, and refuse it before that parser ever
// sees it. Any thread.

// True when the bytes are well-formed UTF-8 without a zero byte: every sequence complete, no
// overlong form, no surrogate, nothing above U+10FFFF. The framework's text walkers trust the
// encoding: a broken sequence leads them past the end of the text, and makes them read bytes as
// characters other than the ones a byte-wise check saw. Any thread.
bool isWellFormedUtf8 (const void* bytes, std::size_t size) noexcept;

// Outside bytes as text when they are well-formed UTF-8; empty otherwise. Any thread.
juce::String textFromUtf8 (const void* bytes, std::size_t size);

// The deepest nesting of arrays and objects accepted in outside JSON.
inline constexpr int maxJsonNesting = 64;

// Ok when the framework's JSON parser may be given the text: well-formed UTF-8, nested at most
// maxJsonNesting deep, every number within what the parser reads without overflow; else why not,
// as a full sentence. The parse functions below ask it first.
juce::Result checkJsonText (const juce::String& text);

// Parses JSON text whose top level is an object or an array (as the framework's JSON::parse).
// Fails with a full-sentence message, leaving `result` void, when the text is not well-formed
// UTF-8, nests deeper than maxJsonNesting, holds a number too long for the framework's parser,
// or is no JSON.
juce::Result parseJson (const juce::String& text, juce::var& result);

// The same; void when the text is refused.
juce::var parseJson (const juce::String& text);

// Parses any JSON value, a lone string or number included (as the framework's JSON::fromString),
// under the same bounds; void when refused.
juce::var parseJsonValue (const juce::String& text);

// An independent deep copy of a value, made by writing it as JSON text and parsing that back.
juce::var copyThroughJson (const juce::var& value);

// Parses an XML document whose elements nest at most maxDepth deep. Refused, with a full
// sentence in `error` when given: text that is not well-formed UTF-8, a document type or entity declaration (only there to expand
// entities), an entity other than the five predefined ones and numeric character references,
// a tag whose markup outside quoted values is not ASCII, or deeper nesting, counted as the
// framework's parser will open elements (text, comments, quoted attribute values and
// self-closing tags open none).
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, int maxDepth, juce::String* error = nullptr);
} // namespace teqo
