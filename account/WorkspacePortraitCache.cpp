// The voice portrait cache. Completions of downloads hold only a weak reference to the cache, so
// a cache that has gone drops them.

#include "account/WorkspacePortraitCache.h"

#include "account/AccountProfile.h"
#include "account/PublicMediaUrl.h"
#include "service/ServiceTransport.h"
#include "utilities/ImageDecoding.h"
#include "workspace/RecipeValues.h"

#include <TeqoArtwork.h>

#include <juce_events/juce_events.h>

#include <mutex>

namespace teqo
{
namespace
{
constexpr const char* inlinePrefix = "data:image/png;base64,";
constexpr int portraitSide = 128;
constexpr int maxDeclaredSide = 4096;
constexpr std::size_t maxDownloadBytes = 5242880;
constexpr int downloadConnectTimeoutMs = 5000;
constexpr int maxPortraitPngBytes = 98304;

juce::Image toPortraitSize (const juce::Image& image, juce::Graphics::ResamplingQuality quality)
{
    if (! image.isValid())
        return {};

    if (image.getWidth() == portraitSide && image.getHeight() == portraitSide)
        return image;

    return image.rescaled (portraitSide, portraitSide, quality);
}

bool acceptedRoot (const juce::String& root)
{
    return root.endsWithChar ('/') && isCanonicalPublicMediaUrl (root);
}

bool mediaUrlUnder (const juce::String& url, const juce::StringArray& roots)
{
    if (! isCanonicalPublicMediaUrl (url) || url.endsWithChar ('/'))
        return false;

    for (const auto& root : roots)
        if (acceptedRoot (root) && std::strncmp (url.toRawUTF8(), root.toRawUTF8(), std::strlen (root.toRawUTF8())) == 0)
            return true;

    return false;
}

std::uint32_t bigEndian (const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;

    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];

    return value;
}

juce::Image makeCloneArtwork()
{
    auto image = juce::ImageFileFormat::loadFrom (TeqoArtwork::clone_jpg, (size_t) TeqoArtwork::clone_jpgSize);
    return toPortraitSize (image, juce::Graphics::mediumResamplingQuality);
}

juce::Image makeChoirArtwork()
{
    const auto* data = TeqoArtwork::choirbuilder_svg;
    const auto size = (size_t) TeqoArtwork::choirbuilder_svgSize;

    if (auto bitmap = juce::ImageFileFormat::loadFrom (data, size); bitmap.isValid())
        return toPortraitSize (bitmap, juce::Graphics::mediumResamplingQuality);

    const auto text = juce::String::fromUTF8 (data, (int) size);

    if (! text.contains ("<svg"))
        return {};

    auto drawable = juce::Drawable::createFromImageData (data, size);

    if (drawable == nullptr)
        return {};

    juce::Image image (juce::Image::ARGB, portraitSide, portraitSide, true);
    juce::Graphics g (image);
    drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) portraitSide, (float) portraitSide),
                          juce::RectanglePlacement::centred, 1.0f);
    return image;
}
} // namespace

//==============================================================================
std::optional<std::pair<int, int>> portraitImageSize (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    static constexpr unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (size >= 24 && std::memcmp (bytes, pngSignature, 8) == 0)
    {
        if (std::memcmp (bytes + 12, "IHDR", 4) != 0)
            return std::nullopt;

        return std::pair<int, int> ((int) std::min<std::uint32_t> (bigEndian (bytes + 16, 4), 0x7fffffff),
                                    (int) std::min<std::uint32_t> (bigEndian (bytes + 20, 4), 0x7fffffff));
    }

    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return std::nullopt;

    // Walk the JPEG's marker segments to its frame header.
    size_t position = 2;

    while (position + 4 <= size)
    {
        if (bytes[position] != 0xff)
            return std::nullopt;

        const auto marker = bytes[position + 1];

        if (marker == 0xff)
        {
            ++position;
            continue;
        }

        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            position += 2;
            continue;
        }

        if (marker == 0xd9 || marker == 0xda)
            return std::nullopt;

        const auto length = (size_t) bigEndian (bytes + position + 2, 2);

        if (length < 2)
            return std::nullopt;

        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

        if (frame)
        {
            if (length < 7 || position + 9 > size)
                return std::nullopt;

            return std::pair<int, int> ((int) bigEndian (bytes + position + 7, 2), (int) bigEndian (bytes + position + 5, 2));
        }

        position += 2 + length;
    }

    return std::nullopt;
}

