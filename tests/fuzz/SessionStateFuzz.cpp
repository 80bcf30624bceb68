// Arbitrary bytes as a saved state inside a session (a blob, or XML text that is wrapped as one):
// the decode, the session digest and the walk over media paths and takes in both directions must
// refuse or read them without a crash, a leak or undefined behaviour.
#include "standalone/sessions/SessionDigest.h"
#include "standalone/sessions/StandaloneSessionFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock blob;
    static constexpr std::uint8_t magic[] { 0x56, 0x43, 0x32, 0x21 };

    if (size >= 4 && std::memcmp (data, magic, 4) == 0)
    {
        blob.append (data, size);
    }
    else
    {
        juce::MemoryOutputStream out (blob, false);
        out.write (magic, 4);
        out.writeInt ((int) size);
        out.write (data, size);
        out.writeByte (0);
    }

    const auto digest = teqo::sessionDigest (blob);

    if (digest.length() != 64)
        std::abort();

    const auto tree = teqo::StandaloneSessionFile::decode (blob);

    if (! tree.isValid())
        return 0;

    for (const auto loading : { false, true })
    {
        int calls = 0;
        auto copy = tree.createCopy();
        const auto result = teqo::StandaloneSessionFile::rewriteState (copy, [&] (juce::String& path, bool)
        {
            if (++calls % 3 == 0)
                path = "teqo-media:media/" + juce::String::repeatedString ("0", 64) + ".wav";

            return juce::Result::ok();
        }, 0, loading);

        if (result.wasOk() && ! teqo::StandaloneSessionFile::decode (teqo::StandaloneSessionFile::encode (copy)).isValid())
            std::abort();
    }

    return 0;
}
