#pragma once

#include <juce_core/juce_core.h>

// The voice model records: the service's loosely typed model lists turned into the fixed keys,
// types, lengths and counts the workspace page receives. Everything here is pure, builds without
// the GUI modules and may run on any thread.
namespace teqo
{
// The strict records of the models of one scope (false: public, true: the account's private ones)
// from the array `reply`."models", in the service's order, at most `limit` (a positive count).
juce::var publicWorkspaceModels (const juce::var& reply, bool privateScope, int limit);

// The strict record of one element of such a list, or void when the element is not a model of
// that scope with a name of 1 to 256 characters.
juce::var strictWorkspaceModel (const juce::var& item, bool privateScope);

// The lenient records of the account's private models from `reply`."models": the service's own
// values, nothing converted or cut, absent keys present as null. No count limit.
juce::var personalWorkspaceModels (const juce::var& reply);

// The microphone entries of one model's metadata: those whose option the model offers in its
// "premiumOpts", at most 50.
juce::var workspaceMicrophones (const juce::var& metadata);

// The model's best range {"low", "high"} as two note numbers from 21 to 108, or void when the
// metadata holds none that is valid.
juce::var workspaceBestRange (const juce::var& metadata);

// The keys of model lists and records, made once: a key given as text is looked up in the
// framework's string pool at every use, which a list of thousands of models feels.
struct ModelKeys
{
    const juce::Identifier models { "models" }, modelName { "modelName" }, modelId { "modelId" }, modelRevision { "modelRevision" },
        cps { "cps" }, isPrivate { "private" }, metadata { "metadata" }, image { "image" }, demo { "demo" },
        description { "description" }, microphones { "microphones" }, bestRange { "bestRange" }, attributes { "attributes" },
        premiumOpts { "premiumOpts" }, option { "option" };
};

// The keys, made on first use. Any thread.
const ModelKeys& modelKeys();

// How the catalogue reads the values of service replies and page requests: the framework's
// conversions, minus the ones that go wrong on outside values (an object's "text" that describes
// it by address, a conversion of an out-of-range number that is undefined behaviour).
namespace catalogueValue
{
// A string unchanged, a number in decimal, a boolean as "1" or "0"; absent, an object, an array
// or anything else reads as the empty text.
juce::String text (const juce::var& value);

// The framework's integer of a value: an integer truncated to 32 bits, a string's leading
// decimal integer (wrapping as the framework's does), a boolean as 0 or 1; a floating-point
// number rounded toward zero and held within the 32-bit range (NaN gives 0); anything else 0.
int integer (const juce::var& value);

// The same in 64 bits.
juce::int64 largeInteger (const juce::var& value);

// Cuts the text to its first `maxCharacters` Unicode characters.
juce::String cut (const juce::String& text, int maxCharacters);

// A new JSON array holding the values.
juce::var array (juce::Array<juce::var> values = {});
} // namespace catalogueValue

// The one parse of catalogue JSON from outside (service replies, the tags of a page request):
// void for bytes that are no well-formed UTF-8 (or hold a zero byte), nest deeper than the parser
// may go, hold a number the parser cannot read, or are no JSON object or array.
juce::var parseCatalogueJson (const void* utf8, std::size_t numBytes);
} // namespace teqo
