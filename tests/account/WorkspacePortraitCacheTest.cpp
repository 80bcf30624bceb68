#include "account/WorkspacePortraitCache.h"

#include "account/AccountProfile.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::FakeReply;

constexpr auto portraitMediaRoot = "https://media.example.test/portraits/";

juce::Image square (juce::Colour colour, int side = 128)
{
    juce::Image image (juce::Image::ARGB, side, side, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::MemoryBlock encoded (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    format.writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

juce::String inlinePhoto (juce::Colour colour)
{
    const auto png = encoded (juce::PNGImageFormat(), square (colour));
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getSize());
}

juce::String media (int index)
{
    return juce::String (portraitMediaRoot) + "p" + juce::String (index) + ".png";
}

// A fetcher the test completes by hand.
struct HandFetcher
{
    struct Call
    {
        juce::String url;
        juce::StringArray roots;
        WorkspacePortraitCache::ImageCallback done;
    };

    WorkspacePortraitCache::Fetcher fetcher()
    {
        return [this] (const juce::String& url, const juce::StringArray& roots, WorkspacePortraitCache::ImageCallback done)
        {
            calls.push_back ({ url, roots, std::move (done) });
        };
    }

    void complete (const juce::String& url, const juce::Image& image)
    {
        for (auto it = calls.begin(); it != calls.end(); ++it)
        {
            if (it->url == url)
            {
                auto done = std::move (it->done);
                calls.erase (it);
                done (image);
                return;
            }
        }

        FAIL() << "no fetch of " << url;
    }

    std::vector<Call> calls;
};

class WorkspacePortraitCacheTest : public ::testing::Test
{
public:
    HandFetcher fetch;
    std::shared_ptr<WorkspacePortraitCache> cache = std::make_shared<WorkspacePortraitCache> (fetch.fetcher());
    juce::StringArray roots { portraitMediaRoot };
};

TEST_F (WorkspacePortraitCacheTest, AcceptsNamesUpTo512CharactersAndOnlyAcceptableAddresses)
{
    const struct
    {
        const char* name;
        juce::String voice;
        juce::String url;
        juce::StringArray roots;
        bool accepted;
    } cases[] = {
        { "512 characters", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 512), media (1), { portraitMediaRoot }, true },
        { "513 characters", juce::String::repeatedString ("a", 513), media (1), { portraitMediaRoot }, false },
        { "empty name", "", media (1), { portraitMediaRoot }, false },
        { "under a root", "v", media (1), { portraitMediaRoot }, true },
        { "root without slash", "v", media (1), { "https://media.example.test/portraits" }, false },
        { "no roots", "v", media (1), {}, false },
        { "url ends in slash", "v", juce::String (portraitMediaRoot) + "dir/", { portraitMediaRoot }, false },
        { "query", "v", media (1) + "?x=1", { portraitMediaRoot }, false },
        { "http", "v", "http://media.example.test/portraits/p.png", { "http://media.example.test/portraits/" }, false },
        { "dot dot", "v", juce::String (portraitMediaRoot) + "../p.png", { portraitMediaRoot }, false },
        { "inline 131094", "v", "data:image/png;base64," + juce::String::repeatedString ("A", 131094 - 22), {}, true },
        { "inline 131095", "v", "data:image/png;base64," + juce::String::repeatedString ("A", 131095 - 22), {}, false },
        { "other data", "v", "data:image/jpeg;base64,AAAA", {}, false },
    };

    for (const auto& c : cases)
    {
        fetch.calls.clear();
        auto fresh = std::make_shared<WorkspacePortraitCache> (fetch.fetcher());
        fresh->request (c.voice, c.url, c.roots, {});
        EXPECT_EQ (fresh->hasVoice (c.voice), c.accepted) << c.name;
        EXPECT_EQ (fetch.calls.size(), c.accepted ? 1u : 0u) << c.name;
    }
}

TEST_F (WorkspacePortraitCacheTest, TwoRequestsShareOneDownloadAndAFailureKeepsTheOldPortrait)
{
    std::vector<juce::Image> delivered;
    auto record = [&delivered] (const juce::Image& image) { delivered.push_back (image); };

    cache->request ("Ava", media (1), roots, record);
    cache->request ("Ava", media (1), roots, record);
    ASSERT_EQ (fetch.calls.size(), 1u);

    const auto red = square (juce::Colours::red);
    fetch.complete (media (1), red);
    ASSERT_EQ (delivered.size(), 2u);
    EXPECT_TRUE (delivered[0] == red && delivered[1] == red);
    EXPECT_TRUE (cache->forVoice ("Ava") == red);

    // A decoded image is given at once.
    cache->request ("Ava", media (1), roots, record);
    EXPECT_EQ (delivered.size(), 3u);

    cache->request ("Ava", media (2), roots, record);
    fetch.complete (media (2), {});
    EXPECT_FALSE (delivered.back().isValid());
    EXPECT_TRUE (cache->forVoice ("Ava") == red) << "the previous portrait stays";

    cache->request ("Ava", media (2), roots, {});
    EXPECT_EQ (fetch.calls.size(), 1u) << "a failed download is tried again";
}

TEST_F (WorkspacePortraitCacheTest, AFullQueueDropsItsOldestAndTrimmingNeverDropsALoadingImage)
{
    std::map<juce::String, int> emptyDeliveries;

    for (int i = 0; i < 35; ++i)
        cache->request ("v" + juce::String (i), media (i), roots, [&emptyDeliveries, i] (const juce::Image& image)
        {
            if (! image.isValid())
                ++emptyDeliveries[media (i)];
        });

    EXPECT_EQ (cache->activeDownloads(), 2);
    EXPECT_EQ (cache->queuedCount(), 32);
    EXPECT_EQ (emptyDeliveries[media (2)], 1) << "the oldest queued request was dropped";

    // Complete everything: 34 decoded would exceed 32; the two still loading stay.
    for (int i = 0; i < 35; ++i)
        if (i != 2 && i != 34)
            fetch.complete (media (i), square (juce::Colour ((juce::uint32) (0xff000000 + i))));

    EXPECT_EQ (cache->decodedCount(), 32);
    ASSERT_EQ (fetch.calls.size(), 1u);
    EXPECT_EQ (fetch.calls.front().url, media (34)) << "the loading one was never trimmed";
    EXPECT_FALSE (cache->image (media (0)).isValid()) << "the least recently used went";
    EXPECT_TRUE (cache->image (media (33)).isValid());
}

TEST_F (WorkspacePortraitCacheTest, ASavedRecordBringsThePortraitBackUnderItsName)
{
    cache->request ("Ava", media (1), roots, {});
    fetch.complete (media (1), square (juce::Colours::blue));

    const auto record = cache->savedResult ("Ava");
    ASSERT_TRUE (record.isObject());
    EXPECT_TRUE (isAccountProfilePhoto (record["image"].toString()));
    EXPECT_TRUE (cache->savedResult ("Clone").isVoid()) << "the built-in artwork is not saved";

    auto other = std::make_shared<WorkspacePortraitCache> (fetch.fetcher());
    other->restoreResult (record, "Bea");
    EXPECT_FALSE (other->forVoice ("Bea").isValid()) << "another name";
    other->restoreResult (record, "Ava");
    ASSERT_TRUE (other->forVoice ("Ava").isValid());
    EXPECT_EQ (other->forVoice ("Ava").getPixelAt (5, 5), juce::Colours::blue);
}

TEST (FeatureResultArtwork, CloneAndChoirBuilderOnlyAs128Squares)
{
    for (const auto* name : { "Clone", "Choir Builder" })
    {
        const auto image = featureResultArtwork (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 128);
        EXPECT_EQ (image.getHeight(), 128);
        EXPECT_TRUE (featureResultArtwork (name) == image) << "made once";
    }

    EXPECT_FALSE (featureResultArtwork ("clone").isValid());
}

TEST (PortraitImageBytes, PngAndJpegOfAtMost4096PixelsASide)
{
    const auto png = encoded (juce::PNGImageFormat(), square (juce::Colours::green, 300));
    const auto jpeg = encoded (juce::JPEGImageFormat(), square (juce::Colours::green, 200));
    const auto gif = juce::MemoryBlock ("GIF89a\x01\x00\x01\x00", 10);

    EXPECT_EQ (decodePortraitBytes (png.getData(), png.getSize()).getWidth(), 128);
    const auto photo = decodePortraitBytes (jpeg.getData(), jpeg.getSize());
    ASSERT_TRUE (photo.isValid());
    EXPECT_EQ (photo.getWidth(), 128);
    EXPECT_EQ (photo.getHeight(), 128);
    EXPECT_NEAR (photo.getPixelAt (64, 64).getGreen(), juce::Colours::green.getGreen(), 8);
    EXPECT_FALSE (decodePortraitBytes (gif.getData(), gif.getSize()).isValid());

    // A damaged photo from outside gives at most a portrait, never a crash.
    for (size_t i = 2; i < jpeg.getSize(); i += 7)
    {
        auto damaged = jpeg;
        static_cast<std::uint8_t*> (damaged.getData())[i] ^= 0xa5;
        const auto image = decodePortraitBytes (damaged.getData(), damaged.getSize());
        EXPECT_TRUE (! image.isValid() || image.getWidth() == 128);
    }

    EXPECT_FALSE (decodePortraitBytes (jpeg.getData(), jpeg.getSize() / 2).isValid()) << "cut short";

    // Headers that declare 65535 x 65535 pixels: refused before anything is allocated.
    auto hugePng = png;
    auto* pngBytes = static_cast<unsigned char*> (hugePng.getData());
    pngBytes[16] = 0; pngBytes[17] = 0; pngBytes[18] = 0xff; pngBytes[19] = 0xff;
    pngBytes[20] = 0; pngBytes[21] = 0; pngBytes[22] = 0xff; pngBytes[23] = 0xff;
    EXPECT_EQ (portraitImageSize (hugePng.getData(), hugePng.getSize())->first, 65535);
    EXPECT_FALSE (decodePortraitBytes (hugePng.getData(), hugePng.getSize()).isValid());

    const auto size = portraitImageSize (jpeg.getData(), jpeg.getSize());
    ASSERT_TRUE (size.has_value());
    EXPECT_EQ (*size, std::make_pair (200, 200));

    // The same for a photo's frame header.
    auto hugeJpeg = jpeg;
    auto* jpegBytes = static_cast<unsigned char*> (hugeJpeg.getData());

    for (size_t i = 2; i + 9 < hugeJpeg.getSize(); ++i)
    {
        if (jpegBytes[i] == 0xff && jpegBytes[i + 1] == 0xc0)
        {
            jpegBytes[i + 5] = 0xff; jpegBytes[i + 6] = 0xff; jpegBytes[i + 7] = 0xff; jpegBytes[i + 8] = 0xff;
            break;
        }
    }

    EXPECT_EQ (portraitImageSize (hugeJpeg.getData(), hugeJpeg.getSize()), std::make_optional (std::make_pair (65535, 65535)));
    EXPECT_FALSE (decodePortraitBytes (hugeJpeg.getData(), hugeJpeg.getSize()).isValid());
}

// The default fetcher at the fake service.
class PortraitDownloadTest : public ::testing::Test
{
public:
    PortraitDownloadTest()
    {
        // The fake service's own address is the media root.
        roots.add (service.url ("/media/"));
    }

    juce::Image fetched (FakeReply reply)
    {
        service.on ("GET", "/media/p.png", std::move (reply));
        auto cache = std::make_shared<WorkspacePortraitCache>();
        auto result = std::make_shared<std::optional<juce::Image>>();
        cache->request ("Ava", service.url ("/media/p.png"), roots, [result] (const juce::Image& image) { *result = image; });
        EXPECT_TRUE (test::runMessageLoopUntil ([result] { return result->has_value(); }, 10000));
        return result->value_or (juce::Image());
    }

    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    BackgroundTaskOwner pool;
    juce::StringArray roots;
};

TEST_F (PortraitDownloadTest, DownloadsDecodeWithinTheirBounds)
{
    const auto png = encoded (juce::PNGImageFormat(), square (juce::Colours::green, 64));
    const auto body = std::string (static_cast<const char*> (png.getData()), png.getSize());
    EXPECT_EQ (fetched (FakeReply::text (body, 200, "image/png")).getWidth(), 128);

    const auto jpeg = encoded (juce::JPEGImageFormat(), square (juce::Colours::green, 64));
    const auto photo = std::string (static_cast<const char*> (jpeg.getData()), jpeg.getSize());
    EXPECT_EQ (fetched (FakeReply::text (photo, 200, "image/jpeg")).getWidth(), 128) << "a photo shows too";
    EXPECT_FALSE (fetched (FakeReply::text (body, 404, "image/png")).isValid());
    EXPECT_FALSE (fetched (FakeReply::ofSize (5242881)).isValid()) << "over 5 MiB";

    auto huge = png;
    auto* bytes = static_cast<unsigned char*> (huge.getData());
    bytes[18] = 0xff; bytes[19] = 0xff; bytes[22] = 0xff; bytes[23] = 0xff;
    EXPECT_FALSE (fetched (FakeReply::text (std::string (static_cast<const char*> (huge.getData()), huge.getSize()), 200, "image/png")).isValid())
        << "a 65535 x 65535 header gives no image, and the process lives";
}

TEST (PortraitCacheSharing, AWorkerProcessorSharesItsOwnersCacheAndPortrait)
{
    auto owner = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    auto worker = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, true);
    const auto photo = inlinePhoto (juce::Colours::orange);

    worker->account.portraitCache()->restoreResult (juce::JSON::parse (R"({"name": "Ava", "image": ")" + photo + R"("})"), "Ava");
    worker->voice = "Ava";
    worker->account.sharePortraitsOf (owner->account);

    EXPECT_EQ (worker->account.portraitCache(), owner->account.portraitCache());
    EXPECT_TRUE (owner->account.portraitCache()->forVoice ("Ava").isValid());
}

TEST (PortraitCacheSharing, ASavedStateCarriesTheResultPortraitThroughAProcessor)
{
    auto first = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    first->workspace.setResultSettings (juce::JSON::parse (R"({"voice": "Ava - Warm"})"));
    first->account.portraitCache()->restoreResult (juce::JSON::parse (R"({"name": "Ava", "image": ")" + inlinePhoto (juce::Colours::orange) + R"("})"), "Ava");
    ASSERT_TRUE (first->account.portraitCache()->forVoice ("Ava").isValid());

    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (test::runMessageLoopUntil ([&second] { return second->account.portraitCache()->forVoice ("Ava").isValid(); }));
}
} // namespace
} // namespace teqo