juce::Image decodePortraitBytes (const void* data, size_t size)
{
    if (size < 1 || size > maxDownloadBytes)
        return {};

    const auto declared = portraitImageSize (data, size);

    // A header may declare 65535 x 65535 pixels, which a loader allocates before reading one.
    if (! declared.has_value() || declared->first < 1 || declared->second < 1 || declared->first > maxDeclaredSide
        || declared->second > maxDeclaredSide)
        return {};

    // Never through the framework's loaders: they are unsafe on damaged files (see ImageDecoding).
    const auto png = static_cast<const unsigned char*> (data)[0] == 0x89;
    const auto image = png ? decodePngImage (data, size, maxDeclaredSide, maxDeclaredSide)
                           : decodeJpegImage (data, size, maxDeclaredSide, maxDeclaredSide);

    if (! image.isValid() || image.getWidth() > maxDeclaredSide || image.getHeight() > maxDeclaredSide)
        return {};

    return toPortraitSize (image, juce::Graphics::highResamplingQuality);
}

juce::Image featureResultArtwork (const juce::String& name)
{
    if (name == "Clone")
    {
        static const juce::Image clone = makeCloneArtwork();
        return clone;
    }

    if (name == "Choir Builder")
    {
        static const juce::Image choir = makeChoirArtwork();
        return choir;
    }

    return {};
}

//==============================================================================
WorkspacePortraitCache::WorkspacePortraitCache (Fetcher fetcherToUse)
    : fetcher (fetcherToUse != nullptr ? std::move (fetcherToUse) : defaultFetcher())
{
}

bool WorkspacePortraitCache::acceptableUrl (const juce::String& url, const juce::StringArray& roots)
{
    if (url.startsWith (inlinePrefix))
        return url.length() <= maxInlineLength;

    return mediaUrlUnder (url, roots);
}

