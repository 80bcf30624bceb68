#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Our own model of an ARA document as a host presents it to the plug-in: the host creates,
// changes and destroys the objects through the document's methods, and the plug-in side
// listens. Every call runs on the message thread.
namespace teqo::ara
{
class Document;
class AudioSource;
class AudioModification;
class PlaybackRegion;
class RegionSequence;
class MusicalContext;

// Content-update flags: a set bit says that this part of the content did NOT change.
namespace contentFlags
{
inline constexpr std::uint32_t signalUnchanged = 0x01;
inline constexpr std::uint32_t notesUnchanged = 0x02;
inline constexpr std::uint32_t timingUnchanged = 0x04;
inline constexpr std::uint32_t tuningUnchanged = 0x08;
inline constexpr std::uint32_t harmonicsUnchanged = 0x10;
// Only the samples changed: what the plug-in tells the host after a new result.
inline constexpr std::uint32_t samplesOnly = notesUnchanged | timingUnchanged | tuningUnchanged | harmonicsUnchanged;
} // namespace contentFlags

// The host's side of reading an audio source's samples (32-bit float).
class HostAudioAccess
{
public:
    // The host's reader; the host derives its own.
    struct Reader
    {
        virtual ~Reader() = default;
    };

    virtual ~HostAudioAccess() = default;

    // A reader for the source, or null when the host gives none.
    virtual Reader* createAudioReader (const AudioSource& source) = 0;

    // Reads `count` samples from `position` of every channel, one destination per source
    // channel; false when the host refuses.
    virtual bool readAudioSamples (Reader* reader, std::int64_t position, std::int64_t count, float* const* channels) = 0;

    virtual void destroyAudioReader (Reader* reader) = 0;
};

// The host's side of content notices from the plug-in.
class HostContentNotices
{
public:
    virtual ~HostContentNotices() = default;

    // Queues a notice that the modification's content changed, with content-update flags.
    virtual void notifyAudioModificationContentChanged (const AudioModification& modification, std::uint32_t flags) = 0;
};

// A musical context's content as the host describes it.
struct TempoEntry
{
    double timePosition = 0.0;    // seconds of playback time
    double quarterPosition = 0.0; // quarter notes
};

struct BarSignature
{
    int numerator = 4;
    int denominator = 4;
    double position = 0.0; // quarter notes
};

class HostMusicalContextContent
{
public:
    virtual ~HostMusicalContextContent() = default;

    virtual std::vector<TempoEntry> tempoEntries (const MusicalContext& context) = 0;
    virtual std::vector<BarSignature> barSignatures (const MusicalContext& context) = 0;
};

class MusicalContext
{
public:
    explicit MusicalContext (Document& d) : document (d) {}
    Document& document;
    juce::String name;
};

class RegionSequence
{
public:
    RegionSequence (Document& d, MusicalContext* context, int order) : document (d), musicalContext (context), orderIndex (order) {}

    Document& document;
    MusicalContext* musicalContext = nullptr;
    int orderIndex = 0;
    std::vector<PlaybackRegion*> playbackRegions; // in the order they were added
};

struct AudioSourceProperties
{
    juce::String persistentId;
    double sampleRate = 48000.0;
    std::int64_t sampleCount = 0;
    int channelCount = 1;
};

class AudioSource
{
public:
    AudioSource (Document& d, AudioSourceProperties p) : document (d), properties (std::move (p)) {}

    Document& document;
    AudioSourceProperties properties;
    bool sampleAccessEnabled = true;
    bool deactivatedForUndo = false;
    std::vector<std::unique_ptr<AudioModification>> modifications;

    double getSampleRate() const noexcept { return properties.sampleRate; }
    std::int64_t getSampleCount() const noexcept { return properties.sampleCount; }
    int getChannelCount() const noexcept { return properties.channelCount; }
};

class AudioModification
{
public:
    AudioModification (AudioSource& s, juce::String id) : source (s), persistentId (std::move (id)) {}

