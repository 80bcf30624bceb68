// Arbitrary bytes as a downloaded portrait and as a saved portrait record. The decoder refuses
// declared sizes over 4096 pixels a side before decoding and gives 128 x 128 images only; a
// restored record puts at most that image in the cache.
#include "account/WorkspacePortraitCache.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto image = teqo::decodePortraitBytes (data, size);
    require (! image.isValid() || (image.getWidth() == 128 && image.getHeight() == 128));

    if (const auto declared = teqo::portraitImageSize (data, size))
        require (image.isValid() ? declared->first <= 4096 && declared->second <= 4096 : true);

    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    auto cache = std::make_shared<teqo::WorkspacePortraitCache> ([] (const juce::String&, const juce::StringArray&,
                                                                      teqo::WorkspacePortraitCache::ImageCallback done) { done ({}); });
    const auto record = teqo::parseJson (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    cache->restoreResult (record, record["name"].toString());
    require (cache->decodedCount() <= 1);

    const auto portrait = cache->forVoice (record["name"].toString());
    require (! portrait.isValid() || (portrait.getWidth() == 128 && portrait.getHeight() == 128));
    return 0;
}
