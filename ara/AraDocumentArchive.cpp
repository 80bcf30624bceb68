#include "ara/AraDocumentArchive.h"

#include "cloud/UploadThread.h"
#include "utilities/BoundedParsing.h"
#include "workspace/ProcessorStateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

namespace teqo::araArchive
{
namespace
{
constexpr std::size_t magicLength = 8;

double finiteOrZero (double value)
{
    return std::isfinite (value) ? value : 0.0;
}

// The blend the clip's saved state carries, which is what a restored clip plays at.
float storedBlend (const AraArchivedClip& clip)
{
    if (auto state = processorState::decode (clip.savedParams.getData(), (int) clip.savedParams.getSize()))
        for (const auto& child : *state)
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == "blend")
                if (const auto value = (double) child.getProperty ("value"); std::isfinite (value))
                    return (float) value;

    return clip.blend.load();
}

juce::String headerText (const AraArchivedClip& clip)
{
    auto* header = new juce::DynamicObject();
    header->setProperty ("clipId", clip.clipId);
    header->setProperty ("modification", clip.modification);
    header->setProperty ("rate", finiteOrZero (clip.rate));
    header->setProperty ("sourceStart", finiteOrZero (clip.sourceStart));
    header->setProperty ("regionStart", finiteOrZero (clip.regionStart));
    header->setProperty ("regionDuration", finiteOrZero (clip.regionDuration));
    header->setProperty ("sourceRate", finiteOrZero (clip.sourceRate));
    header->setProperty ("sourceSamples", (juce::int64) clip.sourceSamples);
    header->setProperty ("sourceChannels", (int) clip.sourceChannels);
    header->setProperty ("blend", (double) storedBlend (clip));
    header->setProperty ("playbackStart", finiteOrZero (clip.playbackStart));
    header->setProperty ("sequenceOrder", (int) clip.sequenceOrder);

    if (clip.retained != nullptr)
    {
        header->setProperty ("retainedRate", finiteOrZero (clip.retained->rate));
        header->setProperty ("retainedStart", finiteOrZero (clip.retained->start));
    }

    return juce::JSON::toString (juce::var (header), true);
}

bool putBlock (juce::MemoryOutputStream& out, const void* data, std::size_t size)
{
    if (size > 0xffffffffu)
        return false;

    return out.writeInt ((int) (std::uint32_t) size) && (size == 0 || out.write (data, size));
}

bool putAudio (juce::MemoryOutputStream& out, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryBlock wav;

    if (audio.getNumSamples() > 0 && ! (std::isfinite (rate) && rate > 0.0))
        return false;

    return araEncodeAudio (audio, rate, wav) && putBlock (out, wav.getData(), wav.getSize());
}

// Reads forward through the archive, refusing any length past what remains.
class Reader
{
public:
    Reader (const void* d, std::size_t s) : data (static_cast<const char*> (d)), size (s) {}

    bool take (std::size_t count, const char*& start)
    {
        if (count > size - position)
            return false;

        start = data + position;
        position += count;
        return true;
    }

    bool length (std::uint32_t& value)
    {
        const char* bytes = nullptr;

        if (! take (4, bytes))
            return false;

        value = (std::uint32_t) (unsigned char) bytes[0] | ((std::uint32_t) (unsigned char) bytes[1] << 8)
                | ((std::uint32_t) (unsigned char) bytes[2] << 16) | ((std::uint32_t) (unsigned char) bytes[3] << 24);
        return true;
    }

    bool block (const char*& start, std::uint32_t& count) { return length (count) && take (count, start); }