    AudioSource& source;
    juce::String persistentId;
    bool deactivatedForUndo = false;
    std::vector<std::unique_ptr<PlaybackRegion>> playbackRegions;
};

struct PlaybackRegionProperties
{
    double startInModificationTime = 0.0;
    double durationInModificationTime = 0.0;
    double startInPlaybackTime = 0.0;
    double durationInPlaybackTime = 0.0;
    RegionSequence* sequence = nullptr;
};

class PlaybackRegion
{
public:
    PlaybackRegion (AudioModification& m, PlaybackRegionProperties p, PlaybackRegion* copied)
        : modification (m), properties (p), copiedFrom (copied)
    {
    }

    AudioModification& modification;
    PlaybackRegionProperties properties;
    // The region this one was copied from by the host, while that one lives; cleared at the
    // end of the edit cycle that made the copy.
    PlaybackRegion* copiedFrom = nullptr;

    AudioSource& source() const noexcept { return modification.source; }
    double startInModificationTime() const noexcept { return properties.startInModificationTime; }
    double durationInModificationTime() const noexcept { return properties.durationInModificationTime; }
    double startInPlaybackTime() const noexcept { return properties.startInPlaybackTime; }
    double durationInPlaybackTime() const noexcept { return properties.durationInPlaybackTime; }
    double endInPlaybackTime() const noexcept { return properties.startInPlaybackTime + properties.durationInPlaybackTime; }
    RegionSequence* sequence() const noexcept { return properties.sequence; }
};

// The plug-in side of the document: every callback has an empty default.
class DocumentListener
{
public:
    virtual ~DocumentListener() = default;

    virtual void willBeginEditing (Document&) {}
    virtual void didEndEditing (Document&) {}
    virtual void willDestroyDocument (Document&) {}
    virtual void didAddPlaybackRegion (PlaybackRegion&) {}
    virtual void willDestroyPlaybackRegion (PlaybackRegion&) {}
    virtual void didUpdatePlaybackRegionProperties (PlaybackRegion&) {}
    virtual void willDestroyAudioModification (AudioModification&) {}
    virtual void willDestroyAudioSource (AudioSource&) {}
    // The old properties are passed; the source already holds the new ones.
    virtual void didUpdateAudioSourceProperties (AudioSource&, const AudioSourceProperties& /*old*/) {}
    // `fromHost` is false for the plug-in's own notices, which the plug-in itself made.
    virtual void didUpdateAudioSourceContent (AudioSource&, std::uint32_t /*flags*/) {}
    virtual void didUpdateAudioModificationContent (AudioModification&, std::uint32_t /*flags*/, bool /*fromHost*/) {}
    virtual void didUpdatePlaybackRegionContent (PlaybackRegion&, std::uint32_t /*flags*/) {}
    virtual void didAddAudioModification (AudioModification&) {}
};

// One ARA document: the host changes it through these methods, which tell the listeners.
class Document
{
public:
    Document() = default;
    ~Document();

    Document (const Document&) = delete;
    Document& operator= (const Document&) = delete;

    void addListener (DocumentListener* listener);
    void removeListener (DocumentListener* listener);

    void beginEditing();
    void endEditing();
    bool isEditing() const noexcept { return editing; }

    MusicalContext& addMusicalContext();
    RegionSequence& addRegionSequence (MusicalContext* context, int orderIndex);
    void setRegionSequenceOrder (RegionSequence& sequence, int orderIndex);

    AudioSource& addAudioSource (AudioSourceProperties properties);
    void updateAudioSourceProperties (AudioSource& source, AudioSourceProperties properties);
    void updateAudioSourceContent (AudioSource& source, std::uint32_t flags);
    void destroyAudioSource (AudioSource& source);

    AudioModification& addAudioModification (AudioSource& source, const juce::String& persistentId);
    void updateAudioModificationContent (AudioModification& modification, std::uint32_t flags);
    void destroyAudioModification (AudioModification& modification);

    PlaybackRegion& addPlaybackRegion (AudioModification& modification, PlaybackRegionProperties properties,
                                       PlaybackRegion* copiedFrom = nullptr);
    void updatePlaybackRegionProperties (PlaybackRegion& region, PlaybackRegionProperties properties);
    void updatePlaybackRegionContent (PlaybackRegion& region, std::uint32_t flags);
    void destroyPlaybackRegion (PlaybackRegion& region);

