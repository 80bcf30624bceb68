#include "tests/support/SimulatedAraHost.h"

#include <cmath>

namespace teqo::test
{
struct SimulatedAraHost::SourceReader : ara::HostAudioAccess::Reader
{
    const ara::AudioSource* source = nullptr;
};
} // namespace teqo::test

namespace teqo::test
{
SimulatedAraHost::SimulatedAraHost()
{
    AraHostInterfaces host;
    host.audioAccess = this;
    host.contentNotices = this;
    host.musicalContext = this;
    documentController = std::make_unique<YourDocumentController> (host);
    context = &document().addMusicalContext();
}

SimulatedAraHost::~SimulatedAraHost()
{
    processors.clear();
    documentController.reset();
}

void SimulatedAraHost::generate (const ara::AudioSource& source, float phase)
{
    auto& buffer = audio[&source];
    buffer.setSize (source.getChannelCount(), (int) source.getSampleCount());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto step = juce::MathConstants<double>::twoPi * (220.0 * (channel + 1)) / source.getSampleRate();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.5f * (float) std::sin (step * i + phase));
    }
}

ara::AudioSource& SimulatedAraHost::addSource (double rate, double seconds, int channels, const juce::String& id)
{
    ara::AudioSourceProperties properties;
    properties.persistentId = id.isNotEmpty() ? id : "source-" + juce::String (nextId++);
    properties.sampleRate = rate;
    properties.sampleCount = (std::int64_t) std::llround (rate * seconds);
    properties.channelCount = channels;
    auto& source = document().addAudioSource (properties);
    generate (source, 0.0f);
    return source;
}

ara::AudioModification& SimulatedAraHost::addModification (ara::AudioSource& source, const juce::String& id)
{
    return document().addAudioModification (source, id.isNotEmpty() ? id : "modification-" + juce::String (nextId++));
}

ara::RegionSequence& SimulatedAraHost::addSequence (int order)
{
    return document().addRegionSequence (context, order);
}

ara::PlaybackRegion& SimulatedAraHost::addRegion (ara::AudioModification& modification, double modificationStart, double duration,
                                                  double playbackStart, ara::RegionSequence* sequence)
{
    ara::PlaybackRegionProperties properties { modificationStart, duration, playbackStart, duration, sequence };
    return document().addPlaybackRegion (modification, properties);
}

void SimulatedAraHost::edit (const std::function<void()>& change)
{
    document().beginEditing();
    change();
    document().endEditing();
}

void SimulatedAraHost::moveRegion (ara::PlaybackRegion& region, double playbackStart, ara::RegionSequence* sequence)
{
    auto properties = region.properties;
    properties.startInPlaybackTime = playbackStart;
    properties.sequence = sequence;
    edit ([&] { document().updatePlaybackRegionProperties (region, properties); });
}

void SimulatedAraHost::stretchRegion (ara::PlaybackRegion& region, double playbackDuration)
{
    auto properties = region.properties;
    properties.durationInPlaybackTime = playbackDuration;
    edit ([&] { document().updatePlaybackRegionProperties (region, properties); });
}

ara::PlaybackRegion& SimulatedAraHost::copyRegion (ara::PlaybackRegion& region, double playbackStart)
{
    ara::PlaybackRegion* copy = nullptr;
    auto properties = region.properties;
    properties.startInPlaybackTime = playbackStart;
    edit ([&] { copy = &document().addPlaybackRegion (region.modification, properties, &region); });
    return *copy;
}

void SimulatedAraHost::destroyRegion (ara::PlaybackRegion& region)
{
    edit ([&] { document().destroyPlaybackRegion (region); });
}

void SimulatedAraHost::changeSourceSamples (ara::AudioSource& source)
{
    generate (source, 1.0f);
    edit ([&] { document().updateAudioSourceContent (source, 0); });
}

void SimulatedAraHost::changeModificationSamples (ara::AudioModification& modification)
{
    edit ([&] { document().updateAudioModificationContent (modification, 0); });
}

AudioPluginAudioProcessor& SimulatedAraHost::bindProcessor (double rate, ara::InstanceRoles roles)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<AudioPluginAudioProcessor> (false);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

    processor->setRateAndBufferSizeDetails (rate, 512);
    processor->prepareToPlay (rate, 512);
    processor->bindToARA (*documentController, roles);
    processors.push_back (std::move (processor));
    return *processors.back();
}

std::shared_ptr<AraArchivedClip> SimulatedAraHost::levelClip (const ara::PlaybackRegion& region, double rate, float original,
                                                               float processed, float blend, double processedShare)
{
    auto clip = std::make_shared<AraArchivedClip>();
    const auto channels = region.source().getChannelCount();
    const auto samples = (int) std::llround (region.durationInModificationTime() * rate);
    clip->original.setSize (channels, samples);
    clip->processed.setSize (channels, (int) std::llround (samples * processedShare));

    for (int channel = 0; channel < channels; ++channel)
    {
        juce::FloatVectorOperations::fill (clip->original.getWritePointer (channel), original, clip->original.getNumSamples());
        juce::FloatVectorOperations::fill (clip->processed.getWritePointer (channel), processed, clip->processed.getNumSamples());
    }

    clip->rate = rate;
    clip->sourceStart = region.startInModificationTime();
    clip->regionStart = region.startInModificationTime();
    clip->regionDuration = region.durationInPlaybackTime();
    clip->blend = blend;
    return clip;
}

void SimulatedAraHost::publish (ara::PlaybackRegion& region, std::shared_ptr<AraArchivedClip> clip)
{
    documentController->publishResult (&region, std::move (clip));
    dispatchChanges();
}

AraClipSynchronizer* SimulatedAraHost::synchronizerOf (AudioPluginAudioProcessor& processor)
{
    return dynamic_cast<AraClipSynchronizer*> (processor.araClipSynchronizer.get());
}

void SimulatedAraHost::destroyProcessor (AudioPluginAudioProcessor& processor)
{
    std::erase_if (processors, [&] (const auto& owned) { return owned.get() == &processor; });
}

void SimulatedAraHost::select (AudioPluginAudioProcessor& processor, std::vector<ara::PlaybackRegion*> regions,
                               std::optional<juce::Range<double>> range)
{
    if (auto* view = processor.getEditorView())
    {
        ara::ViewSelection selection;
        selection.playbackRegions = std::move (regions);
        selection.timeRange = range;
        view->notifySelection (std::move (selection));
    }
}

ara::HostAudioAccess::Reader* SimulatedAraHost::createAudioReader (const ara::AudioSource& source)
{
    if (failReaderCreation)
        return nullptr;

    ++readersCreated;
    auto* reader = new SourceReader();
    reader->source = &source;
    return reader;
}

bool SimulatedAraHost::readAudioSamples (ara::HostAudioAccess::Reader* reader, std::int64_t position, std::int64_t count,
                                         float* const* channels)
{
    const auto* own = dynamic_cast<SourceReader*> (reader);

    if (failReads || own == nullptr)
        return false;

    const auto& buffer = audio.at (own->source);

    if (position < 0 || position + count > buffer.getNumSamples())
        return false;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        std::copy_n (buffer.getReadPointer (channel, (int) position), count, channels[channel]);

    return true;
}

void SimulatedAraHost::destroyAudioReader (ara::HostAudioAccess::Reader* reader)
{
    ++readersDestroyed;
    delete reader;
}

void SimulatedAraHost::notifyAudioModificationContentChanged (const ara::AudioModification& modification, std::uint32_t flags)
{
    notices.push_back ({ &modification, flags });
}
} // namespace teqo::test