    bool atEnd() const noexcept { return position == size; }

private:
    const char* data;
    std::size_t size;
    std::size_t position = 0;
};

bool number (const juce::var& header, const char* key, double& value)
{
    const auto& v = header[key];

    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return false;

    value = (double) v;
    return std::isfinite (value);
}

bool wholeNumber (const juce::var& header, const char* key, std::int64_t low, std::int64_t high, std::int64_t& value)
{
    const auto& v = header[key];

    if (! (v.isInt() || v.isInt64()))
        return false;

    value = (juce::int64) v;
    return value >= low && value <= high;
}

bool text (const juce::var& header, const char* key, juce::String& value)
{
    if (! header[key].isString())
        return false;

    value = header[key].toString();
    return true;
}

// Empty bytes are no audio; anything else must be a whole WAV file.
bool decodeAudio (const char* bytes, std::uint32_t count, juce::AudioBuffer<float>& audio)
{
    audio.setSize (0, 0);

    if (count == 0)
        return true;

    juce::MemoryBlock block (bytes, count);

    if (! isAcceptableResultWav (block))
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (block, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
}

std::shared_ptr<AraArchivedClip> readClip (Reader& in, bool withRetained)
{
    const char* bytes = nullptr;
    std::uint32_t count = 0;

    if (! in.block (bytes, count) || ! isWellFormedUtf8 (bytes, count))
        return nullptr;

    juce::var header;

    if (parseJson (textFromUtf8 (bytes, count), header).failed() || ! header.isObject())
        return nullptr;

    auto clip = std::make_shared<AraArchivedClip>();
    std::int64_t samples = 0, channels = 0, order = 0;
    double blend = 1.0;

    if (! text (header, "clipId", clip->clipId) || ! text (header, "modification", clip->modification)
        || ! number (header, "rate", clip->rate) || ! number (header, "sourceStart", clip->sourceStart)
        || ! number (header, "regionStart", clip->regionStart) || ! number (header, "regionDuration", clip->regionDuration)
        || ! number (header, "sourceRate", clip->sourceRate) || ! number (header, "playbackStart", clip->playbackStart)
        || ! number (header, "blend", blend)
        || ! wholeNumber (header, "sourceSamples", 0, std::numeric_limits<std::int64_t>::max(), samples)
        || ! wholeNumber (header, "sourceChannels", 0, std::numeric_limits<std::int32_t>::max(), channels)
        || ! wholeNumber (header, "sequenceOrder", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), order)
        || ! (clip->rate > 0.0))
        return nullptr;

    clip->sourceSamples = samples;
    clip->sourceChannels = (std::int32_t) channels;
    clip->sequenceOrder = (std::int32_t) order;
    clip->blend.store (juce::jlimit (0.0f, 1.0f, (float) blend));

    if (! in.block (bytes, count) || ! processorState::decode (bytes, (int) count).has_value())
        return nullptr;

    clip->savedParams.replaceAll (bytes, count);

    if (! in.block (bytes, count) || ! decodeAudio (bytes, count, clip->original))
        return nullptr;

    if (! in.block (bytes, count) || ! decodeAudio (bytes, count, clip->processed))
        return nullptr;

    if (! withRetained)
        return clip;

    juce::AudioBuffer<float> retainedOriginal, retainedProcessed;

    if (! in.block (bytes, count) || ! decodeAudio (bytes, count, retainedOriginal))
        return nullptr;

    if (! in.block (bytes, count) || ! decodeAudio (bytes, count, retainedProcessed))
        return nullptr;

    const auto hasRetained = header.hasProperty ("retainedRate") || header.hasProperty ("retainedStart");

    if (! hasRetained)
        return retainedOriginal.getNumSamples() == 0 && retainedProcessed.getNumSamples() == 0 ? clip : nullptr;

    auto render = std::make_shared<AraRetainedRender>();

    if (! number (header, "retainedRate", render->rate) || ! number (header, "retainedStart", render->start) || ! (render->rate > 0.0))
        return nullptr;

    render->original = std::move (retainedOriginal);
    render->processed = std::move (retainedProcessed);
    clip->retained = std::move (render);
    return clip;
}
} // namespace

std::optional<juce::MemoryBlock> write (const std::vector<std::shared_ptr<AraArchivedClip>>& clips)
{
    if (clips.size() > (std::size_t) maxClips)
        return std::nullopt;

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write (magicVersion2, magicLength);
    out.writeInt ((int) clips.size());

    for (const auto& clip : clips)
    {
        if (clip == nullptr)
            return std::nullopt;

        const auto header = headerText (*clip).toStdString();
        const auto* retained = clip->retained.get();
        const juce::AudioBuffer<float> none;

        if (! putBlock (out, header.data(), header.size())
            || ! putBlock (out, clip->savedParams.getData(), clip->savedParams.getSize())
            || ! putAudio (out, clip->original, clip->rate) || ! putAudio (out, clip->processed, clip->rate)
            || ! putAudio (out, retained != nullptr ? retained->original : none, retained != nullptr ? retained->rate : 0.0)
            || ! putAudio (out, retained != nullptr ? retained->processed : none, retained != nullptr ? retained->rate : 0.0))
            return std::nullopt;
    }

    out.flush();
    block.setSize (out.getDataSize());
    return block;
}

std::optional<std::vector<std::shared_ptr<AraArchivedClip>>> read (const void* data, std::size_t size)
{
    Reader in (data, size);
    const char* magic = nullptr;

    if (data == nullptr || ! in.take (magicLength, magic))
        return std::nullopt;

    const auto withRetained = std::memcmp (magic, magicVersion2, magicLength) == 0;

    if (! withRetained && std::memcmp (magic, magicVersion1, magicLength) != 0)
        return std::nullopt;

    std::uint32_t count = 0;

    if (! in.length (count) || count > (std::uint32_t) maxClips)
        return std::nullopt;

    std::vector<std::shared_ptr<AraArchivedClip>> clips;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto clip = readClip (in, withRetained);

        if (clip == nullptr)
            return std::nullopt;

        clips.push_back (std::move (clip));
    }

    if (! in.atEnd())
        return std::nullopt;

    return clips;
}
} // namespace teqo::araArchive