    // The plug-in's own notice of changed modification content: the listeners hear it with
    // `fromHost` false, and the host gets the notice through `notices` when there is one.
    void notifyModificationContentChanged (AudioModification& modification, std::uint32_t flags, HostContentNotices* notices);

    // Tells the listeners the document is going away; the owner then destroys it.
    void announceDestruction();

    const std::vector<std::unique_ptr<AudioSource>>& audioSources() const noexcept { return sources; }
    const std::vector<std::unique_ptr<RegionSequence>>& regionSequences() const noexcept { return sequences; }

    // True when the region is still one of the document's.
    bool contains (const PlaybackRegion* region) const noexcept;
    // The modification with this persistent id, or null.
    AudioModification* findModification (const juce::String& persistentId) const noexcept;
    // Every region of every modification of every source.
    std::vector<PlaybackRegion*> allPlaybackRegions() const;

private:
    template <typename Call>
    void tell (Call&& call)
    {
        listeners.call (std::forward<Call> (call));
    }

    juce::ListenerList<DocumentListener> listeners;
    std::vector<std::unique_ptr<MusicalContext>> contexts;
    std::vector<std::unique_ptr<RegionSequence>> sequences;
    std::vector<std::unique_ptr<AudioSource>> sources;
    bool editing = false;
};

// The playback regions and region sequences the host selected in an editor view, with the
// selected time range when there is one.
struct ViewSelection
{
    std::vector<PlaybackRegion*> playbackRegions;
    std::vector<RegionSequence*> regionSequences;
    std::optional<juce::Range<double>> timeRange; // seconds of playback time

    // The regions the selection stands for: the selected regions, else every region of the
    // selected sequences (within the time range when there is one).
    std::vector<PlaybackRegion*> effectivePlaybackRegions() const;
};

// The instance's editor view: the host tells it its selection.
class EditorView
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onNewSelection (const ViewSelection&) {}
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // The host's selection changed.
    void notifySelection (ViewSelection newSelection);
    const ViewSelection& selection() const noexcept { return current; }

private:
    juce::ListenerList<Listener> listeners;
    ViewSelection current;
};

// The instance's playback renderer: plays the regions the host assigned to it in place of
// their audio. This one renders nothing; the plug-in's document controller makes its own.
class PlaybackRenderer
{
public:
    virtual ~PlaybackRenderer() = default;

    // The host's assignment; a renderer that keeps its own view of the regions refreshes it.
    // Message thread.
    void setPlaybackRegions (std::vector<PlaybackRegion*> regions)
    {
        playbackRegions = std::move (regions);
        didChangePlaybackRegions();
    }

    // Before and after the host renders; not on the audio thread.
    virtual void prepareToPlay (double /*sampleRate*/, int /*maximumSamplesPerBlock*/, int /*numChannels*/, bool /*alwaysNonRealtime*/) {}
    virtual void releaseResources() {}

    // Renders the block at the host's position; audio thread. The result is not used.
    virtual bool processBlock (juce::AudioBuffer<float>& /*buffer*/, bool /*realtime*/, const juce::AudioPlayHead::PositionInfo& /*position*/) noexcept
    {
        return false;
    }

    std::vector<PlaybackRegion*> playbackRegions;

protected:
    virtual void didChangePlaybackRegions() {}
};

// The instance's editor renderer with the regions and region sequences the host assigned to
// it. This one renders nothing; the plug-in's document controller makes its own.
class EditorRenderer
{
public:
    virtual ~EditorRenderer() = default;

    virtual void prepareToPlay (double /*sampleRate*/, int /*maximumSamplesPerBlock*/, int /*numChannels*/, bool /*alwaysNonRealtime*/) {}
    virtual void releaseResources() {}
    virtual bool processBlock (juce::AudioBuffer<float>& /*buffer*/, bool /*realtime*/, const juce::AudioPlayHead::PositionInfo& /*position*/) noexcept
    {
        return false;
    }

    std::vector<PlaybackRegion*> playbackRegions;
    std::vector<RegionSequence*> regionSequences;
};

// The roles a host gives an instance when it binds it.
struct InstanceRoles
{
    bool playbackRenderer = true;
    bool editorRenderer = true;
    bool editorView = true;
};
} // namespace teqo::ara
