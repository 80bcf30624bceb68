#include "commands/transfer/CloneReferenceTransfer.h"

#include "commands/CommandPayload.h"
#include "tests/commands/transfer/TransferFakes.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* referenceTransferId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* sizeText = "Choose one supported singing clip between 7 and 20 seconds, up to 10 MB.";
constexpr const char* consentText = "Confirm your recording rights and the voice owner's consent before uploading a reference.";
constexpr const char* referenceFailedText = "Reference transfer failed. Choose the file again.";

juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return juce::var (object);
}

juce::var consent (juce::var accepted = true, juce::var version = "2026-10-08")
{
    return objectOf ({ { "accepted", accepted }, { "version", version } });
}

juce::String base64OfLength (size_t bytes)
{
    juce::MemoryBlock block (bytes);
    block.fillWith ('r');
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

class CloneReferenceTransferTest : public ::testing::Test
{
protected:
    void send (const juce::var& value) { transfer.receiveCloneReference (teqo::CommandPayload (value)); }

    juce::var beginCommand (std::initializer_list<std::pair<const char*, juce::var>> changes = {})
    {
        auto command = objectOf ({ { "action", "cloneReferenceBegin" }, { "id", referenceTransferId }, { "uploadGeneration", 7 },
                                   { "consent", consent() }, { "name", "My reference.wav" }, { "size", 10000 } });
        for (const auto& [key, value] : changes)
            command.getDynamicObject()->setProperty (key, value);
        return command;
    }

    void chunk (juce::int64 offset, size_t bytes, const juce::String& id = referenceTransferId)
    {
        send (objectOf ({ { "action", "cloneReferenceChunk" }, { "id", id }, { "offset", offset }, { "data", base64OfLength (bytes) } }));
    }

    void end (const juce::String& id = referenceTransferId) { send (objectOf ({ { "action", "cloneReferenceEnd" }, { "id", id } })); }

    teqo::test::FakeCloneReferenceHost host;
    teqo::CloneReferenceTransfer transfer { host };
};
} // namespace

TEST_F (CloneReferenceTransferTest, ABeginChecksTheGenerationConsentNameAndSize)
{
    struct Case
    {
        const char* name;
        juce::var command;
        juce::String failure; // empty: accepted
    };

    const std::vector<Case> cases {
        { "plain", beginCommand(), {} },
        { "10 MiB", beginCommand ({ { "size", 10485760 } }), {} },
        { "one byte over", beginCommand ({ { "size", 10485761 } }), sizeText },
        { "size 0", beginCommand ({ { "size", 0 } }), sizeText },
        { "a slash", beginCommand ({ { "name", "a/b.wav" } }), sizeText },
        { "a backslash", beginCommand ({ { "name", "a\\b.wav" } }), sizeText },
        { "a line break", beginCommand ({ { "name", "a\nb.wav" } }), sizeText },
        { "not audio", beginCommand ({ { "name", "notes.txt" } }), sizeText },
        { "not a UUID", beginCommand ({ { "id", "transfer-1" } }), sizeText },
        { "the null UUID", beginCommand ({ { "id", "00000000-0000-0000-0000-000000000000" } }), sizeText },
        { "accepted as text", beginCommand ({ { "consent", consent ("true") } }), consentText },
        { "another version", beginCommand ({ { "consent", consent (true, "2026-10-09") } }), consentText },
        { "no consent", beginCommand ({ { "consent", juce::var() } }), consentText },
        { "another generation", beginCommand ({ { "uploadGeneration", 6 } }), "This session changed. Choose your reference again." },
        { "no generation", beginCommand ({ { "uploadGeneration", juce::var() } }), "This session changed. Choose your reference again." },
    };

    for (const auto& c : cases)
    {
        host.message = "earlier";
        host.publishes = 0;
        send (c.command);

        if (c.failure.isEmpty())
        {
            EXPECT_EQ (transfer.transferId(), referenceTransferId) << c.name;
            EXPECT_EQ (host.message, "") << c.name;
            EXPECT_EQ (host.publishes, 0) << c.name;
        }
        else
        {
            EXPECT_TRUE (transfer.transferId().isEmpty()) << c.name;
            EXPECT_EQ (host.message, c.failure) << c.name;
            EXPECT_EQ (host.publishes, 1) << c.name;
        }
    }
}

