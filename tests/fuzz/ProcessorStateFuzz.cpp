// Arbitrary bytes as a saved processor state from a host or a session file: the load's check and
// every property read must refuse or clamp them without a crash, a leak or undefined behaviour.
#include "workspace/PluginWorkspaceState.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceCloneReferences.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace saved = teqo::processorState;

    auto tree = saved::decode (data, (int) std::min (size, (std::size_t) 1 << 24));

    if (! tree.has_value())
        return 0;

    if (tree->getType().toString() != saved::rootType)
        std::abort();

    saved::migrateParameters (*tree);

    const auto blend = tree->getChildWithProperty ("id", "blend");

    if (! tree->getChildWithProperty ("id", "mute").isValid() && blend.isValid())
    {
        const auto value = (float) (double) blend["value"];

        if (! (value >= 0.0f && value <= 1.0f))
            std::abort();
    }

    for (auto kind : { saved::LoadKind { true, false }, saved::LoadKind { false, false }, saved::LoadKind { true, true } })
    {
        auto loaded = saved::read (*tree, kind);

        if (loaded.playbackVolume.has_value() && ! (*loaded.playbackVolume >= 0.0f && *loaded.playbackVolume <= 1.0f))
            std::abort();

        if (! (loaded.timelinePosition >= 0.0 && loaded.timelinePosition <= 1.0e7) || loaded.globalTuningKey < 0 || loaded.globalTuningKey > 11)
            std::abort();

        for (auto* position : { &loaded.startPosition, &loaded.endPosition })
        {
            if (position->has_value())
            {
                saved::forgetUnreliableSeconds (**position);
                saved::convertPosition (**position, loaded.positionRate.value_or (44100.0), 48000.0);
            }
        }

        teqo::PluginWorkspaceState workspace;
        workspace.restore (loaded.workspace);

        teqo::WorkspaceCloneReferences references;
        references.restore (loaded.cloneReferences);

        if (references.references.size() > teqo::WorkspaceCloneReferences::maxReferences)
            std::abort();
    }

    return 0;
}
