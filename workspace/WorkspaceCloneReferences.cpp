#include "workspace/WorkspaceCloneReferences.h"

#include "workspace/CloneSettings.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipeValues.h"
#include "workspace/TrustedMediaPaths.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"
#include "utilities/FileHash.h"
#include "utilities/PrivateFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
constexpr int maxSelectionNameLength = 256;
constexpr int maxSelectionPeaks = 200;
constexpr double referenceRate = 44100.0;
constexpr double minSelectionSeconds = 2.0;
constexpr double maxSelectionSeconds = 20.0;
constexpr double maxSourceSeconds = 300.0;

// A number as a double, or the fallback when absent; NaN for anything else, which fails every
// finiteness test.
double numberOr (const juce::var& value, double fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;

    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    return std::numeric_limits<double>::quiet_NaN();
}

bool isSelectionName (const juce::String& name)
{
    const auto length = recipe::characterCount (name);
    return length >= 1 && length <= maxSelectionNameLength && ! name.containsAnyOf ("/\\\r\n");
}

// "/" or "~" first: a path the user's own records name. Loaded records pass the stricter
// trusted-folder test besides.
bool isAbsoluteRecordPath (const juce::String& path)
{
    return path.startsWithChar ('/') || path.startsWithChar ('~');
}

bool readHashed (const juce::String& path, const juce::var& expected, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    if (! isAbsoluteRecordPath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();

    if (size < 1 || size > maxBytes)
        return false;

    // Read through one stream so a file that grew meanwhile is still bounded.
    juce::FileInputStream stream (file);

    if (! stream.openedOk() || stream.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1) != (size_t) size || (juce::int64) bytes.getSize() > maxBytes)
        return false;

    return expected.isString() && sha256Hex (bytes.getData(), bytes.getSize()) == expected.toString();
}

bool namesFile (const juce::String& path)
{
    if (path.isEmpty() || ! isAbsoluteRecordPath (path))
        return false;

    const juce::File file (path);
    return file.exists() && ! file.isDirectory();
}

bool isReferencePath (const juce::var& value)
{
    if (! value.isString())
        return false;

    const auto path = value.toString();
    return recipe::characterCount (path) <= WorkspaceCloneReferences::maxPathLength && isTrustedMediaPath (path);
}

bool isChecksum (const juce::var& value)
{
    return value.isString() && value.toString().length() == 64
        && value.toString().containsOnly ("0123456789abcdef");
}
} // namespace

juce::var WorkspaceCloneReferences::find (const juce::var& clone) const
{
    const juce::ScopedLock held (lock);
    const auto identity = cloneIdentity (clone);

    if (identity.isEmpty())
        return {};

    for (const auto& entry : references)
        if (cloneIdentity (entry["reference"]) == identity)
            return workspaceJson::copy (entry);

    return {};
}

juce::var WorkspaceCloneReferences::current (const juce::var& clone, const juce::String& clipId) const
{
    const juce::ScopedLock held (lock);

    if (clipId == draftClipId && workspaceJson::isObject (draft))
        return workspaceJson::copy (draft);

    return find (clone)["reference"];
}

void WorkspaceCloneReferences::markUnavailable (const juce::var& clone)
{
    const juce::ScopedLock held (lock);
    const auto identity = cloneIdentity (clone);

    if (identity.isEmpty())
        return;

    for (auto& entry : references)
        if (auto* object = entry.getDynamicObject(); object != nullptr && cloneIdentity (entry["reference"]) == identity)
            object->setProperty ("unavailable", true);
}

void WorkspaceCloneReferences::put (const juce::var& entry, const juce::String& clipId)
{
    if (! workspaceJson::isObject (entry))
        return;

    const juce::ScopedLock held (lock);
    const auto identity = cloneIdentity (entry["reference"]);

    for (int i = 0; i < references.size(); ++i)
    {
        if (cloneIdentity (references.getReference (i)["reference"]) == identity)
        {
            references.remove (i);
            break;
        }
    }

    if (references.size() > maxReferences - 1)
        references.remove (0);

    references.add (workspaceJson::copy (entry));
    draft = workspaceJson::copy (entry["reference"]);
    draftClipId = clipId;
}

