#include "workspace/ReferenceRequests.h"

#include <gtest/gtest.h>

namespace
{
constexpr auto referenceRequestId = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";

juce::var message (const juce::String& text)
{
    return juce::JSON::parse (text);
}

TEST (ReferencePrepareRequest, ReadsEveryKeyAndDropsAMalformedRequestId)
{
    const auto parsed = teqo::parseReferencePrepareRequest (message (juce::String (R"({"requestId":")") + referenceRequestId
                                                               + R"(","action":"begin","documentId":"d","presentationId":"p",)"
                                                                 R"("uploadGeneration":3,"name":"take.wav","size":20971520,"token":"t"})"));
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->action, teqo::ReferencePrepareRequest::Action::begin);
    EXPECT_EQ (parsed->uploadGeneration, 3);
    EXPECT_EQ (parsed->size, 20971520);
    EXPECT_EQ (parsed->name, "take.wav");
    EXPECT_EQ (parsed->token, "t");
    EXPECT_EQ (parsed->offset, -1);

    const auto bare = teqo::parseReferencePrepareRequest (message (juce::String (R"({"requestId":")") + referenceRequestId + R"(","action":"dance","size":1.5})"));
    ASSERT_TRUE (bare.has_value());
    EXPECT_EQ (bare->action, teqo::ReferencePrepareRequest::Action::unknown);
    EXPECT_EQ (bare->uploadGeneration, -2);
    EXPECT_EQ (bare->size, 0) << "a size with a fraction is no size";

    for (const auto* id : { "6f1c2d3e-4a5b-4c6d-8e7f-0123456789a", "00000000-0000-0000-0000-000000000000", "" })
        EXPECT_FALSE (teqo::parseReferencePrepareRequest (message (juce::String (R"({"action":"end","requestId":")") + id + "\"}")).has_value()) << id;
    EXPECT_FALSE (teqo::parseReferencePrepareRequest (message (R"({"action":"end","requestId":7})")).has_value());
}

TEST (ReferencePrepareRequest, AcceptsNamesUpToTheLimitWithoutPathCharacters)
{
    EXPECT_TRUE (teqo::isAcceptableReferenceName (juce::String::repeatedString ("a", 256)));
    for (const auto& name : { juce::String(), juce::String::repeatedString ("a", 257), juce::String ("a/b.wav"), juce::String ("a\\b.wav"),
                              juce::String ("a\rb.wav"), juce::String ("a\nb.wav") })
        EXPECT_FALSE (teqo::isAcceptableReferenceName (name)) << name;
}

TEST (ReferencePrepareRequest, DecodesOnlyCanonicalBase64PiecesOfOneToAFullChunk)
{
    struct Case
    {
        juce::String data;
        int expectedBytes; // -1: refused
    };

    const juce::MemoryBlock full (196608, true), over (196609, true);

    for (const auto& c : { Case { "AAEC", 3 },
                           Case { "AAE=", 2 },
                           Case { "AA==", 1 },
                           Case { juce::Base64::toBase64 (full.getData(), full.getSize()), 196608 },
                           Case { juce::Base64::toBase64 (over.getData(), over.getSize()), -1 },
                           Case { "", -1 },
                           Case { "AAE", -1 },
                           Case { "A===", -1 },
                           Case { "AA=AAAAA", -1 },
                           Case { "AA*A", -1 },
                           Case { "AAEC\n", -1 } })
    {
        juce::MemoryBlock piece;
        EXPECT_EQ (teqo::decodeReferenceChunk (c.data, piece), c.expectedBytes > 0) << c.data.substring (0, 16);
        EXPECT_EQ ((int) piece.getSize(), std::max (0, c.expectedBytes));
    }
}

TEST (ReferenceRecordRequest, KeepsOnlyTheThreeActionsAndTheIdsAsSent)
{
    const auto start = teqo::parseReferenceRecordRequest (message (R"({"requestId":"r","action":"start","documentId":"d","uploadGeneration":4})"));
    EXPECT_EQ (start.action, "start");
    EXPECT_EQ (start.documentId, juce::var ("d"));
    EXPECT_EQ (start.uploadGeneration, juce::var (4));
    EXPECT_TRUE (start.presentationId.isVoid());

    EXPECT_EQ (teqo::parseReferenceRecordRequest (message (R"({"requestId":"r","action":"pause"})")).action, "");
    EXPECT_EQ (teqo::parseReferenceRecordRequest (message (R"({"requestId":"r","action":["stop"]})")).action, "");
}
} // namespace
