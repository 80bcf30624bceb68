#pragma once

#include "ara/AraArchivedClip.h"
#include "processor/PluginProcessor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "processor/ara/YourDocumentController.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace teqo::test
{
// An ARA host in the test process: it builds a document of generated audio through the plug-in's
// own document controller, reads samples for it, records the plug-in's notices and binds
// processors as a host binds plug-in instances. Message thread.
class SimulatedAraHost final : private ara::HostAudioAccess, private ara::HostContentNotices, private ara::HostMusicalContextContent
{
public:
    SimulatedAraHost();
    ~SimulatedAraHost() override;

    YourDocumentController& controller() noexcept { return *documentController; }
    ara::Document& document() noexcept { return documentController->getDocument(); }

    // A source of generated audio: each channel a sine of its own frequency.
    ara::AudioSource& addSource (double rate, double seconds, int channels, const juce::String& id = {});
    ara::AudioModification& addModification (ara::AudioSource& source, const juce::String& id = {});
    ara::RegionSequence& addSequence (int order);
    ara::PlaybackRegion& addRegion (ara::AudioModification& modification, double modificationStart, double duration,
                                    double playbackStart, ara::RegionSequence* sequence = nullptr);

    // The host's edit cycle around `edit`.
    void edit (const std::function<void()>& edit);
    void moveRegion (ara::PlaybackRegion& region, double playbackStart, ara::RegionSequence* sequence);
    void stretchRegion (ara::PlaybackRegion& region, double playbackDuration);
    ara::PlaybackRegion& copyRegion (ara::PlaybackRegion& region, double playbackStart);
    void destroyRegion (ara::PlaybackRegion& region);
    // New samples in the source (its audio is generated again with another phase).
    void changeSourceSamples (ara::AudioSource& source);
    void changeModificationSamples (ara::AudioModification& modification);

    // The source's audio as the host holds it, for a test to change or compare.
    juce::AudioBuffer<float>& audioOf (const ara::AudioSource& source) { return audio.at (&source); }

    // A processor as the host's plug-in instance, prepared at `rate` and bound to the document.
    AudioPluginAudioProcessor& bindProcessor (double rate, ara::InstanceRoles roles = {});
    AraClipSynchronizer* synchronizerOf (AudioPluginAudioProcessor& processor);
    void destroyProcessor (AudioPluginAudioProcessor& processor);
    void select (AudioPluginAudioProcessor& processor, std::vector<ara::PlaybackRegion*> regions,
                 std::optional<juce::Range<double>> range = {});

    // A clip as a synchroniser publishes it for the region, at `rate`: its original of the whole
    // region at one level, its result at another over the first `processedShare` of it. Not yet
    // published: hand it to `publish`.
    static std::shared_ptr<AraArchivedClip> levelClip (const ara::PlaybackRegion& region, double rate, float original,
                                                       float processed, float blend, double processedShare = 1.0);
    // Makes the clip (or none) the region's played result and runs the change message.
    void publish (ara::PlaybackRegion& region, std::shared_ptr<AraArchivedClip> clip);

    // Runs the controller's pending change messages now.
    void dispatchChanges() { documentController->dispatchPendingMessages(); }

    // Failures and records.
    bool failReaderCreation = false;
    // Readers still made before creation fails; negative: no limit.
    int readersBeforeFailure = -1;
    bool failReads = false;
    int readersCreated = 0;
    int readersDestroyed = 0;
    struct Notice
    {
        const ara::AudioModification* modification;
        std::uint32_t flags;
    };
    std::vector<Notice> notices;
    std::vector<ara::TempoEntry> tempo { { 0.0, 0.0 }, { 0.5, 1.0 } };
    std::vector<ara::BarSignature> bars { { 4, 4, 0.0 } };

private:
    struct SourceReader;

    ara::HostAudioAccess::Reader* createAudioReader (const ara::AudioSource& source) override;
    bool readAudioSamples (ara::HostAudioAccess::Reader* reader, std::int64_t position, std::int64_t count, float* const* channels) override;
    void destroyAudioReader (ara::HostAudioAccess::Reader* reader) override;
    void notifyAudioModificationContentChanged (const ara::AudioModification& modification, std::uint32_t flags) override;
    std::vector<ara::TempoEntry> tempoEntries (const ara::MusicalContext&) override { return tempo; }
    std::vector<ara::BarSignature> barSignatures (const ara::MusicalContext&) override { return bars; }

    void generate (const ara::AudioSource& source, float phase);

    std::unique_ptr<YourDocumentController> documentController;
    std::map<const ara::AudioSource*, juce::AudioBuffer<float>> audio;
    ara::MusicalContext* context = nullptr;
    int nextId = 1;
    // Destroyed before the controller, as hosts destroy instances before the document.
    std::vector<std::unique_ptr<AudioPluginAudioProcessor>> processors;
};
} // namespace teqo::test
