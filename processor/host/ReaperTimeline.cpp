#include "processor/host/ReaperTimeline.h"

namespace teqo
{
void ReaperTimeline::setIHostApplication (Steinberg::FUnknown* hostApplication)
{
    Functions found;

    if (hostApplication != nullptr)
    {
        void* queried = nullptr;
        const auto* id = reinterpret_cast<const char*> (reaper::hostId.data());

        if (hostApplication->queryInterface (id, &queried) == Steinberg::kResultOk && queried != nullptr)
        {
            // The query counted a reference for us; the last holder gives it back.
            std::shared_ptr<reaper::HostApplication> host (static_cast<reaper::HostApplication*> (queried),
                                                           [] (reaper::HostApplication* h) { h->release(); });

            found.getPlayPositionEx = reinterpret_cast<PositionFunction> (host->getApiFunction ("GetPlayPositionEx"));
            found.getCursorPositionEx = reinterpret_cast<PositionFunction> (host->getApiFunction ("GetCursorPositionEx"));
            found.getPlayStateEx = reinterpret_cast<PlayStateFunction> (host->getApiFunction ("GetPlayStateEx"));

            if (found.getPlayPositionEx != nullptr && found.getCursorPositionEx != nullptr && found.getPlayStateEx != nullptr)
                found.host = std::move (host);
            else
                found = {};
        }
    }

    {
        const std::scoped_lock hold (lock);
        std::swap (current, found);
    }

    // `found` now holds the previous interface, released here, outside the lock.
}

ReaperTimeline::Functions ReaperTimeline::functions() const
{
    const std::scoped_lock hold (lock);
    return current;
}
} // namespace teqo
