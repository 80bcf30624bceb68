// Arbitrary JSON values as workspace page commands, through the dispatcher and every command
// family that needs no processor, on fakes: nothing may crash or reach undefined behaviour, every
// edit opened ends once, and every publish is forced.
//
// Input: one byte that sets the scene (sign-in, ARA session, busy flags, job phase, a staged
// prompt), then the command's JSON text.
#include "commands/ClipSettingsCommands.h"
#include "commands/EditCommands.h"
#include "commands/ProcessingCommands.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "tests/commands/CommandTestSupport.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr auto promptId = "00000000-0000-4000-8000-000000000001";

const teqo::WorkspaceCommandTable& fuzzedTable()
{
    static const auto table = []
    {
        auto built = teqo::WorkspaceCommandTable::vocabulary();
        teqo::addClipSettingsCommands (built);
        teqo::addProcessingCommands (built);
        teqo::addEditCommands (built);
        return built;
    }();

    return table;
}

void setScene (teqo::test::FakeCommandEditor& editor, std::uint8_t scene)
{
    auto& processor = editor.processor;
    editor.isSignedIn = (scene & 0x01) == 0;
    processor.araSessionOpens = (scene & 0x02) == 0;
    processor.processing = (scene & 0x04) != 0;
    processor.capturing = (scene & 0x08) != 0;
    processor.phase = (scene >> 4) % 10;
    processor.standaloneProgram = (scene & 0x10) != 0;
    processor.access = juce::JSON::fromString (R"({"schema_version": 1, "source_cleanup": {"schema_version": 1,
        "modes": {"clean_only": {"denoise": true, "dereverb": true}, "enhance": {"denoise": true}},
        "enhance": {"enabled": true, "rate": {"credits_per_second": 3, "revision": 2}},
        "clean_only_rate": {"credits_per_second": 1, "revision": 1}}})");

    auto& state = processor.state;
    {
        const std::scoped_lock sl (state.lock);
        state.clipId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    }

    // A prompt of each kind, so that answers reach every road.
    static const char* const kinds[] { nullptr, "process", "record", "job" };

    if (const auto* kind = kinds[(scene >> 5) & 0x03])
    {
        state.stageReplacement (juce::String (kind) == "job" ? "clip-1" : "", {}, false, "Take", kind,
                                juce::JSON::fromString (R"({"signature": "", "scenario": 2, "jobId": "job-1"})"));

        // A known prompt id, which the inputs can name.
        const std::scoped_lock sl (state.lock);
        state.staged.id = promptId;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    // Outside text reaches the commands only through the bounded parser.
    if (! teqo::isWellFormedUtf8 (data + 1, size - 1))
        return 0;

    const auto command = teqo::parseJsonValue (juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1));

    if (command.isVoid())
        return 0;

    teqo::test::FakeCommandEditor editor;
    setScene (editor, data[0]);
    teqo::handleWorkspaceCommand (editor, command, fuzzedTable());

    const auto& processor = editor.processor;

    if (processor.editsBegun() != processor.editsEnded || processor.editDepth != 0
        || editor.forcedPublishes() != (int) editor.publishes.size())
        std::abort();

    return 0;
}