bool WorkspaceCloneReferences::available (const juce::var& entry)
{
    if ((bool) entry["unavailable"] && entry["unavailable"].isBool())
        return false;

    const auto path = entry["path"].toString();

    if (! entry["path"].isString() || ! namesFile (path))
        return false;

    const auto source = entry.hasProperty ("sourcePath") ? entry["sourcePath"].toString() : path;
    return namesFile (source);
}

bool WorkspaceCloneReferences::read (const juce::var& entry, juce::MemoryBlock& bytes)
{
    bytes.reset();
    return entry["path"].isString() && readHashed (entry["path"].toString(), entry["sha256"], maxReferenceBytes, bytes);
}

bool WorkspaceCloneReferences::readSource (const juce::var& entry, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (! entry.hasProperty ("sourcePath"))
        return read (entry, bytes);

    return entry["sourcePath"].isString()
        && readHashed (entry["sourcePath"].toString(), entry["sourceSha256"], maxSourceBytes, bytes);
}

juce::var WorkspaceCloneReferences::selectionSettings (const juce::var& selection)
{
    if (! workspaceJson::isObject (selection))
        return {};

    const auto start = numberOr (selection["start"], -1.0);
    const auto seconds = numberOr (selection["seconds"], 0.0);
    const auto duration = numberOr (selection["duration"], 0.0);
    const auto name = recipe::readText (selection["name"]);

    if (! std::isfinite (start) || ! std::isfinite (seconds) || ! std::isfinite (duration) || start < 0.0
        || seconds < minSelectionSeconds || seconds > maxSelectionSeconds || seconds > duration || duration > maxSourceSeconds
        || start + seconds > duration + 1.0 / referenceRate || ! isSelectionName (name))
        return {};

    auto* normalised = new juce::DynamicObject();
    const juce::var result (normalised);
    normalised->setProperty ("start", start);
    normalised->setProperty ("seconds", seconds);
    normalised->setProperty ("duration", duration);
    normalised->setProperty ("name", name);

    if (const auto* saved = selection["peaks"].getArray(); saved != nullptr && saved->size() <= maxSelectionPeaks)
    {
        juce::Array<juce::var> peaks;

        for (const auto& peak : *saved)
        {
            const auto value = numberOr (peak, std::numeric_limits<double>::quiet_NaN());

            if (! std::isfinite (value) || value < 0.0 || value > 1.0)
                return {};

            peaks.add (value);
        }

        normalised->setProperty ("peaks", peaks);
    }

    return result;
}

juce::MemoryBlock WorkspaceCloneReferences::sectionWav (const juce::MemoryBlock& sourceBytes, const juce::var& selection)
{
    const auto start = numberOr (selection["start"], -1.0);
    const auto seconds = numberOr (selection["seconds"], 0.0);

    if (! std::isfinite (start) || ! std::isfinite (seconds) || std::abs (start) > 1.0e9 || std::abs (seconds) > 1.0e9)
        return {};

    const auto firstSample = (juce::int64) std::round (start * referenceRate);
    const auto count = (juce::int64) std::round (seconds * referenceRate);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (sourceBytes.getData(), sourceBytes.getSize(), false), true));

    if (reader == nullptr || reader->sampleRate != referenceRate || reader->numChannels != 1 || reader->bitsPerSample != 16
        || reader->usesFloatingPointData || firstSample < 0 || count < 88200 || count > 882000
        || firstSample + count > reader->lengthInSamples)
        return {};

    juce::AudioBuffer<float> section (1, (int) count);

    if (! reader->read (&section, 0, (int) count, firstSample, true, false))
        return {};

    juce::MemoryBlock result;
    {
        auto* stream = new juce::MemoryOutputStream (result, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, referenceRate, 1, 16, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        if (! writer->writeFromAudioSampleBuffer (section, 0, section.getNumSamples()))
            return {};
    }

    return result;
}

