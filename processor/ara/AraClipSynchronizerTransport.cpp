// The synchroniser's side of the timeline's play head and bar ruler.

#include "processor/PluginProcessor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "processor/ara/YourDocumentController.h"
#include "processor/capture/HostTimelinePosition.h"
#include "processor/host/ReaperTimeline.h"
#include "processor/timeline/TimelineRuler.h"

#include <cmath>

namespace teqo
{
namespace
{
// The host's kind number of the current project, and the furthest position (100 days) that
// counts as a real one.
constexpr Steinberg::uint32 currentProject = 3;
constexpr double furthestSeconds = 8640000.0;

// The project position from the host's own functions: the play position while it plays,
// pauses or records, else the edit cursor; in microseconds.
std::optional<HostTimelineFrame> projectFrame (const ReaperTimeline::Functions& functions, double now)
{
    if (! functions.available())
        return std::nullopt;

    auto* project = functions.host->getHostObject (currentProject);

    if (project == nullptr)
        return std::nullopt;

    const auto state = functions.getPlayStateEx (project);
    const auto running = (state & (1 | 2 | 4)) != 0;
    const auto seconds = running ? functions.getPlayPositionEx (project) : functions.getCursorPositionEx (project);

    if (! std::isfinite (seconds) || std::abs (seconds) > furthestSeconds)
        return std::nullopt;

    HostTimelineFrame frame;
    frame.hasSamplePosition = true;
    frame.isPlaying = (state & (1 | 4)) != 0 && (state & 2) == 0;
    frame.samplePosition = (std::int64_t) std::llround (seconds * 1000000.0);
    frame.sampleRate = 1000000.0;
    frame.steadyClockSeconds = now;
    frame.valid = true;
    return frame;
}
} // namespace

HostTimelineFrame AraClipSynchronizer::timelineTransport()
{
    if (controller == nullptr || document == nullptr || controller->isHostEditingDocument())
        return {};

    const auto now = hostPosition::steadyClockSeconds();

    // The host's functions are called only where the host expects them.
    if (juce::MessageManager::existsAndIsCurrentThread() && processor.reaperTimeline != nullptr)
        if (auto frame = projectFrame (processor.reaperTimeline->functions(), now))
            return *frame;

    if (const auto own = processor.araTransport->tryRead(); own.has_value() && own->valid && now - own->steadyClockSeconds < 0.5)
        return *own;

    auto& states = controller->transportStates;
    std::erase_if (states, [] (const auto& state) { return state.expired(); });

    HostTimelineFrame frame;
    auto found = false;

    for (const auto& weak : states)
    {
        const auto state = weak.lock();

        if (state == nullptr)
            continue;

        if (const auto read = state->tryRead(); read.has_value() && read->hasSamplePosition
                                                && (! found || read->steadyClockSeconds >= frame.steadyClockSeconds))
        {
            frame = *read;
            found = true;
        }
    }

    if (const auto playState = processor.aaxExtensions.hostPlayState(); playState >= 0)
    {
        frame.isPlaying = playState != 0;
        frame.valid = true;
    }

    return frame;
}

std::vector<AraTimelineTick> AraClipSynchronizer::timelineRuler (double start, double end, int maxTicks)
{
    if (controller == nullptr || document == nullptr || controller->isHostEditingDocument() || ! std::isfinite (start)
        || ! std::isfinite (end) || ! (start < end))
        return {};

    auto* content = controller->host().musicalContext;

    if (content == nullptr)
        return {};

    // The ruler speaks of one musical context: regions of two give none.
    const ara::MusicalContext* context = nullptr;

    for (auto* region : assignedRegions())
    {
        const auto* own = region->sequence() != nullptr ? region->sequence()->musicalContext : nullptr;

        if (context != nullptr && own != context)
            return {};

        context = own;
    }

    if (context == nullptr)
        return {};

    return timelineRuler::fromMusicalContext (content->tempoEntries (*context), content->barSignatures (*context), start, end, maxTicks);
}
} // namespace teqo
