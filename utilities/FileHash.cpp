#include "utilities/FileHash.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <limits>

namespace teqo
{
namespace
{
// Large pieces: the digests run near memory speed, and each read is one system call.
constexpr int pieceBytes = 1 << 20;
} // namespace

struct Sha256::Context
{
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> digest { EVP_MD_CTX_new(), &EVP_MD_CTX_free };
};

Sha256::Sha256() : context (std::make_unique<Context>())
{
    failed = context->digest == nullptr || EVP_DigestInit_ex (context->digest.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;

bool Sha256::update (const void* data, std::size_t size)
{
    if (! failed && size > 0)
        failed = EVP_DigestUpdate (context->digest.get(), data, size) != 1;

    return ! failed;
}

std::optional<juce::String> Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    if (failed || EVP_DigestFinal_ex (context->digest.get(), digest, &length) != 1)
    {
        failed = true;
        return std::nullopt;
    }

    failed = true; // one digest per object
    return juce::String::toHexString (digest, (int) length, 0).toLowerCase();
}

juce::String sha256Hex (const void* data, std::size_t size)
{
    Sha256 digest;
    digest.update (data, size);
    return digest.finish().value_or (juce::String());
}

juce::uint32 crc32Of (juce::uint32 crc, const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const Bytef*> (data);

    // zlib takes at most an unsigned int at a time.
    while (size > 0)
    {
        const auto piece = (uInt) std::min<std::size_t> (size, std::numeric_limits<uInt>::max());
        crc = (juce::uint32) ::crc32 (crc, bytes, piece);
        bytes += piece;
        size -= piece;
    }

    return crc;
}

std::optional<FileDigest> digestFile (const juce::File& file, bool withCrc, const std::function<bool()>& cancelled)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return std::nullopt;

    Sha256 digest;
    FileDigest result;
    juce::HeapBlock<char> piece (pieceBytes);

    for (;;)
    {
        if (cancelled != nullptr && cancelled())
            return std::nullopt;

        const auto read = input.read (piece.get(), pieceBytes);

        if (read < 0 || input.getStatus().failed())
            return std::nullopt;

        if (read == 0)
            break;

        if (! digest.update (piece.get(), (std::size_t) read))
            return std::nullopt;

        if (withCrc)
            result.crc32 = crc32Of (result.crc32, piece.get(), (std::size_t) read);

        result.size += read;
    }

    const auto hex = digest.finish();

    if (! hex.has_value())
        return std::nullopt;

    result.sha256 = *hex;
    return result;
}

std::optional<juce::String> regularFileHash (const juce::File& file, const std::function<bool()>& cancelled)
{
    if (const auto digest = digestFile (file, false, cancelled))
        return digest->sha256;

    return std::nullopt;
}
} // namespace teqo
