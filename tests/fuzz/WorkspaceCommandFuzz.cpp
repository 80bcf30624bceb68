// Arbitrary JSON values as workspace page commands, through the dispatcher and every command
// family that needs no processor, on fakes: nothing may crash or reach undefined behaviour, every
// edit opened ends once, and every publish is forced. The command's "query" also goes through the
// catalogue query check, whose accepted queries must keep its bounds.
//
// Input: one byte that sets the scene (sign-in, ARA session, busy flags, job phase, a staged
// prompt, the page, the service), then the command's JSON text.
#include "commands/AccountCommands.h"
#include "commands/BillingCommands.h"
#include "commands/CatalogueQuery.h"
#include "commands/ClipSettingsCommands.h"
#include "commands/EditCommands.h"
#include "commands/ProcessingCommands.h"
#include "commands/PublicResourceCommands.h"
#include "commands/ServiceLinkCommands.h"
#include "commands/SessionCommands.h"
#include "commands/SupportCommands.h"
#include "commands/TransferCommands.h"
#include "commands/JobCommands.h"
#include "commands/LayoutCommands.h"
#include "commands/StandaloneCommands.h"
#include "commands/VocalPreviewCommands.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "tests/commands/CommandTestSupport.h"
#include "utilities/BoundedParsing.h"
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
        teqo::addSessionCommands (built);
        teqo::addPublicResourceCommands (built);
        teqo::addAccountCommands (built);
        teqo::addBillingCommands (built);
        teqo::addServiceLinkCommands (built, [] (const juce::String& url) { return url.startsWith ("https://teqo.test/"); });
        // Support requests never leave a fuzz run: each is answered as one without a connection.
        teqo::addSupportCommands (built, { [] (std::function<void()>) { return false; }, nullptr });
        teqo::addTransferCommands (built);
        teqo::addLayoutCommands (built);
        teqo::addJobCommands (built);
        teqo::addVocalPreviewCommands (built);
        teqo::addStandaloneCommands (built);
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
    processor.available = (scene & 0x40) == 0;
    processor.refreshRunning = (scene & 0x08) != 0;
    editor.page = (scene & 0x80) != 0 ? nullptr : &editor.pageFake;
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

// An accepted query keeps every bound: pages and sizes in range, at most 20 distinct tags in
// ascending order.
void checkQuery (const juce::var& query)
{
    const auto validated = teqo::validatedCatalogueQuery (query);

    if (validated.isVoid())
        return;

    const auto page = static_cast<int> (validated["page"]);
    const auto pageSize = static_cast<int> (validated["pageSize"]);
    const auto tags = teqo::parseJsonValue (validated["tags"].toString());
    const auto* list = tags.getArray();

    if (page < 1 || page > 1000000 || pageSize < 1 || pageSize > 100 || list == nullptr || list->size() > 20)
        std::abort();

    for (int i = 1; i < list->size(); ++i)
        if ((*list)[i - 1].toString().compare ((*list)[i].toString()) >= 0)
            std::abort();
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
    checkQuery (command["query"]);

    const auto& processor = editor.processor;

    if (processor.editsBegun() != processor.editsEnded || processor.editDepth != 0
        || editor.forcedPublishes() != (int) editor.publishes.size())
        std::abort();

    return 0;
}
