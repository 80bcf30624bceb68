#pragma once

class AudioPluginAudioProcessor;

namespace teqo
{
// What a worker processor receives from the processor it works for. A refresh (every tick of
// the capture timeline) copies the account access: tokens, account name, processing policy,
// recording limit and the cloud audio recovery setting. A new worker also gets the owner's
// service connection record, its reachability check (the worker's own once the owner is gone),
// the owner's portrait cache with the worker's result portrait put into it, and the vocal
// preview attribution. Message thread.
enum class WorkerAccess
{
    refresh,
    newWorker
};

void copyProcessingAccess (AudioPluginAudioProcessor& owner, AudioPluginAudioProcessor& worker, WorkerAccess what);
} // namespace teqo
