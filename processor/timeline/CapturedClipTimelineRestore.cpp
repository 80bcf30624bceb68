// The timeline rebuilt from the "capturedClips" tree of a loaded state: each take read through a
// worker processor of its own, which stays while the take still has a job to resume or a
// processed file to recover.

#include "processor/timeline/CapturedClipTimeline.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr size_t maxClips = 1024;
constexpr int maxStateCharacters = 16'777'216;
constexpr juce::int64 maxNextTake = 1'000'000'000;

bool hasWorkLeft (AudioPluginAudioProcessor& worker)
{
    return worker.savedCloudJobPending.load() || worker.processedFileRecoveryNeeded.load();
}

// A number property as a double; NaN when present but not a number that converts to a finite
// value, the fallback when absent.
double numberOf (const juce::ValueTree& child, const char* name, double fallback)
{
    if (! child.hasProperty (name))
        return fallback;

    const auto& value = child.getProperty (name);

    if (value.isString())
    {
        const auto text = value.toString().trim();
        return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") ? text.getDoubleValue() : std::nan ("");
    }

    return value.isDouble() || value.isInt() || value.isInt64() || value.isBool() ? (double) value : std::nan ("");
}
} // namespace

std::unique_ptr<CapturedClipTimeline::Clip> CapturedClipTimeline::restoreClip (const juce::ValueTree& child)
{
    auto clip = std::make_unique<Clip>();
    clip->id = child.getProperty ("id").toString();

    const auto stateText = child.getProperty ("state").toString();

    if (clip->id.isEmpty() || find (clip->id) != nullptr || stateText.length() > maxStateCharacters)
        return nullptr;

    if (! clip->state.fromBase64Encoding (stateText))
        return nullptr;

    clip->hidden = (bool) child.getProperty ("hidden", false);
    clip->pendingParent = child.getProperty ("pendingParent").toString();
    clip->parentOffset = numberOf (child, "parentOffset", 0.0);
    clip->start = numberOf (child, "start", 0.0);
    clip->duration = numberOf (child, "duration", 0.0);

    if (! std::isfinite (clip->start) || ! std::isfinite (clip->duration) || clip->duration < 0.0
        || ! std::isfinite (clip->parentOffset) || clip->parentOffset < 0.0)
        return nullptr;

    auto worker = makeWorker (clip->state);

    if (worker == nullptr)
        return nullptr;

    if (worker->workspace.getClipId() != clip->id)
        return nullptr;

    clip->sequence = ++clipCounter;
    clip->name = child.getProperty ("name", "Take " + juce::String (clip->sequence)).toString();
    copyAudio (*worker, *clip);

    // The worker resumes the job itself, through its own saved-job timer, on its own account
    // check: nothing here starts a job.
    if (hasWorkLeft (*worker))
    {
        clip->workerStarted = true;
        clip->worker = std::move (worker);
    }

    return clip;
}

void CapturedClipTimeline::restoreClips (const juce::ValueTree& saved)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock hold (owner.processorMutex);

    if (tuner != nullptr)
        tuner->cancel();

    tuningRequest = 0;
    resumeAfterTuning = false;

    {
        // The audio thread reads only published frames, so the clips can go at once.
        std::vector<std::unique_ptr<Clip>> gone;
        std::swap (gone, allClips);
        active = nullptr;
        captureOrigin = nullptr;
    }

    clipCounter = 0;
    splitPending.store (false);
    mirroringWorker = false;

    const auto workspaceClipId = owner.workspace.getClipId();

    if (saved.isValid())
    {
        for (const auto& child : saved)
        {
            if (allClips.size() >= maxClips)
                break;

            if (! child.hasType ("clip"))
                continue;

            auto clip = restoreClip (child);

            if (clip == nullptr)
                continue;

            if (! clip->hidden && clip->id == workspaceClipId && active == nullptr)
                active = clip.get();

            allClips.push_back (std::move (clip));
        }
    }

    // A take never reaches past the start of the next visible clip.
    if (owner.isStandaloneMainProcessor())
        for (const auto& clip : allClips)
            for (const auto& other : allClips)
                if (other != clip && ! other->hidden && other->placed && other->start > clip->start)
                    clip->duration = juce::jmin (clip->duration, other->start - clip->start);

    // The writer stores the number its next take gets, so a save and a load leave no gap.
    const auto nextTake = saved.isValid() ? (juce::int64) saved.getProperty ("nextTake", 0) : 0;
    clipCounter = juce::jmax (clipCounter, (std::uint64_t) juce::jlimit ((juce::int64) 0, maxNextTake, nextTake - 1));

    if (active == nullptr)
        saveActive();

    if (active == nullptr)
    {
        Clip* first = nullptr;

        for (const auto& clip : allClips)
        {
            if (clip->hidden)
                continue;

            if (first == nullptr)
                first = clip.get();

            if (clip->processed.read().getNumSamples() > 0)
            {
                first = clip.get();
                break;
            }
        }

        if (first != nullptr)
            load (*first);
    }

    if (active != nullptr)
    {
        // One job, one runner: the active clip's worker, never the owner as well.
        if (active->worker != nullptr)
        {
            owner.savedJobTimer.reset();
            owner.savedCloudJobPending.store (false);
        }
        else if (owner.savedCloudJobPending.load() || owner.processedFileRecoveryNeeded.load())
        {
            // The worker takes the work over only when the clip's state carries it (a state
            // written to the clip's own files names no recovery): the owner never drops work
            // that no worker would do.
            if (auto worker = makeWorker (active->state); worker != nullptr && hasWorkLeft (*worker))
            {
                active->workerStarted = true;
                active->worker = std::move (worker);
                owner.savedJobTimer.reset();
                owner.savedCloudJobPending.store (false);
            }
        }
    }

    // A piece waits only for a parent whose job came back on a worker: any other parent never
    // delivers, and its pieces would stay locked for good (and every take over them with them).
    for (const auto& clip : allClips)
    {
        if (clip->pendingParent.isEmpty())
            continue;

        if (const auto* parent = find (clip->pendingParent); parent == nullptr || parent->worker == nullptr)
        {
            clip->pendingParent = {};
            clip->parentOffset = 0.0;
        }
    }

    updateTuning();
    publishAudio();
}