juce::var WorkspaceCloneReferences::write (const juce::var& reference, const juce::MemoryBlock& wavBytes, const juce::File& folder)
{
    if (! workspaceJson::isObject (reference) || wavBytes.isEmpty())
        return {};

    const auto digest = sha256Hex (wavBytes.getData(), wavBytes.getSize());
    const auto target = folder.getChildFile (digest + ".wav");

    // The user's voice: owner-only from creation, written beside the target and moved over it.
    if (digest.length() != 64 || ! replacePrivateFile (target, wavBytes))
        return {};

    auto* entry = new juce::DynamicObject();
    const juce::var result (entry);
    entry->setProperty ("reference", cloneSettings (reference));
    entry->setProperty ("path", target.getFullPathName());
    entry->setProperty ("sha256", digest);
    entry->setProperty ("consentVersion", consentVersion);
    return result;
}

bool WorkspaceCloneReferences::attachSource (juce::var& entry, const juce::MemoryBlock& sourceBytes, const juce::var& selection,
                                             const juce::File& folder)
{
    const auto normalised = selectionSettings (selection);

    if (! workspaceJson::isObject (entry) || sourceBytes.isEmpty() || ! workspaceJson::isObject (normalised))
        return false;

    const auto written = write (entry["reference"], sourceBytes, folder);

    if (! workspaceJson::isObject (written))
        return false;

    auto* object = entry.getDynamicObject();
    object->setProperty ("sourcePath", written["path"]);
    object->setProperty ("sourceSha256", written["sha256"]);
    object->setProperty ("selection", normalised);
    return true;
}

juce::File WorkspaceCloneReferences::referenceFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo").getChildFile ("Clone References");
}

juce::String WorkspaceCloneReferences::savedForm() const
{
    auto* saved = new juce::DynamicObject();
    const juce::var result (saved);

    {
        const juce::ScopedLock held (lock);
        saved->setProperty ("references", workspaceJson::copy (juce::var (references)));
        saved->setProperty ("draft", workspaceJson::copy (draft));
        saved->setProperty ("clipId", draftClipId);
    }

    return juce::JSON::toString (result, false);
}

void WorkspaceCloneReferences::restore (const juce::String& savedText)
{
    const juce::ScopedLock held (lock);
    const auto parsed = parseJson (savedText);

    references.clear();
    draft = juce::var();
    draftClipId.clear();
    stagedReference = juce::var();
    intakeBusy = false;
    intakeMessage.clear();
    ++intakeGeneration;

    const auto list = parsed.isArray() ? parsed : parsed["references"];

    if (const auto* entries = list.getArray())
    {
        for (const auto& element : *entries)
        {
            if (references.size() >= maxReferences)
                break;

            const auto reference = cloneSettings (element["reference"]);

            if (! workspaceJson::isObject (reference) || ! isReferencePath (element["path"])
                || ! isChecksum (element["sha256"]) || ! element["consentVersion"].isString()
                || element["consentVersion"].toString() != consentVersion)
                continue;

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("reference", reference);
            entry->setProperty ("path", element["path"]);
            entry->setProperty ("sha256", element["sha256"]);
            entry->setProperty ("consentVersion", consentVersion);

            // The source of the cut is kept whole or not at all.
            const auto selection = selectionSettings (element["selection"]);

            if (workspaceJson::isObject (selection) && isReferencePath (element["sourcePath"])
                && isChecksum (element["sourceSha256"]))
            {
                entry->setProperty ("sourcePath", element["sourcePath"]);
                entry->setProperty ("sourceSha256", element["sourceSha256"]);
                entry->setProperty ("selection", selection);
            }

            references.add (juce::var (entry));
        }
    }

    const auto savedDraft = cloneSettings (parsed["draft"]);

    if (workspaceJson::isObject (find (savedDraft)))
    {
        draft = savedDraft;
        draftClipId = recipe::readText (parsed["clipId"]).substring (0, maxClipIdLength);
    }
}
} // namespace teqo
