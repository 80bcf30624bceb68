#include "ara/AraArchivedClip.h"

#include "cloud/SavedResultRecovery.h"
#include "utilities/HistoryIds.h"
#include "utilities/AtomicFile.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/TrustedMediaPaths.h"
#include "workspace/WorkspaceJson.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cstring>

namespace teqo
{
namespace
{
namespace json = teqo::workspaceJson;

juce::String jsonText (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// The one place clip audio reaches the disk: the whole file through a temporary beside it,
// checked, flushed and moved over the target, so a file is either absent or complete. An
// empty image leaves no file of that name.
bool writeClipFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return ! file.exists() || file.deleteFile();

    return writeFileAtomically (file, bytes).wasOk();
}

// Sets a property of a JSON object; nothing for any other value.
void put (const juce::var& object, const juce::Identifier& key, const juce::var& value)
{
    if (auto* dynamic = object.getDynamicObject())
        dynamic->setProperty (key, value);
}

// A file that holds a render of `seconds` within two samples. Only paths inside the product's
// folders are opened: the path comes from a saved state.
bool usableHistoryAudio (const juce::String& path, double seconds)
{
    if (path.isEmpty() || ! isTrustedMediaPath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr || ! (reader->sampleRate > 0.0))
        return false;

    return std::abs ((double) reader->lengthInSamples / reader->sampleRate - seconds) <= 2.0 / reader->sampleRate;
}

// Encodes and writes one buffer; false on any failure.
// The files of one stem in a folder: deleted when it goes, unless kept.
struct StemFiles
{
    ~StemFiles()
    {
        if (kept || stem.isEmpty())
            return;

        for (const auto* suffix : { clipFileSuffix::original, clipFileSuffix::processed, clipFileSuffix::historyOriginal,
                                    clipFileSuffix::historyProcessed })
            folder.getChildFile (stem + suffix).deleteFile();
    }

    juce::File folder;
    juce::String stem;
    bool kept = false;
};

bool writeAudio (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file, juce::MemoryBlock& bytes)
{
    return araEncodeAudio (audio, rate, bytes) && writeClipFile (file, bytes);
}
} // namespace

juce::File defaultClipAudioFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Teqo").getChildFile ("ara-state");
}

