// Source tuning of the timeline's takes: every visible clip's tuned audio kept in step with the
// tuning it should be heard with, one render at a time, and playback held back until what it
// needs is there.

#include "processor/timeline/CapturedClipTimeline.h"

#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
bool matches (const std::optional<teqo::SourceTuningSettings>& held, const teqo::SourceTuningSettings& desired)
{
    return held.has_value() && *held == desired;
}
} // namespace

teqo::SourceTuningSettings CapturedClipTimeline::desiredTuning (const Clip& clip) const
{
    if (clip.tuning.amount < 0.0f)
        return owner.sourceTuning.global();

    return teqo::SourceTuningSettings::normalised (clip.tuning.amount, clip.tuning.key, clip.tuning.scale);
}

void CapturedClipTimeline::updateTuning()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! owner.isStandaloneMainProcessor() || owner.recordData.load() || owner.standaloneRecordStarting.load())
        return;

    const std::scoped_lock hold (owner.processorMutex);
    auto changed = false;

    // A result counts only for the request still asked for, on the clip as it was then.
    if (tuner != nullptr)
    {
        if (auto result = tuner->take(); result.has_value() && result->generation == tuningRequest && tuningRequest != 0)
        {
            if (auto* clip = find (tuningClip);
                clip != nullptr && ! clip->hidden && clip->sourceRevision == tuningRevision && desiredTuning (*clip) == tuningSettings)
            {
                clip->tunedSource = result->audio;
                clip->tuningFailed = result->audio == nullptr;
                changed = true;
            }

            tuningRequest = 0;
        }
    }

    for (const auto& clip : allClips)
    {
        if (clip->hidden)
        {
            clip->tunedSource.reset();
            clip->tunedWith.reset();
            clip->tuningFailed = false;
            continue;
        }

        const auto desired = desiredTuning (*clip);

        if (! matches (clip->tunedWith, desired))
        {
            clip->tunedSource.reset();
            clip->tunedWith = desired;
            clip->tuningFailed = false;
            changed = true;
        }
    }

    const auto* inFlight = tuningRequest != 0 ? find (tuningClip) : nullptr;
    const auto keepsRequest = inFlight != nullptr && ! inFlight->hidden && inFlight->sourceRevision == tuningRevision
                           && desiredTuning (*inFlight) == tuningSettings;

    if (! keepsRequest)
    {
        if (tuningRequest != 0 && tuner != nullptr)
            tuner->cancel();

        tuningRequest = 0;

        const auto qualifies = [this] (const Clip* clip)
        {
            return clip != nullptr && ! clip->hidden && clip->source.read().getNumSamples() > 0 && desiredTuning (*clip).amount != 0.0f
                && clip->tunedSource == nullptr && ! clip->tuningFailed;
        };

        auto* next = qualifies (active) ? active : nullptr;

        for (size_t i = 0; next == nullptr && i < allClips.size(); ++i)
            if (qualifies (allClips[i].get()))
                next = allClips[i].get();

        if (next != nullptr)
        {
            if (tuner == nullptr)
                if (const auto& make = teqo::SourceTuningWorker::factory())
                    tuner = make();

            if (tuner == nullptr)
            {
                // No renderer in this program: every render fails as one that did not start.
                for (const auto& clip : allClips)
                    if (qualifies (clip.get()))
                        clip->tuningFailed = true;

                changed = true;
            }
            else
            {
                tuningClip = next->id;
                tuningRevision = next->sourceRevision;
                tuningSettings = desiredTuning (*next);
                tuningRequest = tuner->submit (next->source.read(), next->rate, tuningSettings);
            }
        }
    }

    for (const auto& clip : allClips)
    {
        if (! clip->importedWhilePlaying)
            continue;

        const auto desired = desiredTuning (*clip);

        if (desired.amount == 0.0f || (clip->tunedSource != nullptr && matches (clip->tunedWith, desired)))
        {
            clip->importedWhilePlaying = false;
            changed = true;
        }
    }

    owner.tunedSource = active != nullptr && matches (active->tunedWith, desiredTuning (*active)) ? active->tunedSource : nullptr;

    const auto bypassed = owner.sourceTuningBypass;

    if (! bypassed && ! tuningReady (true, true) && owner.standaloneClipPlaying.load())
    {
        owner.standaloneClipPlaying.store (false);
        resumeAfterTuning = true;
        changed = true;
    }

    // Playback does not wait for audio that will not come.
    if (std::any_of (allClips.begin(), allClips.end(), [] (const auto& clip) { return ! clip->hidden && clip->tuningFailed; }))
        resumeAfterTuning = false;

    auto resumed = false;

    if (resumeAfterTuning && (bypassed || tuningReady (true, false)))
    {
        resumeAfterTuning = false;
        owner.setStandaloneClipPlaying (true, true);
        resumed = true;
    }

    if (changed || resumed)
        publish();
}

void CapturedClipTimeline::retryFailedTuning()
{
    const std::scoped_lock hold (owner.processorMutex);

    for (const auto& clip : allClips)
    {
        if (clip->tuningFailed)
        {
            clip->tuningFailed = false;
            clip->tunedWith.reset();
        }
    }
}

bool CapturedClipTimeline::tuningReady (bool all, bool skipImportedWhilePlaying)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! owner.isStandaloneMainProcessor())
        return true;

    const std::scoped_lock hold (owner.processorMutex);

    for (const auto& clip : allClips)
    {
        // A failed render is not waited for: the clip is heard untuned until a retry.
        if (clip->hidden || (clip.get() != active && ! all) || (skipImportedWhilePlaying && clip->importedWhilePlaying)
            || clip->source.read().getNumSamples() == 0 || clip->tuningFailed)
            continue;

        const auto desired = desiredTuning (*clip);

        if (desired.amount > 0.0f && (clip->tunedSource == nullptr || ! matches (clip->tunedWith, desired)))
            return false;
    }

    return true;
}