TEST_F (CloneReferenceTransferTest, ASaveBeginNeedsTheSelectionAndTheHostsSource)
{
    const auto selection = objectOf ({ { "start", 1.0 }, { "seconds", 10.0 }, { "duration", 30.0 }, { "name", "Take" } });

    send (beginCommand ({ { "action", "cloneReferenceSaveBegin" }, { "selection", selection }, { "sourceId", "source-unknown" } }));
    EXPECT_EQ (host.message, "Reopen the reference locally before saving this section.");
    EXPECT_TRUE (transfer.transferId().isEmpty());

    send (beginCommand ({ { "action", "cloneReferenceSaveBegin" }, { "selection", selection }, { "sourceId", "source-1" }, { "size", 4 } }));
    ASSERT_EQ (transfer.transferId(), referenceTransferId);
    chunk (0, 4);
    end();

    ASSERT_EQ (host.uploads.size(), 1u);
    EXPECT_TRUE (host.uploads[0].saveMode);
    EXPECT_EQ (host.uploads[0].source.toString(), "source");
    EXPECT_TRUE (host.uploads[0].selection.isObject());
}

TEST_F (CloneReferenceTransferTest, PiecesMustArriveInOrderWithinTheCap)
{
    send (beginCommand ({ { "size", 300000 } }));
    chunk (0, 1000);
    chunk (0, 1000);
    EXPECT_EQ (host.message, referenceFailedText);
    EXPECT_TRUE (transfer.transferId().isEmpty());

    // 262,501 bytes are 350,004 characters; 262,500 bytes exactly 350,000.
    send (beginCommand ({ { "size", 300000 } }));
    host.message = {};
    chunk (0, 262501);
    EXPECT_EQ (host.message, referenceFailedText);

    send (beginCommand ({ { "size", 300000 } }));
    host.message = {};
    chunk (0, 262500);
    EXPECT_EQ (host.message, "");
    EXPECT_EQ (transfer.transferId(), referenceTransferId);
}

TEST_F (CloneReferenceTransferTest, AnEndHandsOverOnlyTheWholeFile)
{
    send (beginCommand());
    chunk (0, 9999);
    end();
    EXPECT_EQ (host.message, referenceFailedText);
    EXPECT_TRUE (host.uploads.empty());

    send (beginCommand());
    chunk (0, 10000);
    host.publishes = 0;
    end();

    ASSERT_EQ (host.uploads.size(), 1u);
    const auto& upload = host.uploads[0];
    EXPECT_EQ (upload.bytes.getSize(), 10000u);
    EXPECT_EQ (upload.name, "My reference.wav");
    EXPECT_EQ (upload.accessToken, "token");
    EXPECT_EQ (upload.consentVersion, "2026-10-08");
    EXPECT_EQ (upload.transferId, referenceTransferId);
    EXPECT_EQ (upload.clipId, "clip-1");
    EXPECT_FALSE (upload.saveMode);
    EXPECT_EQ (upload.destination.getFileName(), "Clone References");
    EXPECT_TRUE (host.busy);
    EXPECT_EQ (host.generation, 8u);
    EXPECT_EQ (host.publishes, 1);
    EXPECT_TRUE (transfer.transferId().isEmpty());
}

TEST_F (CloneReferenceTransferTest, ForeignCommandsAndBusyOrSignedOutStatesChangeNothing)
{
    send (beginCommand());
    chunk (0, 1000);

    send (objectOf ({ { "action", "cloneReferenceAbort" }, { "id", "another" } }));
    chunk (1000, 10, "6fa459ea-ee8a-3ca4-894e-db77e160355e");
    end ("6fa459ea-ee8a-3ca4-894e-db77e160355e");
    EXPECT_EQ (transfer.transferId(), referenceTransferId);
    EXPECT_EQ (host.message, "");

    for (auto* flag : { &host.busy, &host.signedIn })
    {
        *flag = ! *flag;
        host.publishes = 0;
        send (beginCommand ({ { "id", "6fa459ea-ee8a-3ca4-894e-db77e160355e" } }));
        chunk (0, 10);
        EXPECT_EQ (transfer.transferId(), referenceTransferId);
        EXPECT_EQ (host.publishes, 0);
        *flag = ! *flag;
    }

    // An upload generation that moved on ends the transfer without a word.
    host.generation = 9;
    host.message = "located";
    chunk (1000, 10);
    EXPECT_TRUE (transfer.transferId().isEmpty());
    EXPECT_EQ (host.message, "located");

    // The abort of the transfer itself needs no sign-in.
    host.generation = 7;
    send (beginCommand());
    host.signedIn = false;
    send (objectOf ({ { "action", "cloneReferenceAbort" }, { "id", referenceTransferId } }));
    EXPECT_TRUE (transfer.transferId().isEmpty());
}
