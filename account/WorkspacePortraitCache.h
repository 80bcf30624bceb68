#pragma once

#include "account/BackgroundTasks.h"
#include "utilities/LockOrder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace teqo
{
// The portraits of voices: decoded 128 x 128 images by address, which address belongs to which
// voice name, and a bounded queue of downloads with at most two in flight. Shared by a processor
// and its worker processors. Every member takes the cache's lock, which callbacks may re-enter;
// the lock ranks before the workspace state's. Any thread.
class WorkspacePortraitCache : public std::enable_shared_from_this<WorkspacePortraitCache>
{
public:
    static constexpr int maxVoices = 64;
    static constexpr int maxDecoded = 32;
    static constexpr int maxQueued = 32;
    static constexpr int maxActive = 2;
    static constexpr int maxNameLength = 512;
    static constexpr int maxInlineLength = 131094;

    using ImageCallback = std::function<void (const juce::Image&)>;
    // Turns one address into an image and calls `done` once with it (empty: none), on any
    // thread; `roots` are the media roots the request was made with.
    using Fetcher = std::function<void (const juce::String& url, const juce::StringArray& roots, ImageCallback done)>;

    // An empty fetcher installs the default one.
    explicit WorkspacePortraitCache (Fetcher fetcherToUse = {});

    // Asks for a voice's portrait at `url`. Refused silently (the callback never runs) for an
    // empty or over-long name or an address that is not acceptable; otherwise the callback runs
    // at once when the image is decoded, else once the download ends (empty on failure).
    void request (const juce::String& name, const juce::String& url, const juce::StringArray& roots, ImageCallback callback);

    // The decoded image of an address, or empty; touches it.
    juce::Image image (const juce::String& url);

    // The voice's portrait: the image of its newest address, else of the one decoded last.
    juce::Image forVoice (const juce::String& name);

    // The saved record {"name", "image"} of the voice's portrait, or void.
    juce::var savedResult (const juce::String& name);

    // Puts a saved record's image back under `name`.
    void restoreResult (const juce::var& record, const juce::String& name);

    // What the cache holds, for tests and the state object.
    int decodedCount() const;
    int queuedCount() const;
    int activeDownloads() const;
    bool hasVoice (const juce::String& name) const;

    // The default fetcher: inline PNG data decoded as a profile photo, media addresses under an
    // accepted root downloaded (5000 ms to connect, no redirects, status 200, 1 to 5242880
    // bytes) and decoded as PNG or JPEG of at most 4096 pixels a side, rescaled to 128 x 128;
    // delivered on the message thread.
    static Fetcher defaultFetcher();

    // True when the address is acceptable for `roots`: a media address under an accepted root
    // ending in "/", or an inline PNG data address shorter than 131095 characters.
    static bool acceptableUrl (const juce::String& url, const juce::StringArray& roots);

private:
    struct Voice
    {
        juce::String url, readyUrl;
        std::uint64_t lastUse = 0;
    };

    struct Entry
    {
        juce::Image image;
        std::uint64_t lastUse = 0;
        bool loading = false;
        std::vector<ImageCallback> waiters;
    };

    struct Request
    {
        juce::String url;
        juce::StringArray roots;
    };

    struct ByteOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0; }
    };

    void startNext();
    void completed (const juce::String& url, const juce::Image& image);
    void trimDecoded();

    BackgroundTaskOwner backgroundTasks;
    RankedCriticalSection lock { LockRank::portraitCache };
    Fetcher fetcher;
    std::map<juce::String, Voice, ByteOrder> voices;
    std::map<juce::String, Entry, ByteOrder> entries;
    std::deque<Request> queue;
    std::uint64_t useCounter = 0;
    int active = 0;
};

// The built-in artwork of the feature results "Clone" and "Choir Builder" as 128 x 128 images,
// made once per process; empty for any other name. Any thread.
juce::Image featureResultArtwork (const juce::String& name);

// The width and height a PNG or JPEG header declares, or none for anything else or a header
// that cannot be read. Reads no more than the header. Any thread.
std::optional<std::pair<int, int>> portraitImageSize (const void* data, size_t size);

// Downloaded portrait bytes decoded: PNG or JPEG only, refused before decoding when the header
// declares more than 4096 pixels a side, rescaled to 128 x 128; empty when refused. Any thread.
juce::Image decodePortraitBytes (const void* data, size_t size);
} // namespace teqo
