#include "commands/transfer/ChunkedTransfer.h"

#include <gtest/gtest.h>

namespace
{
juce::String base64OfFilled (int bytes, char fill = 'x')
{
    const juce::MemoryBlock block (static_cast<size_t> (bytes), false);
    juce::MemoryBlock filled (block);
    filled.fillWith (static_cast<juce::uint8> (fill));
    return juce::Base64::toBase64 (filled.getData(), filled.getSize());
}
} // namespace

TEST (ChunkedTransfer, TakesPiecesOnlyAtTheExactOffsetAndWithinTheAnnouncedSize)
{
    teqo::ChunkedTransfer transfer;
    transfer.open ("t", 10);

    EXPECT_FALSE (transfer.append (1, base64OfFilled (3)));  // ahead of what arrived
    EXPECT_TRUE (transfer.append (0, base64OfFilled (4)));
    EXPECT_FALSE (transfer.append (0, base64OfFilled (4)));  // the same piece again
    EXPECT_FALSE (transfer.append (-1, base64OfFilled (1))); // an absent offset
    EXPECT_FALSE (transfer.append (4, base64OfFilled (7)));  // past the announced size
    EXPECT_EQ (transfer.receivedSize(), 4);
    EXPECT_FALSE (transfer.isComplete());

    EXPECT_TRUE (transfer.append (4, base64OfFilled (6, 'y')));
    EXPECT_TRUE (transfer.isComplete());
    EXPECT_EQ (transfer.bytes().toString(), "xxxxyyyyyy");
}

TEST (ChunkedTransfer, APieceCarriesAtMostTheCharacterCapOfCanonicalBase64DecodingToOneByteOrMore)
{
    struct Case
    {
        const char* name;
        juce::String data;
        bool taken;
    };

    // 262,500 bytes are exactly 350,000 characters.
    const auto atCap = base64OfFilled (262500);
    ASSERT_EQ (atCap.length(), teqo::ChunkedTransfer::maximumPieceCharacters);

    for (const auto& c : { Case { "at the cap", atCap, true },
                           Case { "one character over", atCap + "A", false },
                           Case { "a group over", atCap + "AAAA", false },
                           Case { "empty", "", false },
                           Case { "not base64", "AA*A", false },
                           Case { "padding inside", "AA==AAAA", false },
                           Case { "one byte", "AA==", true } })
    {
        teqo::ChunkedTransfer transfer;
        transfer.open ("t", 1000000);
        EXPECT_EQ (transfer.append (0, c.data), c.taken) << c.name;
        EXPECT_EQ (transfer.receivedSize() > 0, c.taken) << c.name;
    }
}

TEST (ChunkedTransfer, NamesOnlyARunningTransferAndForgetsEverythingOnReset)
{
    teqo::ChunkedTransfer transfer;
    EXPECT_FALSE (transfer.isTransfer (""));
    EXPECT_FALSE (transfer.append (0, base64OfFilled (1)));

    transfer.open ("t", 2);
    ASSERT_TRUE (transfer.append (0, base64OfFilled (2)));
    EXPECT_TRUE (transfer.isTransfer ("t"));
    EXPECT_FALSE (transfer.isTransfer ("T"));

    transfer.reset();
    EXPECT_FALSE (transfer.isTransfer ("t"));
    EXPECT_FALSE (transfer.isComplete());
    EXPECT_EQ (transfer.receivedSize(), 0);
    EXPECT_EQ (transfer.expectedSize(), 0);
}