bool araEncodeAudio (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::MemoryBlock& block)
{
    block.reset();

    if (buffer.getNumSamples() <= 0)
        return true;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate,
                                                                          (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return false;

    // The header is completed when the writer closes, before the bytes are used.
    const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset();
    return written;
}

bool araMaterialiseClip (AraArchivedClip& clip, const juce::File& folderToUse)
{
    auto decoded = processorState::decode (clip.savedParams.getData(), (int) clip.savedParams.getSize());

    if (! decoded.has_value())
        return false;

    auto state = *decoded;
    const auto oldProcessedPath = state.getProperty ("processedRecordingFilePath").toString();

    // A recovery record of another clip or another file is not this clip's.
    auto recovery = savedResultRecovery (processorState::jsonProperty (state, "processedFileRecovery", "null"));

    if (json::isObject (recovery) && (recovery["clipId"].toString() != clip.clipId || recovery["resultPath"].toString() != oldProcessedPath))
        recovery = juce::var();

    state.setProperty ("processedFileRecovery", jsonText (recovery), nullptr);

    const auto folder = folderToUse == juce::File() ? defaultClipAudioFolder() : folderToUse;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto stem = juce::Uuid().toString();
    const auto originalFile = folder.getChildFile (stem + clipFileSuffix::original);
    const auto processedFile = folder.getChildFile (stem + clipFileSuffix::processed);
    const auto hasProcessed = clip.processed.getNumSamples() > 0;
    juce::MemoryBlock originalBytes, processedBytes;

    // Whatever step fails, the files written so far go with it: nothing would name them.
    StemFiles written { folder, stem };

    if (! writeAudio (clip.original, clip.rate, originalFile, originalBytes))
        return false;

    if (hasProcessed && ! writeAudio (clip.processed, clip.rate, processedFile, processedBytes))
        return false;

    const auto originalPath = originalFile.getFullPathName();
    // With a record and no audio the path names the file the recovery will download into.
    const auto processedPath = hasProcessed || json::isObject (recovery) ? processedFile.getFullPathName() : juce::String();
    state.setProperty ("userRecordingFilePath", originalPath, nullptr);
    state.setProperty ("processedRecordingFilePath", processedPath, nullptr);

    auto workspace = processorState::jsonProperty (state, "workspace", "{}");

    if (! json::isObject (workspace))
        return false;

    recoverClipHistory (workspace, clip.clipId, oldProcessedPath);

    const auto* results = workspace["localResults"].getArray();
    auto resultJobId = workspace["resultJobId"].toString();

    if (resultJobId.isEmpty() && oldProcessedPath.isNotEmpty() && results != nullptr)
    {
        for (const auto& result : *results)
        {
            if (result["resultPath"].toString() == oldProcessedPath)
            {
                resultJobId = result["jobId"].toString();
                break;
            }
        }
    }

    put (workspace, "resultJobId", resultJobId);

    // The result history describes the audio the job processed: the retained render when the
    // clip has one.
    const auto* render = clip.retained.get();
    const auto& renderOriginal = render != nullptr ? render->original : clip.original;
    const auto& renderProcessed = render != nullptr ? render->processed : clip.processed;
    const auto renderRate = render != nullptr ? render->rate : clip.rate;
    const auto renderStart = render != nullptr ? render->start : clip.sourceStart;
    const auto renderDuration = renderRate > 0.0 ? (double) renderOriginal.getNumSamples() / renderRate : 0.0;
    const auto rewriteResults = resultJobId.isNotEmpty() && renderProcessed.getNumSamples() > 0;

    auto historySource = originalPath;
    auto historyResult = processedPath;

    if (rewriteResults)
    {
        if (results != nullptr)
        {
            for (const auto& result : *results)
            {
                if (result["jobId"].toString() == resultJobId)
                {
                    historySource = result["sourcePath"].toString();
                    historyResult = result["resultPath"].toString();
                    break;
                }
            }
        }

        const auto processedSeconds = renderRate > 0.0 ? (double) renderProcessed.getNumSamples() / renderRate : 0.0;

        if (! (usableHistoryAudio (historySource, renderDuration) && usableHistoryAudio (historyResult, processedSeconds)))
        {
            if (render == nullptr)
            {
                historySource = originalPath;
                historyResult = processedPath;
            }
            else
            {
                const auto historyOriginal = folder.getChildFile (stem + clipFileSuffix::historyOriginal);
                const auto historyProcessed = folder.getChildFile (stem + clipFileSuffix::historyProcessed);
                juce::MemoryBlock bytes;

                if (! writeAudio (render->original, render->rate, historyOriginal, bytes)
                    || ! writeAudio (render->processed, render->rate, historyProcessed, bytes))
                    return false;

                historySource = historyOriginal.getFullPathName();
                historyResult = historyProcessed.getFullPathName();
            }
        }
    }

    if (const auto* clips = workspace["localClips"].getArray())
    {
        for (const auto& entry : *clips)
        {
            if (entry["id"].toString() == clip.clipId)
            {
                put (entry, "sourcePath", originalPath);
                put (entry, "resultPath", processedPath);
                put (entry, "araSourceStart", clip.sourceStart);
            }
        }
    }

    if (rewriteResults && results != nullptr)
    {
        for (const auto& entry : *results)
        {
            if (entry["jobId"].toString() != resultJobId)
                continue;

            put (entry, "sourcePath", historySource);
            put (entry, "resultPath", historyResult);
            put (entry, "araSourceStart", renderStart);
            put (entry, "duration", renderDuration);

            if (auto* record = entry["resultRecovery"].getDynamicObject())
            {
                record->setProperty ("sourcePath", historySource);
                record->setProperty ("resultPath", historyResult);
                record->setProperty ("araRenderStart", renderStart);
                record->setProperty ("araRenderDuration", renderDuration);
                record->removeProperty ("sourceHash");
            }
        }
    }

    state.setProperty ("workspace", jsonText (workspace), nullptr);

    const auto rewritten = processorState::jsonProperty (state, "processedFileRecovery", "null");

    if (json::isObject (rewritten))
    {
        put (rewritten, "resultPath", processedPath);
        put (rewritten, "sourcePath", originalPath);
        put (rewritten, "sourceHash", juce::SHA256 (originalBytes.getData(), originalBytes.getSize()).toHexString());
        state.setProperty ("processedFileRecovery", jsonText (rewritten), nullptr);
    }

    clip.savedParams = processorState::encode (state);
    clip.processedPath = processedPath;
    clip.materialised = true;
    written.kept = true;
    return true;
}

void araDiscardClipFiles (const juce::MemoryBlock& savedParams, const juce::File& folder)
{
    const auto decoded = processorState::decode (savedParams.getData(), (int) savedParams.getSize());

    if (! decoded.has_value() || folder == juce::File())
        return;

    const juce::String path = decoded->getProperty ("userRecordingFilePath").toString();

    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File original (path);

    if (original.getParentDirectory() != folder || ! original.getFileName().endsWith (clipFileSuffix::original))
        return;

    const StemFiles discarded { folder, original.getFileName().dropLastCharacters ((int) std::strlen (clipFileSuffix::original)) };
}

void recoverClipHistory (juce::var& workspace, const juce::String& clipId, const juce::String& resultPath)
{
    auto* object = workspace.getDynamicObject();

    if (object == nullptr || object->hasProperty ("inheritedHistoryJobs") || resultPath.isEmpty())
        return;

    const auto* results = workspace["localResults"].getArray();

    if (results == nullptr)
        return;

    for (const auto& result : *results)
    {
        if (result["resultPath"].toString() != resultPath)
            continue;

        const auto madeOn = json::idText (result["id"]);

        if (madeOn.isNotEmpty() && madeOn != clipId)
            inheritClipHistory (workspace, madeOn);

        return;
    }
}

void inheritClipHistory (juce::var& workspace, const juce::String& sourceClip)
{
    auto* object = workspace.getDynamicObject();

    if (object == nullptr)
        return;

    juce::Array<juce::var> ids;

    if (const auto* jobs = workspace["jobs"].getArray())
    {
        for (const auto& job : *jobs)
        {
            const auto state = job["state"].toString();

            if (state != "queued" && state != "running" && json::idText (job["clipId"]) == sourceClip)
                ids.addIfNotAlreadyThere (job["id"]);
        }
    }

    const auto inherited = historyIds (workspace["inheritedHistoryJobs"]);

    for (const auto& id : *inherited.getArray())
        ids.addIfNotAlreadyThere (id);

    object->setProperty ("inheritedHistoryJobs", historyIds (juce::var (ids)));
}
} // namespace teqo
