// Sequences of the page's file transfer commands (begin, pieces, end, abort, a clip switch) sent
// to the audio import and the clone reference transfer on fakes: nothing may crash, a piece is
// taken only at the exact offset, and no dropped file stays in the import folder unless a take or
// the backing lane took it.
//
// Input: one byte that sets the scene (program, busy, sign-in, whether a take is made and the
// backing lane takes its file), then commands. Each command starts with a byte: its low three
// bits choose the action, the others the transfer id, lane, name and how the size and offset are
// written; pieces carry a length byte and that many bytes, sent as base64 or, now and then, as
// raw text. The web engine hands over well-formed UTF-8 only, so raw bytes that are not become an
// empty text.
#include "commands/CommandPayload.h"
#include "commands/transfer/CloneReferenceTransfer.h"
#include "commands/transfer/WorkspaceAudioImport.h"
#include "tests/commands/transfer/TransferFakes.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
class Input
{
public:
    Input (const std::uint8_t* bytes, std::size_t count) : data (bytes), size (count) {}

    bool empty() const { return position >= size; }
    std::uint8_t next() { return empty() ? 0 : data[position++]; }

    juce::MemoryBlock take (std::size_t count)
    {
        count = std::min (count, size - std::min (position, size));
        juce::MemoryBlock block (data + position, count);
        position += count;
        return block;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return juce::var (object);
}

const juce::File& importFolder()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("teqo-file-transfer-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
    return folder;
}

// Every file a take or the backing lane kept; anything else in the folder was left behind.
void checkFolder (const teqo::test::FakeAudioImportHost& host)
{
    for (const auto& file : importFolder().findChildFiles (juce::File::findFiles, false, "*"))
    {
        const auto keptByTake = host.takeMade && host.loaded.contains (file);
        const auto keptByBacking = host.backingTaken && host.backings.contains (file);

        if (! keptByTake && ! keptByBacking)
            std::abort();

        file.deleteFile();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;

    Input input (data, size);
    const auto scene = input.next();

    teqo::test::FakeAudioImportHost importHost;
    importHost.folder = importFolder();
    importHost.standalone = (scene & 0x01) == 0;
    importHost.mayImport = (scene & 0x02) == 0;
    importHost.signedIn = (scene & 0x04) == 0;
    importHost.takeMade = (scene & 0x08) == 0;
    importHost.backingTaken = (scene & 0x10) == 0;
    importHost.limitSeconds = (scene >> 5) - 1;
    if ((scene & 0x20) != 0)
        importHost.checkResult = juce::Result::fail ("File is too long. Choose audio of 300 seconds or less.");

    teqo::test::FakeCloneReferenceHost referenceHost;
    referenceHost.busy = (scene & 0x02) != 0;
    referenceHost.signedIn = (scene & 0x04) == 0;

    teqo::WorkspaceAudioImport import (importHost);
    teqo::CloneReferenceTransfer reference (referenceHost);

    static const char* const ids[] { "0f8fad5b-d9cb-469f-a165-70867728950e", "6fa459ea-ee8a-3ca4-894e-db77e160355e", "", "a" };
    static const char* const names[] { "take.wav", "song.flac", "a/b.wav", "notes.txt" };
    juce::int64 sent = 0;

    for (int commands = 0; ! input.empty() && commands < 256; ++commands)
    {
        const auto op = input.next();
        const auto id = juce::String (ids[(op >> 3) & 0x03]);
        const auto toReference = (op & 0x80) != 0;
        juce::var command;

        switch (op & 0x07)
        {
            case 0: // begin
            {
                const auto high = (juce::int64) input.next();
                const auto announced = high << 8 | input.next();
                const juce::var sizeValue = (op & 0x20) != 0 ? juce::var (juce::String (announced)) : juce::var (announced);
                command = objectOf ({ { "action", toReference ? "cloneReferenceBegin" : "importAudioBegin" }, { "id", id },
                                      { "lane", (op & 0x40) != 0 ? "backing" : "vocal" }, { "size", sizeValue },
                                      { "name", names[(op >> 5) & 0x03] }, { "uploadGeneration", 7 },
                                      { "consent", objectOf ({ { "accepted", true }, { "version", "2026-10-08" } }) } });
                sent = 0;
                break;
            }

            case 1: // a piece at the offset sent so far, or one byte off
            case 2:
            {
                const auto piece = input.take (input.next());
                const auto raw = (op & 0x40) != 0 && (op & 0x20) != 0;
                const auto offset = (op & 0x07) == 1 ? sent : sent + ((op & 0x20) != 0 ? 1 : -1);
                command = objectOf ({ { "action", toReference ? "cloneReferenceChunk" : "importAudioChunk" }, { "id", id },
                                      { "offset", offset },
                                      { "data", raw ? teqo::textFromUtf8 (piece.getData(), piece.getSize())
                                                    : juce::Base64::toBase64 (piece.getData(), piece.getSize()) } });
                sent += (juce::int64) piece.getSize();
                break;
            }

            case 3:
                command = objectOf ({ { "action", toReference ? "cloneReferenceEnd" : "importAudioEnd" }, { "id", id } });
                break;

            case 4:
                command = objectOf ({ { "action", toReference ? "cloneReferenceAbort" : "importAudioAbort" }, { "id", id } });
                break;

            case 5:
                importHost.clipId = "clip-" + juce::String (op);
                continue;

            case 6:
                importHost.mayImport = ! importHost.mayImport;
                referenceHost.generation += (op & 0x40) != 0 ? 1 : 0;
                continue;

            default:
                command = objectOf ({ { "action", toReference ? "cloneReferenceOther" : "importAudioOther" }, { "id", id } });
                break;
        }

        const teqo::CommandPayload payload (command);

        if (toReference)
            reference.receiveCloneReference (payload);
        else
            import.receiveWorkspaceAudio (payload);
    }

    checkFolder (importHost);

    for (const auto& upload : referenceHost.uploads)
        if (upload.bytes.isEmpty() || upload.bytes.getSize() > (size_t) teqo::CloneReferenceTransfer::maximumBytes)
            std::abort();

    return 0;
}