void WorkspacePortraitCache::request (const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                                      ImageCallback callback)
{
    const auto nameLength = recipe::characterCount (name);

    if (nameLength < 1 || nameLength > maxNameLength || ! acceptableUrl (url, roots))
        return;

    const std::scoped_lock held (lock);

    auto& voice = voices[name];
    voice.url = url;
    voice.lastUse = ++useCounter;

    if ((int) voices.size() > maxVoices)
    {
        auto oldest = voices.begin();

        for (auto it = voices.begin(); it != voices.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;

        voices.erase (oldest);
    }

    if (auto decoded = image (url); decoded.isValid())
    {
        if (auto found = voices.find (name); found != voices.end())
            found->second.readyUrl = url;

        if (callback != nullptr)
            callback (decoded);

        return;
    }

    auto& entry = entries[url];
    entry.lastUse = ++useCounter;

    if (callback != nullptr)
        entry.waiters.push_back (std::move (callback));

    if (! entry.loading)
    {
        entry.loading = true;
        queue.push_back ({ url, roots });

        if ((int) queue.size() > maxQueued)
        {
            const auto dropped = queue.front().url;
            queue.pop_front();
            std::vector<ImageCallback> waiters;

            if (auto found = entries.find (dropped); found != entries.end())
            {
                waiters = std::move (found->second.waiters);
                entries.erase (found);
            }

            for (auto& waiter : waiters)
                waiter ({});
        }
    }

    startNext();
}

juce::Image WorkspacePortraitCache::image (const juce::String& url)
{
    const std::scoped_lock held (lock);
    auto found = entries.find (url);

    if (found == entries.end())
        return {};

    found->second.lastUse = ++useCounter;
    return found->second.image;
}

juce::Image WorkspacePortraitCache::forVoice (const juce::String& name)
{
    const std::scoped_lock held (lock);
    auto voice = voices.find (name);

    if (voice == voices.end())
        return {};

    for (const auto* url : { &voice->second.url, &voice->second.readyUrl })
        if (auto found = entries.find (*url); found != entries.end() && found->second.image.isValid())
            return found->second.image;

    return {};
}

void WorkspacePortraitCache::startNext()
{
    const std::scoped_lock held (lock);

    while (active < maxActive && ! queue.empty())
    {
        auto next = std::move (queue.front());
        queue.pop_front();
        ++active;

        fetcher (next.url, next.roots, [weak = weak_from_this(), url = next.url] (const juce::Image& result)
        {
            if (auto cache = weak.lock())
                cache->completed (url, result);
        });
    }
}

void WorkspacePortraitCache::completed (const juce::String& url, const juce::Image& result)
{
    const std::scoped_lock held (lock);
    std::vector<ImageCallback> waiters;

    if (auto found = entries.find (url); found != entries.end())
    {
        waiters = std::move (found->second.waiters);
        found->second.waiters.clear();
        found->second.loading = false;

        if (result.isValid())
        {
            found->second.image = result;

            for (auto& [name, voice] : voices)
                if (voice.url == url)
                    voice.readyUrl = url;
        }
        else
        {
            // A later request downloads again.
            entries.erase (found);
        }
    }

    --active;
    trimDecoded();

    for (auto& waiter : waiters)
        waiter (result);

    startNext();
}

void WorkspacePortraitCache::trimDecoded()
{
    const std::scoped_lock held (lock);
    auto count = std::count_if (entries.begin(), entries.end(), [] (const auto& entry) { return entry.second.image.isValid(); });

    while (count > maxDecoded)
    {
        auto oldest = entries.end();

        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (! it->second.loading && (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;

        if (oldest == entries.end())
            return;

        if (oldest->second.image.isValid())
            --count;

        entries.erase (oldest);
    }
}

juce::var WorkspacePortraitCache::savedResult (const juce::String& name)
{
    const auto length = recipe::characterCount (name);

    if (length < 1 || length > maxNameLength)
        return {};

    const auto portrait = forVoice (name);

    if (! portrait.isValid())
        return {};

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (! format.writeImageToStream (toPortraitSize (portrait, juce::Graphics::highResamplingQuality), png)
        || png.getDataSize() > (size_t) maxPortraitPngBytes)
        return {};

    auto* record = new juce::DynamicObject();
    const juce::var result (record);
    record->setProperty ("name", name);
    record->setProperty ("image", juce::String (inlinePrefix) + juce::Base64::toBase64 (png.getData(), png.getDataSize()));
    return result;
}

void WorkspacePortraitCache::restoreResult (const juce::var& record, const juce::String& name)
{
    const auto length = recipe::characterCount (name);

    if (length < 1 || length > maxNameLength || ! record["name"].isString() || record["name"].toString() != name)
        return;

    const auto url = record["image"].toString();
    const auto decoded = accountProfilePhoto (url);

    if (! decoded.isValid())
        return;

    const std::scoped_lock held (lock);
    auto& entry = entries[url];
    entry.image = decoded;
    entry.lastUse = ++useCounter;
    request (name, url, {}, {});
    trimDecoded();
}

int WorkspacePortraitCache::decodedCount() const
{
    const std::scoped_lock held (lock);
    return (int) std::count_if (entries.begin(), entries.end(), [] (const auto& entry) { return entry.second.image.isValid(); });
}

int WorkspacePortraitCache::queuedCount() const
{
    const std::scoped_lock held (lock);
    return (int) queue.size();
}

int WorkspacePortraitCache::activeDownloads() const
{
    const std::scoped_lock held (lock);
    return active;
}

bool WorkspacePortraitCache::hasVoice (const juce::String& name) const
{
    const std::scoped_lock held (lock);
    return voices.count (name) > 0;
}

WorkspacePortraitCache::Fetcher WorkspacePortraitCache::defaultFetcher()
{
    return [] (const juce::String& url, const juce::StringArray& roots, ImageCallback done)
    {
        auto shared = std::make_shared<ImageCallback> (std::move (done));

        const auto queued = launchBackgroundTask ([url, roots, shared]
        {
            juce::Image result;

            if (url.startsWith (inlinePrefix))
            {
                result = accountProfilePhoto (url);
            }
            else if (mediaUrlUnder (url, roots))
            {
                auto request = ServiceRequest::to ("GET", url)
                                   .withConnectTimeout (downloadConnectTimeoutMs)
                                   .withMaxBody (maxDownloadBytes)
                                   .withCancel (backgroundTaskShouldExit);
                const auto reply = ServiceTransport::send (request);

                if (reply.status == 200)
                    result = decodePortraitBytes (reply.body.getData(), reply.body.getSize());
            }

            juce::MessageManager::callAsync ([shared, result] { (*shared) (result); });
        });

        // A pool that cannot take the fetch ends it at once, as a failed download.
        if (! queued)
            juce::MessageManager::callAsync ([shared] { (*shared) ({}); });
    };
}
} // namespace teqo
